// Two browsers signed in to one account, synchronising through the real service: an edit on one
// appears on the other within the poll interval; edits of different fields made while both were
// offline are merged; edits of one field ask the second browser, and "用我的" wins on both.
import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { pageDateKey } from './support/dates';
import {
  serviceTasks,
  withSavedSession,
  withSecondDevice,
  type SavedSession,
} from './support/session';

// The service's poll interval (10 s unless playwright.config.ts sets it) plus the 3-second upload delay
// and room for a busy machine.
const ARRIVES_WITHIN = 20_000;

async function openBrowser(browser: Browser): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  return { context, page: await context.newPage() };
}

/** The task list of the day dialog of `date`, opened from the month grid. */
async function dayDialog(page: Page, date: string) {
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await expect(dialog).toBeVisible();
  return dialog;
}

async function closeDialog(page: Page) {
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

async function rename(page: Page, date: string, from: string, to: string) {
  const dialog = await dayDialog(page, date);
  const row = dialog.locator('.task-row').filter({ hasText: from });
  await row.hover();
  await row.getByRole('button', { name: '修改任务' }).click();
  await dialog.getByLabel('修改任务内容').fill(to);
  await dialog.getByLabel('修改任务内容').press('Enter');
  await expect(dialog.locator('.task-row').filter({ hasText: to })).toHaveCount(1);
  await closeDialog(page);
}

/** The live task as the service stores it. */
async function stored(page: Page, session: SavedSession): Promise<Task | undefined> {
  return (await serviceTasks(page, session)).find((t) => !t.deleted_at);
}

test('two browsers of one account: edits arrive, fields merge and a conflict is settled', async ({
  browser,
}) => {
  test.setTimeout(150_000);
  const a = await openBrowser(browser);
  const b = await openBrowser(browser);
  const session = await withSavedSession(a.page);
  await withSecondDevice(b.page, session);
  await a.page.goto('/');
  await b.page.goto('/');
  const today = await pageDateKey(a.page);
  const cellOf = (page: Page) => page.locator(`.cal-month [data-date="${today}"]`);

  // An edit on one browser appears on the other.
  const dialog = await dayDialog(a.page, today);
  await dialog.getByPlaceholder('输入任务，回车添加').fill('同步测试');
  await dialog.getByPlaceholder('输入任务，回车添加').press('Enter');
  await expect(dialog.locator('.task-row')).toHaveCount(1);
  await closeDialog(a.page);
  await expect(cellOf(b.page).getByText('同步测试')).toBeVisible({ timeout: ARRIVES_WITHIN });

  // Both offline: one renames the task, the other completes it. Back online, both keep both.
  await a.context.setOffline(true);
  await b.context.setOffline(true);
  await rename(a.page, today, '同步测试', '改了内容');
  const bDialog = await dayDialog(b.page, today);
  await bDialog.locator('.task-row').filter({ hasText: '同步测试' }).click();
  await bDialog.getByRole('button', { name: '完成（1）' }).click();
  await expect(bDialog.getByText('已完成')).toBeVisible();
  await closeDialog(b.page);
  await a.context.setOffline(false);
  await expect
    .poll(async () => (await stored(a.page, session))?.content, { timeout: ARRIVES_WITHIN })
    .toBe('改了内容');
  await b.context.setOffline(false);
  await expect
    .poll(
      async () => {
        const t = await stored(a.page, session);
        return [t?.content, t?.completed];
      },
      { timeout: ARRIVES_WITHIN },
    )
    .toEqual(['改了内容', true]);
  for (const page of [a.page, b.page]) {
    await expect(cellOf(page).getByText('改了内容')).toBeVisible({ timeout: ARRIVES_WITHIN });
    await expect(page.getByRole('dialog', { name: /同步冲突/ })).toHaveCount(0);
  }
  const merged = await dayDialog(a.page, today);
  await expect(merged.locator('.task-row').filter({ hasText: '改了内容' })).toContainText(
    '已完成',
    {
      timeout: ARRIVES_WITHIN,
    },
  );
  await closeDialog(a.page);

  // Both offline again, both rename it. The second to come back is asked, and keeps its own.
  await a.context.setOffline(true);
  await b.context.setOffline(true);
  await rename(a.page, today, '改了内容', '甲的名字');
  await rename(b.page, today, '改了内容', '乙的名字');
  await a.context.setOffline(false);
  await expect
    .poll(async () => (await stored(a.page, session))?.content, { timeout: ARRIVES_WITHIN })
    .toBe('甲的名字');
  await b.context.setOffline(false);
  const conflict = b.page.getByRole('dialog', { name: '同步冲突（1）' });
  await expect(conflict).toBeVisible({ timeout: ARRIVES_WITHIN });
  const field = conflict.getByRole('group', { name: '内容' });
  await expect(field.locator('.conflicts__value')).toHaveText(['乙的名字', '甲的名字']);
  // Until the user answers, the service's version is shown.
  await expect(cellOf(b.page).getByText('甲的名字')).toBeVisible();
  await conflict.getByRole('button', { name: '用我的' }).click();
  await expect(conflict).toHaveCount(0);
  await expect
    .poll(async () => (await stored(a.page, session))?.content, { timeout: ARRIVES_WITHIN })
    .toBe('乙的名字');
  for (const page of [a.page, b.page]) {
    await expect(cellOf(page).getByText('乙的名字')).toBeVisible({ timeout: ARRIVES_WITHIN });
  }
  await a.context.close();
  await b.context.close();
});
