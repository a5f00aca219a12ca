// Two browsers of one account with the poll switched off: the service's live channel alone brings
// an edit made on one to the other, within a second; a device's first edit of a session goes up
// at once rather than after the change timer's three seconds.
import { expect, test, type Page } from '@playwright/test';
import { pageDateKey } from './support/dates';
import { channelReady, dayDialog, openBrowser } from './support/live';
import { withSavedSession, withSecondDevice } from './support/session';

/** The bound the channel is for: an edit shows on the other device within a second. */
const ARRIVES_WITHIN = 1_000;
/** The first edit goes up about 150 ms after it is made; a busy machine gets room. */
const FIRST_PUSH_WITHIN = 1_000;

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
