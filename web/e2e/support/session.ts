// A signed-in page without the sign-in screens: a fresh account is registered over the service's
// API (captcha, mailed code, verification), and its session is saved in the page's settings
// storage before the first paint, so synchronisation runs against the real service from the start.
import type { APIRequestContext, Page } from '@playwright/test';
import { captchaAnswer, mailedCode } from './server';

export interface SavedSession {
  userId: string;
  username: string;
  email: string;
  deviceId: string;
  accessToken: string;
  refreshToken: string;
}

let accounts = 0;

async function call<T>(
  request: APIRequestContext,
  method: 'GET' | 'POST',
  path: string,
  body?: object,
) {
  const response = await request.fetch(`/api/v1${path}`, { method, data: body });
  const json = (await response.json()) as { data: T; message?: string };
  if (!response.ok()) throw new Error(`${method} ${path}: ${response.status()} ${json.message}`);
  return json.data;
}

/** Registers and verifies a new account; the device id is the one the page will present. */
export async function registerAccount(
  request: APIRequestContext,
  deviceId: string = crypto.randomUUID(),
): Promise<SavedSession> {
  const email = `测试用户${Date.now()}${++accounts}@example.cn`;
  const challenge = await call<{ id: string }>(request, 'GET', '/captcha/challenge');
  await call(request, 'POST', '/captcha/verify', {
    id: challenge.id,
    x: captchaAnswer(challenge.id),
  });
  await call(request, 'POST', '/auth/register', {
    email,
    password: 'e2e-password-1',
    captcha_id: challenge.id,
  });
  const result = await call<Record<string, string>>(request, 'POST', '/auth/verify-email', {
    email,
    code: mailedCode(email),
    device_id: deviceId,
    device_name: 'e2e',
    device_type: 'web',
  });
  return {
    userId: result.user_id!,
    username: result.username!,
    email: result.email!,
    deviceId: result.device_id!,
    accessToken: result.access_token!,
    refreshToken: result.refresh_token!,
  };
}

/** Signs the page in as a new account from its first paint on; returns the session. */
export async function withSavedSession(page: Page): Promise<SavedSession> {
  const session = await registerAccount(page.request);
  await page.addInitScript((s) => {
    // Only once: a later sign-out in the test must stay signed out across reloads.
    if (sessionStorage.getItem('e2e.session-saved')) return;
    sessionStorage.setItem('e2e.session-saved', '1');
    localStorage.setItem('calendar.deviceId', s.deviceId);
    localStorage.setItem('calendar.auth', JSON.stringify({ ...s, role: 'user' }));
  }, session);
  return session;
}
