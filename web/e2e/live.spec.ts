// Two browsers of one account with the poll switched off: the service's live channel alone brings
// an edit made on one to the other, within a second; a device's first edit of a session goes up
// at once rather than after the change timer's three seconds.
import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { pageDateKey } from './support/dates';
import { withSavedSession, withSecondDevice } from './support/session';

/** Long enough that no poll runs during the test: what arrives came through the channel. */
const POLL_OFF_SECONDS = 3_600;
/** The bound the channel is for: an edit shows on the other device within a second. */
const ARRIVES_WITHIN = 1_000;
/** The first edit goes up about 150 ms after it is made; a busy machine gets room. */
const FIRST_PUSH_WITHIN = 1_000;

async function openBrowser(browser: Browser): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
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
function channelReady(page: Page): Promise<string> {
  return new Promise((resolve) => {
    page.on('websocket', (socket) => {
      if (!socket.url().endsWith('/api/v1/sync/live')) return;
      socket.on('framereceived', ({ payload }) => {
        if (typeof payload === 'string' && payload.includes('"ready"')) resolve(socket.url());
      });
    });
  });
}

async function dayDialog(page: Page, date: string) {
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await expect(dialog).toBeVisible();
  return dialog;
}

test('an edit on one device shows on the other through the live channel alone', async ({
  browser,
}) => {
  test.setTimeout(60_000);
  const a = await openBrowser(browser);
  const b = await openBrowser(browser);
  const session = await withSavedSession(a.page);
  await withSecondDevice(b.page, session);
  const aReady = channelReady(a.page);
  const bReady = channelReady(b.page);
  await a.page.goto('/');
  await b.page.goto('/');
  const [address] = await Promise.all([aReady, bReady]);
  expect(address).not.toContain(session.accessToken);
  const today = await pageDateKey(a.page);
  const cellOf = (page: Page) => page.locator(`.cal-month [data-date="${today}"]`);

  // The first edit of the session: its upload leaves about 150 ms after the enqueue.
  const pushed: number[] = [];
  a.page.on('request', (request) => {
    if (request.url().endsWith('/api/v1/sync/push')) pushed.push(Date.now());
  });
  const dialog = await dayDialog(a.page, today);
  const input = dialog.getByPlaceholder('输入任务，回车添加');
  await input.fill('实时同步');
  const madeAt = Date.now();
  await input.press('Enter');
  await expect(cellOf(b.page).getByText('实时同步')).toBeVisible({ timeout: ARRIVES_WITHIN });
  expect(pushed.length).toBeGreaterThan(0);
  expect(pushed[0]! - madeAt).toBeLessThan(FIRST_PUSH_WITHIN);
  await a.page.keyboard.press('Escape');

  // And back: an edit on the second device shows on the first.
  const other = await dayDialog(b.page, today);
  const otherInput = other.getByPlaceholder('输入任务，回车添加');
  await otherInput.fill('回传');
  await otherInput.press('Enter');
  await expect(cellOf(a.page).getByText('回传')).toBeVisible({ timeout: ARRIVES_WITHIN });

  await a.context.close();
  await b.context.close();
});
