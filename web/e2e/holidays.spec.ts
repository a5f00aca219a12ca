// A holiday schedule published after the build: the run's service offers a newer table with one
// more year, and a signed-in device fetches it, keeps it, and counts working days by it.
import { expect, test } from '@playwright/test';
import { pageDateKey } from './support/dates';
import { PUBLISHED_HOLIDAY_YEAR } from './support/server';
import { withSavedSession } from './support/session';

test('a device learns the published holiday table and the working-day rule uses it', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem('calendar.holidays.table') ?? ''))
    .toContain(`year ${PUBLISHED_HOLIDAY_YEAR}\n`);

  const today = await pageDateKey(page);
  await page.locator(`.cal-month [data-date="${today}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${today} 的任务` });
  await dialog.getByRole('option', { name: '自定义…' }).click();
  await dialog.getByRole('button', { name: '法定工作日' }).click();
  await expect(dialog.getByRole('option', { name: '法定工作日' })).toHaveAttribute(
    'aria-selected',
    'true',
  );
  await expect(
    dialog.getByText(`含调休补班日（节假日安排：2004–${PUBLISHED_HOLIDAY_YEAR} 年）`, {
      exact: false,
    }),
  ).toBeVisible();

  // The next start uses the kept table before any answer of the service.
  await page.route('**/settings/public', (route) => route.abort());
  await page.reload();
  await page.locator(`.cal-month [data-date="${today}"]`).click();
  await dialog.getByRole('option', { name: '自定义…' }).click();
  await dialog.getByRole('button', { name: '法定工作日' }).click();
  await expect(
    dialog.getByText(`节假日安排：2004–${PUBLISHED_HOLIDAY_YEAR} 年`, { exact: false }),
  ).toBeVisible();
});
