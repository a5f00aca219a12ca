import { expect, test } from '@playwright/test';
import { withSavedSession } from './support/session';

test('signed out, every route lands on the sign-in page and back does not return', async ({
  page,
}) => {
  await page.goto('/');
  await page.goto('/notes');
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole('heading', { name: 'Tessaly' })).toBeVisible();
  await expect(page.getByText('任务便签 · 倒数日 · 农历黄历')).toBeVisible();
  // The form rules come from the wasm core.
  await page.getByLabel('邮箱').fill('not-an-email');
  await page.getByLabel('密码', { exact: true }).fill('pass1234');
  await page.getByLabel('密码', { exact: true }).press('Enter');
  await expect(page.getByRole('alert')).toHaveText(/邮箱格式不正确/);
  await page.goBack();
  await expect(page).toHaveURL(/\/login$/);
});

test('a saved sign-in shows the calendar with the core loaded', async ({ page }) => {
  await withSavedSession(page);
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('/');
  await expect(page.locator('html')).toHaveAttribute('data-core-version', /^\d+\.\d+\.\d+$/);
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await page.goto('/no-such-page');
  await expect(page).toHaveURL(/\/$/);
  expect(errors).toEqual([]);
});

test('the wide layout has the user menu and signing out returns to the sign-in page', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('navigation', { name: '主导航' })).toHaveCount(0);
  await page.getByRole('button', { name: '测试用户' }).click();
  await page.getByRole('button', { name: '设置' }).click();
  await page.getByRole('button', { name: '功能模块' }).click();
  await expect(page.getByRole('dialog', { name: '功能模块' })).toBeVisible();
  await page.getByRole('button', { name: '关闭' }).click();
  await page.getByRole('button', { name: '测试用户' }).click();
  await page.getByRole('menuitem', { name: '退出' }).click();
  await expect(page).toHaveURL(/\/login$/);
  expect(await page.evaluate(() => localStorage.getItem('calendar.auth'))).toBeNull();
});

test('the narrow layout has the bottom bar and the more sheet', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 800 });
  await withSavedSession(page);
  await page.goto('/');
  const bar = page.getByRole('navigation', { name: '主导航' });
  await expect(bar).toBeVisible();
  await bar.getByRole('button', { name: '我的' }).click();
  const sheet = page.getByRole('dialog', { name: '更多' });
  await expect(sheet.getByText('测试用户')).toBeVisible();
  await sheet.getByRole('button', { name: '退出登录' }).click();
  await expect(page).toHaveURL(/\/login$/);
});

test('the API answers unknown paths with a JSON error', async ({ request }) => {
  const response = await request.get('/api/v1/no-such-thing');
  expect(response.status()).toBe(404);
  expect(await response.json()).toMatchObject({ error_code: 'not_found', data: null });
});
