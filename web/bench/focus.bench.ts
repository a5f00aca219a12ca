// The page's CPU while a focus period runs with an ambience playing: the share of one core the
// renderer's main thread spends on tasks over 30 seconds (CDP Performance.getMetrics,
// TaskDuration), the panel closed as a user leaves it. Audio rendering itself runs on Chromium's
// audio thread and is not in the figure. Prints its figures; it asserts nothing about speed.
import { expect, test } from '@playwright/test';
import { withSavedSession } from '../e2e/support/session';

const SECONDS = 30;

test('focus: page CPU while the timer runs with rain playing', async ({ browser }) => {
  test.setTimeout(120_000);
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  await withSavedSession(page);
  await page.goto('/');
  await page.locator('.cal-header').getByRole('button', { name: '番茄钟' }).click();
  const panel = page.getByRole('dialog', { name: '番茄钟' });
  await panel.getByRole('button', { name: '雨声' }).click();
  await panel.getByRole('button', { name: '开始专注' }).click();
  await expect(page).toHaveTitle(/专注 - Tessaly$/);

  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0;
  };
  const measure = async () => {
    const before = await busy();
    await page.waitForTimeout(SECONDS * 1000);
    return ((await busy()) - before) / SECONDS;
  };
  const withPanel = await measure();
  await page.keyboard.press('Escape');
  await expect(panel).toHaveCount(0);
  const closed = await measure();
  await expect(page).toHaveTitle(/专注 - Tessaly$/);
  console.log(
    `focus: page main-thread CPU with the timer running and rain playing, over ${SECONDS} s: ` +
      `${(closed * 100).toFixed(2)} % of one core with the panel closed, ` +
      `${(withPanel * 100).toFixed(2)} % with the panel open (target under 3 %)`,
  );
  await context.close();
});
