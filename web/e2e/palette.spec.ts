// The shell's first-run guide and command palette in Chromium against the real service: the guide
// once per device after a sign-in, Ctrl+K to a page, and a search hit that opens its task's day.
import { expect, test, type Page } from '@playwright/test';
import { pageDateKey } from './support/dates';
import {
  registerAccount,
  serviceTasks,
  withSavedSession,
  type SavedSession,
} from './support/session';

test.use({ viewport: { width: 1280, height: 800 } });

/** Signs the page in as `session` from the next load on, leaving the device's guide mark alone. */
async function signInAs(page: Page, session: SavedSession) {
  await page.evaluate((s) => {
    localStorage.setItem('calendar.deviceId', s.deviceId);
    localStorage.setItem('calendar.auth', JSON.stringify({ ...s, role: 'user' }));
  }, session);
}

async function openPalette(page: Page) {
  await page.keyboard.press('Control+k');
  const input = page.getByPlaceholder('输入命令或关键词…（新建 / 跳转 / 搜索）');
  await expect(input).toBeFocused();
  return input;
}

test('a first sign-in shows the guide once on this device, for any account', async ({ page }) => {
  const first = await registerAccount(page.request);
  const second = await registerAccount(page.request);
  await page.goto('/login');
  await signInAs(page, first);
  await page.goto('/');
  const guide = page.getByRole('dialog', { name: '轻松管理每日任务' });
  await expect(guide).toBeVisible();
  await guide.getByRole('button', { name: '下一步' }).click();
  await expect(page.getByRole('dialog', { name: '倒数每一个重要日子' })).toBeVisible();
  await page.getByRole('button', { name: '跳过' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);

  await page.reload();
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await signInAs(page, second);
  await page.reload();
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await page.waitForTimeout(500);
  await expect(page.getByRole('dialog')).toHaveCount(0);
});

test('Ctrl+K and "跳转到统计" open the statistics page', async ({ page }) => {
  await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const input = await openPalette(page);
  await input.fill('  STATS ');
  await expect(page.getByRole('option', { name: '跳转到统计' })).toBeVisible();
  await input.press('Enter');
  await expect(page).toHaveURL(/\/stats$/);
  await expect(input).toHaveCount(0);
});

test('a search hit in the palette opens its task’s day', async ({ page }) => {
  const session = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  // A day other than today, in the month shown.
  const today = await pageDateKey(page);
  const tomorrow = await pageDateKey(page, 1);
  const day = tomorrow.slice(0, 7) === today.slice(0, 7) ? tomorrow : await pageDateKey(page, -1);

  await page.locator(`.cal-month [data-date="${day}"]`).click();
  const dayDialog = page.getByRole('dialog', { name: `${day} 的任务` });
  const line = dayDialog.getByPlaceholder('输入任务，回车添加');
  await line.fill('续签护照');
  await line.press('Enter');
  await expect(dayDialog.locator('.task-row')).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(dayDialog).toHaveCount(0);
  await expect
    .poll(async () => (await serviceTasks(page, session)).map((t) => t.content), {
      timeout: 20_000,
    })
    .toEqual(['续签护照']);

  await page.goto('/anniversaries');
  await expect(page.getByRole('heading', { name: '倒数日列表' })).toBeVisible();
  const input = await openPalette(page);
  await input.fill('护照');
  const hit = page.getByRole('option', { name: /^续签护照/ });
  await expect(hit).toBeVisible({ timeout: 10_000 });
  await expect(hit).toContainText(day);
  await expect(page.getByRole('group')).toHaveText([/^搜索结果/]);
  await input.press('Enter');
  await expect(page).toHaveURL(/\/$/);
  await expect(page.getByRole('dialog', { name: `${day} 的任务` })).toBeVisible();
  await expect(
    page.getByRole('dialog', { name: `${day} 的任务` }).locator('.task-row'),
  ).toHaveCount(1);
});

test('Ctrl+K does nothing in a narrow window', async ({ page }) => {
  await page.setViewportSize({ width: 800, height: 900 });
  await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('navigation', { name: '主导航' })).toBeVisible();
  await page.keyboard.press('Control+k');
  await page.waitForTimeout(300);
  await expect(page.getByPlaceholder('输入命令或关键词…（新建 / 跳转 / 搜索）')).toHaveCount(0);
});
