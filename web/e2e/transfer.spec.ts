// Export and import through the real page and service: one account saves a JSON backup (a
// download in the browser), a second account imports it and sees the tasks on its calendar and on
// another of its devices, and a second import of the same file writes nothing.
import { readFile } from 'node:fs/promises';
import { expect, test, type Browser, type Page } from '@playwright/test';
import { pageDateKey } from './support/dates';
import {
  serviceTasks,
  withSavedSession,
  withSecondDevice,
  type SavedSession,
} from './support/session';

async function openPage(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  return context.newPage();
}

async function openSetting(page: Page, session: SavedSession, entry: string) {
  await page.getByRole('button', { name: session.username }).click();
  await page.getByRole('menu', { name: '用户菜单' }).getByRole('button', { name: '设置' }).click();
  await page.getByRole('button', { name: entry }).click();
  const dialog = page.getByRole('dialog', { name: entry });
  await expect(dialog).toBeVisible();
  return dialog;
}

async function addTask(page: Page, date: string, content: string) {
  await page.locator(`.cal-month [data-date="${date}"]`).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await dialog.getByPlaceholder('输入任务，回车添加').fill(content);
  await dialog.getByPlaceholder('输入任务，回车添加').press('Enter');
  await expect(dialog.locator('.task-row').filter({ hasText: content })).toHaveCount(1);
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
}

async function chooseFile(page: Page, dialog: ReturnType<Page['getByRole']>, path: string) {
  const chooser = page.waitForEvent('filechooser');
  await dialog.getByRole('button', { name: /选择文件|已选择/ }).click();
  await (await chooser).setFiles(path);
}

test('a backup exported in one account is imported in another, once', async ({
  browser,
}, testInfo) => {
  test.setTimeout(180_000);
  const source = await openPage(browser);
  const sourceSession = await withSavedSession(source);
  await source.goto('/');
  const today = await pageDateKey(source);
  await addTask(source, today, '备份里的任务');
  await addTask(source, today, '带逗号, 和"引号"的任务');

  // Export: the browser downloads the file under its dated name.
  const exporter = await openSetting(source, sourceSession, '数据导出');
  const download = source.waitForEvent('download');
  await exporter.getByRole('button', { name: 'JSON 全量备份 导出' }).click();
  const file = await download;
  expect(file.suggestedFilename()).toMatch(/^tessaly-export-\d{8}-\d{4}\.json$/);
  const path = testInfo.outputPath(file.suggestedFilename());
  await file.saveAs(path);
  await expect(exporter).toHaveCount(0);
  const backup = JSON.parse(await readFile(path, 'utf8')) as { tasks: { id: string }[] };
  expect(backup.tasks).toHaveLength(2);

  // Import in another account.
  const target = await openPage(browser);
  const targetSession = await withSavedSession(target);
  await target.goto('/');
  let importer = await openSetting(target, targetSession, '数据导入');
  await chooseFile(target, importer, path);
  await expect(importer.getByText('共 2 条 · 已选 2 条')).toBeVisible();
  await importer.getByRole('button', { name: '导入 2 条' }).click();
  await target
    .getByRole('alertdialog', { name: '确认导入' })
    .getByRole('button', { name: '确认导入' })
    .click();
  await expect(importer.getByText('导入完成：成功 2 条')).toBeVisible();
  await importer.getByRole('button', { name: '完成' }).click();
  const cell = (page: Page) => page.locator(`.cal-month [data-date="${today}"]`);
  await expect(cell(target)).toContainText('备份里的任务');
  await expect(cell(target)).toContainText('带逗号, 和"引号"的任务');

  // The imported tasks are the importing account's own: they reach the service and its other
  // devices, beside the exporting account's originals.
  await expect
    .poll(async () =>
      (await serviceTasks(target, targetSession)).map((t) => [t.content, t.user_id]).sort(),
    )
    .toEqual([
      ['备份里的任务', targetSession.userId],
      ['带逗号, 和"引号"的任务', targetSession.userId],
    ]);
  const device = await openPage(browser);
  await withSecondDevice(device, targetSession);
  await device.goto('/');
  await expect(cell(device)).toContainText('备份里的任务');
  await expect(cell(device)).toContainText('带逗号, 和"引号"的任务');
  expect((await serviceTasks(source, sourceSession)).map((t) => t.content).sort()).toEqual([
    '备份里的任务',
    '带逗号, 和"引号"的任务',
  ]);

  // A second import of the same file finds every record here already.
  importer = await openSetting(target, targetSession, '数据导入');
  await chooseFile(target, importer, path);
  await expect(importer.getByText('共 2 条 · 已选 0 条 · 已存在跳过 2 条')).toBeVisible();
  await expect(importer.getByRole('button', { name: '导入 0 条' })).toBeDisabled();
});
