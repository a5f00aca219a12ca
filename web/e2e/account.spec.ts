import { expect, test, type Page } from '@playwright/test';
import { captchaAnswer, mailedCode } from './support/server';
import { skipFirstRunGuide } from './support/session';

/** Drags the slider by hand to `x` canvas units (the answer when not given). */
async function dragCaptcha(page: Page, x?: number) {
  await expect(page.getByRole('status')).toHaveText('拖动滑块把拼图块对准缺口');
  const knob = page.getByRole('slider', { name: '拼图滑块' });
  const range = Number(await knob.getAttribute('aria-valuemax'));
  const target = x ?? captchaAnswer();
  const knobBox = (await knob.boundingBox())!;
  const trackBox = (await knob.locator('..').boundingBox())!;
  const travel = trackBox.width - knobBox.width;
  const startX = knobBox.x + knobBox.width / 2;
  const y = knobBox.y + knobBox.height / 2;
  await page.mouse.move(startX, y);
  await page.mouse.down();
  await page.mouse.move(startX + (target / range) * travel, y, { steps: 12 });
  await page.mouse.up();
}

/** Registers a fresh account on the sign-in page and lands on the calendar; returns its address. */
async function register(page: Page, password: string): Promise<string> {
  const email = `user${Date.now()}${Math.floor(Math.random() * 1000)}@example.cn`;
  await skipFirstRunGuide(page);
  await page.goto('/');
  await expect(page).toHaveURL(/\/login$/);
  await page.getByRole('tab', { name: '注册' }).click();
  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码（至少 8 位，字母+数字）').fill(password);
  await page.getByLabel('确认密码（再输入一次）').fill(password);
  await dragCaptcha(page);
  await expect(page.getByRole('status')).toHaveText('✓ 已验证');
  await page.getByRole('button', { name: '发送验证码' }).click();
  await expect(page.getByText(`已向 ${email} 发送验证码`)).toBeVisible();
  await page.getByLabel('6 位验证码').fill(mailedCode(email));
  await page.getByRole('button', { name: '验证并登录' }).click();
  await expect(page).toHaveURL(/\/$/);
  return email;
}

async function signIn(page: Page, email: string, password: string) {
  await skipFirstRunGuide(page);
  await page.goto('/login');
  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码', { exact: true }).fill(password);
  await dragCaptcha(page);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page).toHaveURL(/\/$/);
}

/** Opens an entry of the user menu of the wide header. */
async function userMenu(page: Page, email: string, entry: string) {
  await page.getByRole('button', { name: email.split('@')[0]! }).click();
  await page.getByRole('menuitem', { name: entry }).click();
}

test.use({ viewport: { width: 1280, height: 800 } });

test('a new user registers with an e-mailed code, signs out and signs in again', async ({
  page,
}) => {
  const email = await register(page, 'pass1234');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();

  await userMenu(page, email, '退出');
  await expect(page).toHaveURL(/\/login$/);

  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码', { exact: true }).fill('wrong999');
  await dragCaptcha(page);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page.getByRole('alert')).toBeVisible();
  await expect(page).toHaveURL(/\/login$/);
  await signIn(page, email, 'pass1234');

  await userMenu(page, email, '账户设置');
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('本机', { exact: true })).toBeVisible();
  await expect(dialog.getByText(email)).toBeVisible();
});

test('a user renames this device, signs a second browser out and changes the password', async ({
  page,
  browser,
}) => {
  const email = await register(page, 'pass1234');
  const other = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const second = await other.newPage();
    await signIn(second, email, 'pass1234');

    await userMenu(page, email, '账户设置');
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('本机名称').fill('公司电脑');
    await dialog.getByRole('button', { name: '保存' }).click();
    await expect(dialog.getByText('设备名已更新')).toBeVisible();
    const mine = dialog.locator('.account__device', { hasText: '本机' });
    await expect(mine.locator('.account__device-name')).toHaveText('公司电脑');

    const theirs = dialog.locator('.account__device', { hasNotText: '本机' });
    await expect(theirs).toHaveCount(1);
    await theirs.getByRole('button', { name: '下线' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: '确认下线' }).click();
    await expect(dialog.getByText('设备已下线')).toBeVisible();
    await expect(theirs).toHaveCount(0);
    await dialog.getByRole('button', { name: '关闭' }).first().click();

    // The signed-out browser is sent back to the sign-in page by its next request.
    await userMenu(second, email, '账户设置');
    await expect(second).toHaveURL(/\/login$/);

    await userMenu(page, email, '修改密码');
    const password = page.getByRole('dialog');
    await password.getByLabel('原密码').fill('pass1234');
    await password.getByLabel('新密码（至少 8 位，字母 + 数字）').fill('next5678');
    await password.getByLabel('确认新密码').fill('next5678');
    await password.getByRole('button', { name: '保存新密码' }).click();
    await expect(password.getByText('密码已更新，下次登录请使用新密码')).toBeVisible();
    await password.getByRole('button', { name: '关闭' }).click();

    await userMenu(page, email, '退出');
    await signIn(page, email, 'next5678');
  } finally {
    await other.close();
  }
});

test('a captcha released off the gap is replaced', async ({ page }) => {
  await page.goto('/login');
  await dragCaptcha(page, 0);
  await expect(page.getByRole('status')).toHaveText('没对准，已换一张，再试一次');
  await expect(page.getByRole('slider', { name: '拼图滑块' })).toHaveAttribute(
    'aria-valuenow',
    '0',
  );
});
