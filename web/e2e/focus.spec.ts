// A one-minute focus period run on a page clock that can be moved on: the completed period is
// recorded, survives a reload and reaches a second browser of the account.
import { expect, test, type Page } from '@playwright/test';
import { withSavedSession, withSecondDevice } from './support/session';

const ARRIVES_WITHIN = 20_000;

async function openPanel(page: Page) {
  await page.locator('.cal-header').getByRole('button', { name: '番茄钟' }).click();
  const panel = page.getByRole('dialog', { name: '番茄钟' });
  await expect(panel).toBeVisible();
  return panel;
}

/** The phase chip at the panel's top. */
function phase(panel: ReturnType<Page['getByRole']>) {
  return panel.locator('.focus-chip');
}

test('a one-minute focus period is recorded and synchronised', async ({ browser }) => {
  test.setTimeout(90_000);
  const first = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await first.newPage();
  const session = await withSavedSession(page);
  await page.clock.install();
  await page.goto('/');

  const panel = await openPanel(page);
  await expect(panel.getByText('今日已完成 0 个番茄')).toBeVisible();
  await panel.getByLabel('专注', { exact: true }).fill('1');
  await panel.getByLabel('专注', { exact: true }).blur();
  await panel.getByRole('button', { name: '开始专注' }).click();
  await expect(phase(panel)).toHaveText('专注中');
  await expect(page).toHaveTitle(/^▸0[01]:\d\d 专注 - Tessaly$/);

  await page.clock.fastForward('01:05');
  await expect(phase(panel)).toHaveText('小憩');
  await expect(panel.getByText('今日已完成 1 个番茄')).toBeVisible();

  // Let the upload go out, then reload: the record comes from the local database.
  await page.clock.fastForward('00:10');
  await page.reload();
  const again = await openPanel(page);
  await expect(phase(again)).toHaveText('准备专注');
  await expect(again.getByText('今日已完成 1 个番茄')).toBeVisible();

  const second = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const other = await second.newPage();
  await withSecondDevice(other, session);
  await other.goto('/');
  const otherPanel = await openPanel(other);
  await expect(otherPanel.getByText('今日已完成 1 个番茄')).toBeVisible({
    timeout: ARRIVES_WITHIN,
  });
  await first.close();
  await second.close();
});
