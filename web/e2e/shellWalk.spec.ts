// Every entry of the navigation opens something that is not empty: the wide header's module
// entries in their order, the settings menu's entries, and the narrow "more" sheet's entries.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { switchModules } from './support/modules';
import { withSavedSession } from './support/session';

const HEADER = [
  '闹铃提醒',
  '笔记',
  '课程表',
  '习惯打卡',
  '倒数日列表',
  '统计',
  '番茄钟',
  'AI 助手',
  '倒数日',
] as const;
const SETTINGS = [
  '提醒音',
  '日历显示',
  '功能模块',
  '自动延期',
  '历史记录',
  '数据导出',
  '数据导入',
  '天气',
];
const MORE = [
  '账户设置',
  '闹铃提醒',
  '习惯打卡',
  '统计',
  '番茄钟',
  'AI 助手',
  '复习计划',
  '修改密码',
];

/** After `open`, either a dialog shows with some text or the page moved to a route with some. */
async function expectTarget(page: Page, what: string, open: () => Promise<void>) {
  const dialogs = page.getByRole('dialog');
  const before = await dialogs.count();
  const url = page.url();
  await open();
  await expect
    .poll(async () => (await dialogs.count()) > before || page.url() !== url, { message: what })
    .toBe(true);
  const target: Locator = page.url() !== url ? page.locator('main, #root').first() : dialogs.last();
  await expect(target, what).toBeVisible();
  expect((await target.innerText()).trim().length, what).toBeGreaterThan(4);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
}

test('every header entry, settings entry and "more" entry opens its target', async ({ page }) => {
  test.setTimeout(180_000);
  await page.setViewportSize({ width: 1280, height: 860 });
  const session = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  await switchModules(page, true, ['提醒', '笔记', '课程表', '习惯打卡']);

  // The header's module entries stand in the product's order.
  const header = page.locator('.cal-header');
  const left: number[] = [];
  for (const label of HEADER) {
    const box = await header.getByRole('button', { name: label, exact: true }).boundingBox();
    expect(box, label).not.toBeNull();
    left.push(box!.x);
  }
  expect(left).toEqual([...left].sort((a, b) => a - b));

  for (const label of HEADER) {
    await expectTarget(page, label, () =>
      header.getByRole('button', { name: label, exact: true }).click(),
    );
  }

  for (const label of SETTINGS) {
    await expectTarget(page, label, async () => {
      await page.getByRole('button', { name: session.username }).click();
      await page
        .getByRole('menu', { name: '用户菜单' })
        .getByRole('button', { name: '设置' })
        .click();
      await page.getByRole('button', { name: label, exact: true }).click();
    });
  }

  await page.setViewportSize({ width: 390, height: 844 });
  const bar = page.getByRole('navigation', { name: '主导航' });
  for (const label of MORE) {
    await expectTarget(page, label, async () => {
      await bar.getByRole('button', { name: '我的' }).click();
      await page
        .getByRole('dialog', { name: '更多' })
        .getByRole('button', { name: label, exact: true })
        .click();
    });
  }
});
