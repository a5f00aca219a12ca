// A signed-in page without the sign-in screens: a fresh account is registered over the service's
// API, and its session is saved in the page's settings storage before the first paint, so
// synchronisation runs against the real service from the start.
import type { APIRequestContext, Page } from '@playwright/test';
import type { Task } from '../../src/store';
import {
  registerAccount as register,
  signInDevice,
  type ApiCall,
  type SavedSession,
} from './accounts';

export type { SavedSession };

/** API calls through a Playwright request context (its base address is the service's). */
export function playwrightCall(request: APIRequestContext): ApiCall {
  return async <T>(method: 'GET' | 'POST', path: string, body?: object) => {
    const response = await request.fetch(`/api/v1${path}`, { method, data: body });
    const json = (await response.json()) as { data: T; message?: string };
    if (!response.ok()) throw new Error(`${method} ${path}: ${response.status()} ${json.message}`);
    return json.data;
  };
}

export function registerAccount(request: APIRequestContext): Promise<SavedSession> {
  return register(playwrightCall(request));
}

/** The device's mark that its first-run guide was seen. */
export const GUIDE_DONE_KEY = 'calendar.onboarding.done.v1';

/**
 * Saves `session` in the page before its first paint (once: a later sign-out stays). The device
 * counts as past its first-run guide, which would otherwise cover the page after sign-in.
 */
export async function saveSession(page: Page, session: SavedSession): Promise<void> {
  await page.addInitScript(
    ({ s, guideKey }) => {
      if (sessionStorage.getItem('e2e.session-saved')) return;
      sessionStorage.setItem('e2e.session-saved', '1');
      localStorage.setItem('calendar.deviceId', s.deviceId);
      localStorage.setItem('calendar.auth', JSON.stringify({ ...s, role: 'user' }));
      localStorage.setItem(guideKey, '1');
    },
    { s: session, guideKey: GUIDE_DONE_KEY },
  );
}

/** Marks the page's device as past its first-run guide before the first paint (sign-in by hand). */
export async function skipFirstRunGuide(page: Page): Promise<void> {
  await page.addInitScript((guideKey) => localStorage.setItem(guideKey, '1'), GUIDE_DONE_KEY);
}

/** Signs the page in as a new account from its first paint on; returns the session. */
export async function withSavedSession(page: Page): Promise<SavedSession> {
  const session = await registerAccount(page.request);
  await saveSession(page, session);
  return session;
}

/** Every task the service stores for the account of `session`, tombstones included. */
export async function serviceTasks(page: Page, session: SavedSession): Promise<Task[]> {
  const answer = await page.request.post('/api/v1/sync/pull', {
    data: { since: 0 },
    headers: { authorization: `Bearer ${session.accessToken}` },
  });
  const { data } = (await answer.json()) as { data: { tasks: Task[] } };
  return data.tasks;
}

/** Signs the page in as another device of the account of `session`. */
export async function withSecondDevice(page: Page, session: SavedSession): Promise<SavedSession> {
  const second = await signInDevice(playwrightCall(page.request), session.email);
  await saveSession(page, second);
  return second;
}
