// The day task dialog and the review plan in Chromium over the real local database: a run of
// tasks added with kept options, edited, batch-completed and deleted, still there after a reload;
// and a review plan that lays six tasks on the right days.
import { expect, test, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { taskRecord, WORDS_REVIEW_PLAN } from '../src/tasks/testTasks';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { withSavedSession } from './support/session';

let userId = '';

/** Signed in from a saved session, as a device that has synchronised before; returns today. */
async function signedIn(page: Page, width: number): Promise<string> {
  await page.setViewportSize({ width, height: 860 });
  ({ userId } = await withSavedSession(page));
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await injectStore(page);
  await page.evaluate(async (userId) => {
    const repo = window.TessalyStore.localRepository();
    await repo.setMeta('auth_user_id', userId);
    await repo.setMeta('lastSyncAt', String(Date.now()));
  }, userId);
  await page.reload();
  return pageDateKey(page);
}

async function storedTasks(page: Page): Promise<Task[]> {
  await injectStore(page);
  return page.evaluate(() => window.TessalyStore.localRepository().allTasks());
}

test('adds three tasks with kept options, edits, batch-completes and deletes, and keeps it all', async ({
  page,
}) => {
  const today = await signedIn(page, 1280);
  const date = `${today.slice(0, 8)}15`;
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await expect(dialog.getByText('还没有任务，在下面添加一条吧')).toBeVisible();

  const input = dialog.getByPlaceholder('输入任务，回车添加');
  await expect(input).toBeFocused();
  await dialog.getByRole('radiogroup', { name: '优先级' }).getByText('高').click();
  await dialog.getByLabel('任务时间（空为全天）').fill('09:30');
  for (const text of ['任务一', '任务二', '任务三']) {
    await input.fill(text);
    await input.press('Enter');
    await expect(input).toHaveValue('');
    await expect(input).toBeFocused();
  }
  const rows = dialog.locator('.task-row');
  await expect(rows).toHaveCount(3);
  await expect(rows.locator('.task-row__time')).toHaveText(['09:30', '09:30', '09:30']);

  await rows.filter({ hasText: '任务二' }).hover();
  await rows.filter({ hasText: '任务二' }).getByRole('button', { name: '修改任务' }).click();
  await dialog.getByLabel('修改任务内容').fill('任务二（改）');
  await dialog.getByLabel('修改任务内容').press('Enter');
  await expect(rows.filter({ hasText: '任务二（改）' })).toHaveCount(1);

  await rows.filter({ hasText: '任务一' }).click();
  await rows.filter({ hasText: '任务三' }).click();
  await dialog.getByRole('button', { name: '完成（2）' }).click();
  await expect(dialog.getByText(/已选/)).toHaveCount(0);
  await rows.filter({ hasText: '任务二（改）' }).click();
  await dialog.getByRole('button', { name: '删除（1）' }).click();
  await expect(rows).toHaveCount(2);
  // The selection clears once the tombstone has been written.
  await expect(dialog.getByText(/已选/)).toHaveCount(0);
  // The reload waits for the upload's answer: a device that never heard it cannot tell its own
  // edit, stored by the service, from another device's, and offers the two as a conflict.
  await injectStore(page);
  await expect
    .poll(() => page.evaluate(() => window.TessalyStore.localRepository().pendingRows()), {
      timeout: 20_000,
    })
    .toEqual([]);

  await page.reload();
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const reopened = page.getByRole('dialog', { name: `${date} 的任务` }).locator('.task-row');
  await expect(reopened).toHaveCount(2);
  await expect(reopened.filter({ hasText: '已完成' })).toHaveCount(2);
  const tasks = await storedTasks(page);
  expect(
    tasks.map((t) => [t.content, t.priority, t.time, t.completed, t.deleted_at !== null]).sort(),
  ).toEqual([
    ['任务一', 'high', '09:30', true, false],
    ['任务三', 'high', '09:30', true, false],
  ]);
});

test('the narrow menu opens the review plan, which lays six tasks on the right days', async ({
  page,
}) => {
  const today = await signedIn(page, 800);
  await page.getByRole('button', { name: '添加任务' }).click();
  await expect(page.getByRole('dialog', { name: `${today} 的任务` })).toBeVisible();
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '我的' }).click();
  await page.getByRole('button', { name: '复习计划' }).click();
  const dialog = page.getByRole('dialog', { name: '复习计划' });
  await dialog.getByLabel('知识点名称').fill('单词');
  await dialog.getByLabel('首次学习日期').fill('2025-03-01');
  await dialog.getByRole('button', { name: '生成 6 条复习任务' }).click();
  const confirm = page.getByRole('alertdialog');
  await expect(confirm).toContainText('2025-03-02 起，最晚 2025-03-31');
  await confirm.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toHaveCount(0);

  const tasks = await storedTasks(page);
  expect(tasks.map((t) => [t.date, t.content, t.priority]).sort()).toEqual(WORDS_REVIEW_PLAN);
});

test('a start-up moves a missed daily task of yesterday to today', async ({ page }) => {
  const today = await signedIn(page, 1280);
  const yesterday = await pageDateKey(page, -1);
  // The start in signedIn runs today's postponing; once it has, forget it, as on a new day.
  await injectStore(page);
  await expect
    .poll(() =>
      page.evaluate(() => window.TessalyStore.localRepository().getMeta('lastPostponeDate')),
    )
    .toBe(today);
  await page.evaluate(
    async ({ record }) => {
      const repo = window.TessalyStore.localRepository();
      await repo.setMeta('lastPostponeDate', '');
      await repo.putTasks([record]);
    },
    {
      record: taskRecord('daily', { date: yesterday, recurrence: 'daily', user_id: userId }),
    },
  );
  await page.reload();
  await expect
    .poll(async () => (await storedTasks(page)).map((t) => [t.id, t.date]))
    .toEqual([['daily', today]]);
  await injectStore(page);
  expect(
    await page.evaluate(() => window.TessalyStore.localRepository().getMeta('lastPostponeDate')),
  ).toBe(today);
});
