// The optional modules: switching them on adds their header entries (wide) and bottom-bar tabs
// (narrow) and opens their pages; switching one off while its page is shown returns home. Notes
// written in one browser reach another browser of the same account; the timetable keeps its
// configuration on the service and shows its courses in the month grid.
import { expect, test } from '@playwright/test';
import { pageDateKey } from './support/dates';
import { switchModules } from './support/modules';
import { withSavedSession, withSecondDevice } from './support/session';

// The service's poll interval plus the 3-second upload delay and room for a busy machine.
const ARRIVES_WITHIN = 20_000;

test('switching modules on adds their header entries and bottom-bar tabs', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await withSavedSession(page);
  await page.goto('/notes');
  await expect(page).toHaveURL(/\/$/); // the notes module starts switched off
  const header = page.locator('.cal-header');
  await expect(header.getByRole('button', { name: '笔记' })).toHaveCount(0);

  await switchModules(page, true, ['提醒', '笔记', '课程表', '习惯打卡']);
  await expect(header.getByRole('button', { name: '笔记' })).toBeVisible();
  await expect(header.getByRole('button', { name: '课程表' })).toBeVisible();
  await header.getByRole('button', { name: '闹铃提醒' }).click();
  const reminders = page.getByRole('dialog', { name: '闹铃提醒' });
  await expect(reminders.getByText('还没有提醒')).toBeVisible();
  await reminders.getByRole('button', { name: '关闭' }).click();
  await header.getByRole('button', { name: '习惯打卡' }).click();
  const habits = page.getByRole('dialog', { name: '习惯打卡' });
  await habits.getByPlaceholder('新习惯名称，如：每天读书').fill('读书');
  await habits.getByRole('button', { name: '创建' }).click();
  await habits.getByRole('button', { name: '今日打卡' }).click();
  await expect(habits.getByRole('button', { name: '撤销今日打卡' })).toBeVisible();
  await habits.getByRole('button', { name: '关闭' }).click();
  const today = await pageDateKey(page);
  await expect(page.locator(`.cal-month [data-date="${today}"]`)).toContainText('✓1/1');

  await page.setViewportSize({ width: 390, height: 800 });
  const bar = page.getByRole('navigation', { name: '主导航' });
  await expect(bar.getByRole('button')).toHaveText(['日历', '倒数日', '笔记', '课表', '我的']);
  await bar.getByRole('button', { name: '我的' }).click();
  const sheet = page.getByRole('dialog', { name: '更多' });
  await sheet.getByRole('button', { name: '闹铃提醒' }).click();
  await expect(page.getByRole('dialog', { name: '闹铃提醒' })).toBeVisible();
  await page
    .getByRole('dialog', { name: '闹铃提醒' })
    .getByRole('button', { name: '关闭' })
    .click();
  await bar.getByRole('button', { name: '笔记' }).click();
  await expect(page).toHaveURL(/\/notes$/);
  await expect(page.getByRole('heading', { name: '笔记' })).toBeVisible();
  await expect(bar.getByRole('button', { name: '笔记' })).toHaveAttribute('aria-current', 'page');

  // Switched off while its page is shown, the module sends the user home.
  await page.setViewportSize({ width: 1280, height: 800 });
  await switchModules(page, false, ['笔记']);
  await expect(page).toHaveURL(/\/$/);
  await expect(header.getByRole('button', { name: '笔记' })).toHaveCount(0);
});

test('a note written in one browser reaches another browser of the account', async ({
  browser,
}) => {
  test.setTimeout(90_000);
  const open = async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    return context.newPage();
  };
  const a = await open();
  const b = await open();
  const session = await withSavedSession(a);
  await withSecondDevice(b, session);
  for (const page of [a, b]) {
    await page.goto('/');
    await switchModules(page, true, ['笔记']);
    await page.locator('.cal-header').getByRole('button', { name: '笔记' }).click();
    await expect(page.getByText('还没有笔记')).toBeVisible();
  }

  await a.getByRole('button', { name: '新建笔记' }).first().click();
  await a.getByLabel('笔记标题').fill('购物清单');
  await a.getByLabel('笔记内容').fill('牛奶、鸡蛋');
  await a.getByRole('button', { name: '置顶' }).click();

  const row = b.getByRole('list', { name: '笔记列表' }).getByRole('button');
  await expect(row).toHaveText('购物清单牛奶、鸡蛋', { timeout: ARRIVES_WITHIN });
  await expect(row.getByRole('img', { name: '已置顶' })).toBeVisible();
  await expect(b.getByLabel('笔记内容')).toHaveValue('牛奶、鸡蛋');
  await Promise.all([a.context().close(), b.context().close()]);
});

test('the timetable saves its term on the service and its courses show in the month grid', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  const session = await withSavedSession(page);
  await page.goto('/');
  await switchModules(page, true, ['课程表']);
  await page.locator('.cal-header').getByRole('button', { name: '课程表' }).click();
  await expect(page).toHaveURL(/\/schedule$/);
  await expect(page.getByRole('heading', { name: '课程表' })).toBeVisible();

  const weekday = await page.evaluate(() => ((new Date().getDay() + 6) % 7) + 1);
  const monday = await pageDateKey(page, 1 - weekday);
  await page.getByRole('button', { name: '未设置学期 → 去设置（单双周需先设学期起始日）' }).click();
  const settings = page.getByRole('dialog', { name: '课表设置' });
  await settings.getByLabel('起始日（第 1 周周一）').fill(monday);
  await settings.getByLabel('总周数').fill('18');
  await settings.getByRole('button', { name: '保存' }).click();
  await expect(settings).toHaveCount(0);
  await expect(page.getByText('当前第 1 周 / 共 18 周')).toBeVisible();
  const answer = await page.request.get('/api/v1/class-config', {
    headers: { authorization: `Bearer ${session.accessToken}` },
  });
  expect((await answer.json()).data.class_config).toMatchObject({
    term_start: monday,
    term_weeks: 18,
  });

  await page.getByRole('button', { name: '添加课程' }).click();
  const editor = page.getByRole('dialog', { name: '添加课程' });
  await editor.getByLabel('课程名称').fill('高等数学');
  await editor.getByLabel('星期').selectOption(String(weekday));
  await editor.getByRole('button', { name: '保存' }).click();
  await expect(editor).toHaveCount(0);
  await expect(page.getByText('高等数学')).toBeVisible();

  await page.getByRole('button', { name: '返回日历' }).click();
  const today = await pageDateKey(page);
  await expect(page.locator(`.cal-month [data-date="${today}"]`)).toContainText('高等数学');
});
