// The calendar page in Chromium over the real local database: cell limits, dragging a task to
// another day (kept across a reload and queued for upload), the year view's shades and the
// almanac panel's date fields.
import { expect, test, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { taskRecord } from '../src/tasks/testTasks';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { serviceTasks, withSavedSession, type SavedSession } from './support/session';

let session: SavedSession;

/**
 * Signs in from a saved session, stores the tasks in the local database as a device that has
 * synchronised before, and reloads so the hydrate reads them.
 */
async function openWith(page: Page, tasks: (today: string) => Task[]): Promise<string> {
  await page.setViewportSize({ width: 1280, height: 860 });
  session = await withSavedSession(page);
  const { userId } = session;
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
    { records: tasks(today).map((t) => ({ ...t, user_id: userId })), userId },
  );
  await page.reload();
  return today;
}

const day = (today: string, d: number) => `${today.slice(0, 8)}${String(d).padStart(2, '0')}`;
const cell = (page: Page, date: string) => page.locator(`.cal-month [data-date="${date}"]`);

test('a day with five tasks shows three in task order and "+2 更多"', async ({ page }) => {
  const today = await openWith(page, (t) => {
    const d = day(t, 10);
    return [
      taskRecord('t1', { date: d, content: '九点开会', time: '09:00' }),
      taskRecord('t2', { date: d, content: '高优先', priority: 'high' }),
      taskRecord('t3', { date: d, content: '普通一', created_at: 1 }),
      taskRecord('t4', { date: d, content: '八点', time: '08:00' }),
      taskRecord('t5', { date: d, content: '普通二', created_at: 2 }),
    ];
  });
  const target = cell(page, day(today, 10));
  await expect(target.locator('[data-task-id]')).toHaveText(['高优先', '普通一', '普通二']);
  await expect(target.getByText('+2 更多')).toBeVisible();
});

test('dragging a task to another day moves it, uploads it and survives a reload', async ({
  page,
}) => {
  const today = await openWith(page, (t) => [
    taskRecord('move-me', { date: day(t, 10), content: '拖我' }),
    taskRecord('weekly', { date: day(t, 10), content: '每周', recurrence: 'weekly' }),
  ]);
  const from = day(today, 10);
  const to = day(today, 20);
  await page.locator('[data-task-id="move-me"]').dragTo(cell(page, to));
  await expect(cell(page, to).locator('[data-task-id="move-me"]')).toBeVisible();
  await expect(cell(page, from).locator('[data-task-id="move-me"]')).toHaveCount(0);

  // A recurring task does not move.
  await page.locator('[data-task-id="weekly"]').dragTo(cell(page, to));
  await expect(cell(page, from).locator('[data-task-id="weekly"]')).toBeVisible();

  await page.reload();
  await expect(cell(page, to).locator('[data-task-id="move-me"]')).toHaveText('拖我');
  await expect(cell(page, from).locator('[data-task-id="move-me"]')).toHaveCount(0);
  // The move went up to the service as a change of the version on the first day.
  await expect
    .poll(async () => (await serviceTasks(page, session)).map((t) => [t.id, t.date]), {
      timeout: 20_000,
    })
    .toEqual([['move-me', to]]);
  await injectStore(page);
  expect(await page.evaluate(() => window.TessalyStore.localRepository().pendingRows())).toEqual(
    [],
  );
});

test('the year view shades days by their completed tasks', async ({ page }) => {
  const done = (id: string, date: string) => taskRecord(id, { date, completed: true });
  const today = await openWith(page, (t) => {
    const y = t.slice(0, 4);
    return [
      done('a1', `${y}-03-03`),
      ...['b1', 'b2', 'b3'].map((id) => done(id, `${y}-03-04`)),
      ...['c1', 'c2', 'c3', 'c4', 'c5', 'c6'].map((id) => done(id, `${y}-03-05`)),
      taskRecord('open', { date: `${y}-03-06` }),
    ];
  });
  const y = today.slice(0, 4);
  await page.getByRole('group', { name: '视图' }).getByRole('button', { name: '年' }).click();
  const square = (date: string) => page.locator(`.cal-year [data-date="${date}"]`);
  await expect(page.getByText('全年完成 10 项')).toBeVisible();
  for (const [date, level] of [
    [`${y}-03-03`, '1'],
    [`${y}-03-04`, '2'],
    [`${y}-03-05`, '4'],
    [`${y}-03-06`, '0'],
  ] as const) {
    await expect(square(date)).toHaveAttribute('data-level', level);
  }
  await expect(square(`${y}-03-04`)).toHaveAttribute('title', `${y}-03-04 · 完成 3 项`);

  // A month block leads to that month in the month view.
  await page.getByTitle(`跳到 ${Number(y)} 年 3 月`).click();
  await expect(page.getByRole('grid', { name: '月视图' })).toBeVisible();
  await expect(page.getByRole('button', { name: `${Number(y)} 年 3 月` })).toBeVisible();
});

test('the almanac panel steps through days and refuses 2月30日', async ({ page }) => {
  await openWith(page, () => []);
  await page.getByRole('button', { name: '黄历' }).click();
  const panel = page.locator('.cal-almanac');
  const caption = panel.locator('.cal-almanac__caption');
  await panel.getByRole('textbox', { name: '年' }).fill('2025');
  await panel.getByRole('textbox', { name: '月' }).fill('2');
  await panel.getByRole('textbox', { name: '日' }).fill('30');
  await panel.getByRole('textbox', { name: '日' }).press('Enter');
  await expect(panel.getByRole('alert')).toHaveText('2025年2月没有30日');
  await expect(caption).not.toContainText('2025年2月');
  await expect(panel.getByRole('textbox', { name: '日' })).toHaveValue('30');
  await panel.getByRole('textbox', { name: '日' }).fill('28');
  await panel.getByRole('textbox', { name: '日' }).press('Enter');
  await expect(caption).toContainText('2025年2月28日 · 农历 ');
  await panel.getByRole('button', { name: '下一天' }).click();
  await expect(caption).toContainText('2025年3月1日');
  await panel.getByRole('button', { name: '上一天' }).click();
  await panel.getByRole('button', { name: '上一天' }).click();
  await expect(caption).toContainText('2025年2月27日');
  await expect(panel.getByRole('textbox', { name: '日' })).toHaveValue('27');
});
