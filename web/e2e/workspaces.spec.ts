// Two accounts in two browsers sharing a workspace through the real service: the owner invites,
// the member accepts, a task the member adds there reaches the owner and the owner's edit comes
// back; the member's own note filed under that workspace stays private; once the owner revokes
// the share, the member's device drops the workspace's tasks at its next refresh.
import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import type { Note, Task } from '../src/store';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { switchModules } from './support/modules';
import { withSavedSession, type SavedSession } from './support/session';

// The service's poll interval plus the upload delay and room for a busy machine.
const ARRIVES_WITHIN = 20_000;

async function openBrowser(browser: Browser): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  return { context, page: await context.newPage() };
}

/** Every record of one kind the service hands `session` at a full pull. */
async function pulled<T>(page: Page, session: SavedSession, array: string): Promise<T[]> {
  const answer = await page.request.post('/api/v1/sync/pull', {
    data: { since: 0 },
    headers: { authorization: `Bearer ${session.accessToken}` },
  });
  const { data } = (await answer.json()) as { data: Record<string, T[]> };
  return data[array] ?? [];
}

function switcher(page: Page) {
  return page.locator('.cal-header button[title="切换工作空间"]');
}

/** Opens the workspace menu (a dialog named after the switcher's tooltip). */
async function openMenu(page: Page) {
  await page.bringToFront();
  await switcher(page).click();
  const menu = page.getByRole('dialog', { name: '切换工作空间' });
  await expect(menu).toBeVisible();
  return menu;
}

async function choose(page: Page, name: string) {
  const menu = await openMenu(page);
  await menu.getByRole('button', { name, exact: false }).first().click();
  await expect(switcher(page)).toContainText(name);
  await page.keyboard.press('Escape');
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

test('a shared workspace: invite, accept, tasks both ways, private notes, revoke', async ({
  browser,
}) => {
  test.setTimeout(180_000);
  const owner = await openBrowser(browser);
  const member = await openBrowser(browser);
  const ownerSession = await withSavedSession(owner.page);
  const memberSession = await withSavedSession(member.page);
  await owner.page.goto('/');
  await member.page.goto('/');
  const today = await pageDateKey(owner.page);
  const cell = (page: Page) => page.locator(`.cal-month [data-date="${today}"]`);

  // The owner makes the workspace "家庭" and invites the member.
  const menu = await openMenu(owner.page);
  await menu.getByRole('button', { name: '管理子空间' }).click();
  await menu.getByPlaceholder('新工作空间名（如：工作）').fill('家庭');
  await menu.getByRole('button', { name: '新建' }).click();
  await expect(menu.getByPlaceholder('新工作空间名（如：工作）')).toHaveValue('');
  await menu.getByRole('button', { name: '共享管理' }).click();
  const share = owner.page.getByRole('dialog', { name: '共享 · 家庭' });
  await share.getByLabel('邀请邮箱').fill(memberSession.email);
  await share.getByRole('button', { name: '邀请' }).click();
  await expect(share.getByText('邀请已发出，等待对方接受。')).toBeVisible();
  await expect(share.getByText('成员（1/5）')).toBeVisible();
  await expect(share.getByText('待接受')).toBeVisible();
  await owner.page.keyboard.press('Escape');

  // Opening the menu reads the lists again: the member sees the invitation and accepts.
  const invitations = await openMenu(member.page);
  await expect(invitations.getByText('待处理邀请（1）')).toBeVisible();
  await expect(invitations.getByText(`来自 ${ownerSession.email}`)).toBeVisible();
  await invitations.getByRole('button', { name: '接受' }).click();
  await expect(invitations.getByText('共享', { exact: true })).toBeVisible();
  await member.page.keyboard.press('Escape');
  await choose(member.page, '家庭');

  // A task the member adds in the shared workspace reaches the owner, who sees it there only.
  await addTask(member.page, today, '买菜');
  await choose(owner.page, '家庭');
  await expect(cell(owner.page).getByText('买菜')).toBeVisible({ timeout: ARRIVES_WITHIN });
  await choose(owner.page, '工作空间');
  await expect(cell(owner.page).getByText('买菜')).toHaveCount(0);
  await choose(owner.page, '家庭');

  // The owner's edit travels back.
  await cell(owner.page).click();
  const dialog = owner.page.getByRole('dialog', { name: `${today} 的任务` });
  const row = dialog.locator('.task-row').filter({ hasText: '买菜' });
  await row.hover();
  await row.getByRole('button', { name: '修改任务' }).click();
  await dialog.getByLabel('修改任务内容').fill('买菜和水果');
  await dialog.getByLabel('修改任务内容').press('Enter');
  await expect(dialog.locator('.task-row').filter({ hasText: '买菜和水果' })).toHaveCount(1);
  await dialog.getByRole('button', { name: '关闭' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(cell(member.page).getByText('买菜和水果')).toBeVisible({
    timeout: ARRIVES_WITHIN,
  });

  // A note the member files under the shared workspace stays the member's.
  await switchModules(member.page, true, ['笔记']);
  await member.page.locator('.cal-header').getByRole('button', { name: '笔记' }).click();
  await member.page.getByRole('button', { name: '新建笔记' }).first().click();
  await member.page.getByLabel('笔记标题').fill('私人日记');
  await expect
    .poll(async () => (await pulled<Note>(member.page, memberSession, 'notes')).length, {
      timeout: ARRIVES_WITHIN,
    })
    .toBe(1);
  const [note] = await pulled<Note>(member.page, memberSession, 'notes');
  expect(note?.sub_account_id).not.toBeNull();
  expect(await pulled<Note>(owner.page, ownerSession, 'notes')).toEqual([]);

  // Revoking: the member's next refresh (a restart) drops the workspace and its tasks.
  const ownerMenu = await openMenu(owner.page);
  await ownerMenu.getByRole('button', { name: '管理子空间' }).click();
  await ownerMenu.getByRole('button', { name: '共享管理' }).click();
  const revoke = owner.page.getByRole('dialog', { name: '共享 · 家庭' });
  await expect(revoke.getByText('已接受')).toBeVisible();
  await revoke.getByRole('button', { name: '撤销共享' }).click();
  await owner.page.getByRole('button', { name: '撤销', exact: true }).click();
  await expect(revoke.getByText('还没有邀请任何人。')).toBeVisible();
  expect(
    (await pulled<Task>(member.page, memberSession, 'tasks')).filter((t) => !t.deleted_at),
  ).toEqual([]);

  await member.page.goto('/');
  await injectStore(member.page);
  // The start's refresh finds the share gone and sweeps the workspace from the device.
  await expect
    .poll(
      async () =>
        (await member.page.evaluate(() => window.TessalyStore.localRepository().allTasks())).map(
          (t) => t.content,
        ),
      { timeout: 10_000 },
    )
    .toEqual([]);
  await expect(switcher(member.page)).toContainText('工作空间');
  await expect(cell(member.page).getByText('买菜和水果')).toHaveCount(0);
  // The owner keeps the task.
  await expect(cell(owner.page).getByText('买菜和水果')).toBeVisible();
  await owner.context.close();
  await member.context.close();
});
