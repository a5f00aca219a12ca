import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { e2eDataDir } from './support/server';

/** The answer of the captcha the page shows, read from the service's own database. */
function captchaAnswer(): number {
  const out = execFileSync('sqlite3', [
    join(e2eDataDir, 'tessaly.db'),
    'SELECT answer_x FROM captchas WHERE tried_at IS NULL ORDER BY created_at DESC LIMIT 1',
  ]);
  return Number(out.toString().trim());
}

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

/** The newest code mailed to an address, from the service's outbox. */
function mailedCode(email: string): string {
  const outbox = join(e2eDataDir, 'outbox');
  const mails = readdirSync(outbox)
    .sort()
    .reverse()
    .map((f) => readFileSync(join(outbox, f), 'utf8'))
    .filter((m) => m.includes(`To: <${email}>`));
  const code = /验证码是：(\d{6})/.exec(mails[0] ?? '')?.[1];
  if (!code) throw new Error(`no code mailed to ${email}`);
  return code;
}

test('a new user registers with an e-mailed code, signs out and signs in again', async ({
  page,
}) => {
  const email = `user${Date.now()}@example.cn`;
  await page.goto('/');
  await expect(page).toHaveURL(/\/login$/);

  await page.getByRole('tab', { name: '注册' }).click();
  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码（至少 8 位，字母+数字）').fill('pass1234');
  await page.getByLabel('确认密码（再输入一次）').fill('pass1234');
  await dragCaptcha(page);
  await expect(page.getByRole('status')).toHaveText('✓ 已验证');
  await page.getByRole('button', { name: '发送验证码' }).click();
  await expect(page.getByText(`已向 ${email} 发送验证码`)).toBeVisible();
  await page.getByLabel('6 位验证码').fill(mailedCode(email));
  await page.getByRole('button', { name: '验证并登录' }).click();
  await expect(page).toHaveURL(/\/$/);
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();

  await page.setViewportSize({ width: 1280, height: 800 });
  const username = email.split('@')[0]!;
  await page.getByRole('button', { name: username }).click();
  await page.getByRole('menuitem', { name: '退出' }).click();
  await expect(page).toHaveURL(/\/login$/);

  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码', { exact: true }).fill('wrong999');
  await dragCaptcha(page);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page.getByRole('alert')).toBeVisible();
  await page.getByLabel('密码', { exact: true }).fill('pass1234');
  await dragCaptcha(page);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page).toHaveURL(/\/$/);

  // The account dialog lists this device.
  await page.getByRole('button', { name: username }).click();
  await page.getByRole('menuitem', { name: '账户设置' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('本机')).toBeVisible();
  await expect(dialog.getByText(email)).toBeVisible();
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
