// The narrow layout's day panel on a 400-pixel touch screen: a swipe to the left completes a task,
// one to the right deletes it, and pulling the agenda down synchronises, bringing in what another
// device changed.
import { expect, test, type Locator, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { pageDateKey } from './support/dates';
import { serviceTasks, withSavedSession, withSecondDevice } from './support/session';

const ARRIVES_WITHIN = 20_000;

/** A horizontal swipe of `dx` pixels over the row, in touch events. */
async function swipe(row: Locator, dx: number) {
  const box = (await row.boundingBox())!;
  const y = box.y + box.height / 2;
  const x = box.x + box.width / 2;
  const point = (px: number) => [{ identifier: 0, clientX: px, clientY: y }];
  await row.dispatchEvent('touchstart', { touches: point(x), changedTouches: point(x) });
  for (let step = 1; step <= 6; step++) {
    const px = x + (dx * step) / 6;
    await row.dispatchEvent('touchmove', { touches: point(px), changedTouches: point(px) });
  }
  await row.dispatchEvent('touchend', { touches: [], changedTouches: point(x + dx) });
}

/** A downward pull of `dy` pixels on the agenda list. */
async function pull(list: Locator, dy: number) {
  const box = (await list.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + 20;
  const point = (py: number) => [{ identifier: 1, clientX: x, clientY: py }];
  await list.dispatchEvent('touchstart', { touches: point(y), changedTouches: point(y) });
  for (let step = 1; step <= 8; step++) {
    const py = y + (dy * step) / 8;
    await list.dispatchEvent('touchmove', { touches: point(py), changedTouches: point(py) });
  }
  await list.dispatchEvent('touchend', { touches: [], changedTouches: point(y + dy) });
}

async function addTask(page: Page, date: string, content: string) {
  await page.getByRole('button', { name: '添加任务' }).click();
  const dialog = page.getByRole('dialog', { name: `${date} 的任务` });
  await dialog.getByPlaceholder('输入任务，回车添加').fill(content);
  await dialog.getByPlaceholder('输入任务，回车添加').press('Enter');
  await expect(dialog.locator('.task-row').filter({ hasText: content })).toHaveCount(1);
  await dialog.getByRole('button', { name: '关闭' }).first().click();
  await expect(dialog).toHaveCount(0);
}

test('the day panel: swipe to complete and to delete, pull to refresh', async ({ browser }) => {
  test.setTimeout(120_000);
  const phone = await browser.newContext({ viewport: { width: 400, height: 800 }, hasTouch: true });
  const page = await phone.newPage();
  const session = await withSavedSession(page);
  await page.goto('/');
  const today = await pageDateKey(page);
  const tasks = page.getByRole('region', { name: '任务' });
  await expect(page.getByText('这一天还没有安排')).toBeVisible({ timeout: ARRIVES_WITHIN });

  await addTask(page, today, '背单词');
  await addTask(page, today, '倒垃圾');
  const row = (content: string) => tasks.locator('.day-task').filter({ hasText: content });

  // Left past the threshold: completed (here and on the service).
  await swipe(row('背单词').locator('button').first(), -160);
  await expect(row('背单词').getByLabel('已完成')).toBeVisible();
  // Right past the threshold: deleted.
  await swipe(row('倒垃圾').locator('button').first(), 160);
  await expect(row('倒垃圾')).toHaveCount(0);
  const live = async () =>
    (await serviceTasks(page, session))
      .filter((t) => !t.deleted_at)
      .map((t: Task) => [t.content, t.completed]);
  await expect.poll(live, { timeout: ARRIVES_WITHIN }).toEqual([['背单词', true]]);

  // Another device renames the task; pulling the agenda down brings the change in.
  const desk = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const other = await desk.newPage();
  await withSecondDevice(other, session);
  await other.goto('/');
  await other.locator(`.cal-month [data-date="${today}"]`).click();
  const dialog = other.getByRole('dialog', { name: `${today} 的任务` });
  const otherRow = dialog.locator('.task-row').filter({ hasText: '背单词' });
  await otherRow.hover();
  await otherRow.getByRole('button', { name: '修改任务' }).click();
  await dialog.getByLabel('修改任务内容').fill('背单词五十个');
  await dialog.getByLabel('修改任务内容').press('Enter');
  await expect
    .poll(async () => (await live()).map(([content]) => content), { timeout: ARRIVES_WITHIN })
    .toEqual(['背单词五十个']);

  const list = page.locator('.day-list');
  await pull(list, 180);
  // Sooner than the periodic synchronisation would bring it.
  await expect(row('背单词五十个')).toBeVisible({ timeout: 5_000 });
  await expect(list).toHaveAttribute('data-pull', 'idle');
  await phone.close();
  await desk.close();
});
