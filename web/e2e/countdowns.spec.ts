// Countdown days as a user meets them: a lunar birthday created from the calendar header shows
// its label on the right day of a later year, is edited from the list dialog and shared as a
// PNG file; birthdays imported from a vCard file become countdown days with yearly reminders.
import { readFile } from 'node:fs/promises';
import { expect, test, type Page } from '@playwright/test';
import { switchModules } from './support/modules';
import { withSavedSession } from './support/session';

/** Picks a day in the editor's date picker through its year and month views. */
async function pickDate(
  editor: ReturnType<Page['getByRole']>,
  year: number,
  month: number,
  key: string,
) {
  await editor.getByRole('button', { name: /^\d+ 年$/ }).click();
  await editor
    .getByRole('group', { name: '选择年份' })
    .getByRole('button', { name: String(year), exact: true })
    .click();
  await editor.getByRole('button', { name: /^\d+ 月$/ }).click();
  await editor
    .getByRole('group', { name: '选择月份' })
    .getByRole('button', { name: `${month} 月`, exact: true })
    .click();
  await editor.getByRole('button', { name: key, exact: true }).click();
}

test('a lunar birthday is drawn on its day years ahead, edited and shared as a PNG', async ({
  page,
}) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await withSavedSession(page);
  await page.goto('/');
  const header = page.locator('.cal-header');

  await header.getByRole('button', { name: '倒数日', exact: true }).click();
  const editor = page.getByRole('dialog', { name: '新建倒数日' });
  await editor.getByLabel('倒数日名称').fill('外婆生日');
  await editor.getByRole('group', { name: '日历' }).getByRole('button', { name: '农历' }).click();
  // 2025-10-06 is the fifteenth of the eighth lunar month (the Mid-Autumn Festival).
  await pickDate(editor, 2025, 10, '2025-10-06');
  await expect(editor).toContainText('已选择：2025-10-06（农历2025年八月十五）');
  await editor.getByRole('button', { name: /整年/ }).click();
  await editor.getByRole('button', { name: '保存', exact: true }).click();
  await expect(editor).toHaveCount(0);

  // In 2030 the fifteenth of the eighth lunar month falls on 12 September.
  await header.getByTitle('选择月份').click();
  const picker = page.getByRole('dialog', { name: '选择月份' });
  const yearField = picker.getByLabel('年份');
  while (Number(await yearField.inputValue()) < 2030) {
    await picker.getByRole('button', { name: '下一年' }).click();
  }
  await picker.getByRole('button', { name: '九月' }).click();
  await expect(page.locator('.cal-month [data-date="2030-09-12"]')).toContainText(
    '外婆生日 · 5 周年',
  );
  await expect(page.locator('.cal-month [data-date="2030-09-11"]')).not.toContainText('外婆生日');

  await header.getByRole('button', { name: '倒数日列表' }).click();
  const list = page.getByRole('dialog', { name: '倒数日列表' });
  await list.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑倒数日' });
  await edit.getByLabel('倒数日名称').fill('外婆八十大寿');
  await edit.getByRole('button', { name: '保存', exact: true }).click();
  await expect(edit).toHaveCount(0);
  await expect(list).toContainText('外婆八十大寿');
  await expect(list).toContainText('农历八月十五 · 2025-10-06');

  await list.getByRole('button', { name: '分享' }).click();
  const share = page.getByRole('dialog', { name: '分享卡片' });
  const download = page.waitForEvent('download');
  await share.getByRole('button', { name: '保存图片' }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe('Tessaly-外婆八十大寿-2025-10-06.png');
  const png = await readFile((await file.path())!);
  expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
  expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([2160, 2700]);
});

test('birthdays imported from a vCard file become countdown days with reminders', async ({
  page,
}) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await withSavedSession(page);
  await page.goto('/');
  await switchModules(page, true, ['提醒']);
  await page.goto('/anniversaries');

  await page.getByRole('button', { name: '导入生日' }).click();
  const dialog = page.getByRole('dialog', { name: '导入通讯录生日' });
  const chooser = page.waitForEvent('filechooser');
  await dialog.getByRole('button', { name: '选择 vCard 文件' }).click();
  const vcf = [
    'BEGIN:VCARD',
    'VERSION:3.0',
    'FN:张三',
    'BDAY:1990-05-12',
    'END:VCARD',
    'BEGIN:VCARD',
    'VERSION:4.0',
    'FN:李四',
    'BDAY:--0803',
    'END:VCARD',
    'BEGIN:VCARD',
    'VERSION:3.0',
    'FN:王五',
    'TEL:123',
    'END:VCARD',
    '',
  ].join('\r\n');
  await (
    await chooser
  ).setFiles({
    name: '通讯录.vcf',
    mimeType: 'text/vcard',
    buffer: Buffer.from(vcf),
  });
  await expect(dialog).toContainText('共 2 个生日 · 已勾选 2 个');
  await expect(dialog).toContainText('仅月日');
  await dialog.getByRole('button', { name: '导入 2 个生日' }).click();
  await expect(dialog).toContainText('已导入 2 个生日纪念日');
  await dialog.getByRole('button', { name: '完成' }).click();

  await expect(page.getByText('张三的生日')).toBeVisible();
  await expect(page.getByText('李四的生日')).toBeVisible();

  await page.getByRole('button', { name: '返回日历' }).click();
  await page.locator('.cal-header').getByRole('button', { name: '闹铃提醒' }).click();
  const reminders = page.getByRole('dialog', { name: '闹铃提醒' });
  await expect(reminders.getByText('张三的生日')).toBeVisible();
  await expect(reminders.getByText('李四的生日')).toBeVisible();
});
