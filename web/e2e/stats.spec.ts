// The statistics page in Chromium over the real local database: a year of tasks stored as by a
// device that has synchronised before, and the heat map's squares, their tooltips and the rates
// read back against what was stored.
import { expect, test, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { taskRecord } from '../src/tasks/testTasks';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { withSavedSession } from './support/session';

/** The date key `days` days after `key` (calendar arithmetic, no time zone involved). */
function shift(key: string, days: number): string {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(Date.UTC(y!, m! - 1, d! + days)).toISOString().slice(0, 10);
}

/** Completed tasks on the day `back` days before today: 0 to 7 in turn. */
const doneOn = (back: number) => back % 8;

/** A year of tasks before today: `doneOn` completed ones and one open task every third day. */
function yearOfTasks(today: string): Task[] {
  const tasks: Task[] = [];
  for (let back = 1; back <= 365; back++) {
    const date = shift(today, -back);
    for (let i = 0; i < doneOn(back); i++) {
      tasks.push(taskRecord(`d-${back}-${i}`, { date, completed: true }));
    }
    if (back % 3 === 0) tasks.push(taskRecord(`o-${back}`, { date }));
  }
  return tasks;
}

async function openStats(page: Page): Promise<string> {
  await page.setViewportSize({ width: 1280, height: 900 });
  const { userId } = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const today = await pageDateKey(page);
  await injectStore(page);
  await page.evaluate(
    async ({ records, userId }) => {
      const repo = window.TessalyStore.localRepository();
      await repo.setMeta('auth_user_id', userId);
      await repo.setMeta('lastSyncAt', String(Date.now()));
      await repo.putTasks(records);
    },
    { records: yearOfTasks(today).map((t) => ({ ...t, user_id: userId })), userId },
  );
  await page.reload();
  await page.locator('.cal-header').getByRole('button', { name: '统计' }).click();
  await expect(page).toHaveURL(/\/stats$/);
  return today;
}

test('the heat map shows the completed tasks of each day of the past year', async ({ page }) => {
  const today = await openStats(page);
  const heat = page.getByRole('group', { name: '过去一年的完成热力' });
  const square = (date: string) => heat.locator(`[data-date="${date}"]`);
  await expect(heat.getByRole('img')).toHaveCount(364);

  for (const back of [1, 2, 4, 5, 6, 7, 8, 100, 300]) {
    const date = shift(today, -back);
    const n = doneOn(back);
    const level = n === 0 ? 0 : n === 1 ? 1 : n <= 3 ? 2 : n <= 5 ? 3 : 4;
    await expect(square(date), date).toHaveAttribute('data-count', String(n));
    await expect(square(date), date).toHaveAttribute('data-level', String(level));
  }
  await expect(square(today)).toHaveAttribute('data-count', '0');

  // Hovering a square and focusing one by keyboard both show its tooltip.
  const [, month, day] = shift(today, -6).split('-').map(Number);
  const tip = `${month}月${day}日 · 完成 6 项`;
  await square(shift(today, -6)).hover();
  await expect(page.getByRole('tooltip')).toHaveText(tip);
  await page.mouse.move(0, 0);
  await expect(page.getByRole('tooltip')).toHaveCount(0);
  await heat.getByRole('img', { name: tip }).focus();
  await expect(page.getByRole('tooltip')).toHaveText(tip);

  // The month figure: every stored task of this month before today.
  const first = `${today.slice(0, 8)}01`;
  let done = 0;
  let total = 0;
  for (let back = 1; shift(today, -back) >= first; back++) {
    done += doneOn(back);
    total += doneOn(back) + (back % 3 === 0 ? 1 : 0);
  }
  await expect(page.getByText(`本月 ${done}/${total}`)).toBeVisible();
});
