// The live channel as the end-to-end tests watch it: browsers with the poll switched off, the
// moment a page's channel is accepted, and the day dialog edits are made in.
import { expect, type Browser, type BrowserContext, type Page } from '@playwright/test';

/** Long enough that no poll runs during the test: what arrives came through the channel. */
const POLL_OFF_SECONDS = 3_600;

/** A browser whose pages see the poll switched off; `baseURL` picks the service it is served by. */
export async function openBrowser(
  browser: Browser,
  baseURL?: string,
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 860 },
    ...(baseURL ? { baseURL } : {}),
  });
  // The service's public settings as served, with the poll interval made too long to matter.
  await context.route('**/api/v1/settings/public', async (route) => {
    const response = await route.fetch();
    const body = (await response.json()) as { data?: Record<string, unknown> };
    await route.fulfill({
      response,
      json: { ...body, data: { ...body.data, sync_interval_seconds: POLL_OFF_SECONDS } },
    });
  });
  return { context, page: await context.newPage() };
}

/**
 * Resolves with the channel's address once the page's live channel has been accepted (the
 * service's `ready`); to be called before the page opens.
 */
export function channelReady(page: Page): Promise<string> {
  return new Promise((resolve) => {
    page.on('websocket', (socket) => {
      if (!socket.url().endsWith('/api/v1/sync/live')) return;
      socket.on('framereceived', ({ payload }) => {
        if (typeof payload === 'string' && payload.includes('"ready"')) resolve(socket.url());
      });
    });
  });
}

export async function dayDialog(page: Page, date: string) {
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await expect(dialog).toBeVisible();
  return dialog;
}
