// The history viewer in Chromium over the real local database and the real service: a task is
// added and changed through the day dialog, its earlier version is put back from "本机快照",
// and "云端历史" lists the version the service kept when the upload replaced it.
import { expect, test, type Page } from '@playwright/test';
import type { PendingChange, Task } from '../src/store';
import { injectStore } from './support/bundle';
import { withSavedSession } from './support/session';

async function localState(page: Page): Promise<{ tasks: Task[]; pending: PendingChange[] }> {
  await injectStore(page);
  return page.evaluate(async () => {
    const repo = window.TessalyStore.localRepository();
    return { tasks: await repo.allTasks(), pending: await repo.pendingRows() };
  });
}

/** Waits until every local change has reached the service. */
async function uploaded(page: Page): Promise<void> {
  await expect
    .poll(async () => (await localState(page)).pending.length, { timeout: 15_000 })
    .toBe(0);
}

test('puts back a local snapshot and lists the service’s kept version', async ({ page }) => {
  test.setTimeout(60_000);
  await page.setViewportSize({ width: 1280, height: 860 });
  const { username } = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  // The 15th is the one day of that number in any month's grid.
  const cell = page.locator('.cal-month [data-date$="-15"]');
  const date = (await cell.getAttribute('data-date'))!;

  const day = page.getByRole('dialog', { name: `${date} 的任务` });
  await cell.click();
  const input = day.getByPlaceholder('输入任务，回车添加');
  await input.fill('买菜');
  await input.press('Enter');
  const row = day.locator('.task-row');
  await expect(row).toHaveCount(1);
  // The first version reaches the service, so that the change below replaces a stored one.
  await uploaded(page);
  await row.hover();
  await row.getByRole('button', { name: '修改任务' }).click();
  await day.getByLabel('修改任务内容').fill('买肉');
  await day.getByLabel('修改任务内容').press('Enter');
  await expect(day.locator('.task-row', { hasText: '买肉' })).toHaveCount(1);
  await uploaded(page);
  await page.keyboard.press('Escape');
  await expect(day).toHaveCount(0);

  await page.getByRole('button', { name: username }).click();
  await page.getByRole('menu', { name: '用户菜单' }).getByRole('button', { name: '设置' }).click();
  await page.getByRole('button', { name: '历史记录' }).click();
  const history = page.getByRole('dialog', { name: '历史记录' });
  const kept = history.getByRole('listitem').filter({ hasText: `买菜 · ${date}` });
  await expect(kept).toContainText('修改前');
  await expect(kept).toContainText('任务 · 刚刚');
  await kept.getByRole('button', { name: '恢复' }).click();
  await kept.getByRole('button', { name: '确认恢复' }).click();
  // The list reloads with the replaced version kept beside the one put back.
  await expect(history.getByRole('listitem').filter({ hasText: `买肉 · ${date}` })).toHaveCount(1);
  await expect(kept).toHaveCount(1);

  const restored = await localState(page);
  expect(restored.tasks.map((t) => [t.content, t.date, t.deleted_at])).toEqual([
    ['买菜', date, null],
  ]);
  await uploaded(page);

  await history.getByRole('tab', { name: '云端历史' }).click();
  const cloud = history.getByRole('list', { name: '云端历史' });
  await expect(cloud.getByRole('listitem').filter({ hasText: `买菜 · ${date}` })).toContainText(
    '修改前',
  );
  await expect(cloud.getByRole('listitem').filter({ hasText: `买肉 · ${date}` })).toHaveCount(1);
  await expect(cloud.getByRole('button', { name: '清除' })).toHaveCount(0);

  await history.getByRole('button', { name: '关闭' }).click();
  await expect(history).toHaveCount(0);
  await expect(cell).toContainText('买菜');
});
