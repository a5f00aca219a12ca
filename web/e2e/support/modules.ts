// The optional modules of the settings menu, as a user switches them (wide layout).
import { expect, type Page } from '@playwright/test';

/** Sets the named module switches through the user menu's settings (wide layout). */
export async function switchModules(page: Page, on: boolean, labels: readonly string[]) {
  await page.getByRole('button', { name: '测试用户' }).click();
  await page.getByRole('button', { name: '设置' }).click();
  await page.getByRole('button', { name: '功能模块' }).click();
  const dialog = page.getByRole('dialog', { name: '功能模块' });
  for (const label of labels) {
    const toggle = dialog.getByRole('switch', { name: label, exact: true });
    if ((await toggle.getAttribute('aria-checked')) !== String(on)) await toggle.click();
    await expect(toggle).toHaveAttribute('aria-checked', String(on));
  }
  await dialog.getByRole('button', { name: '关闭' }).click();
}
