// Looking across tasks: global search on the service finds a task another device created a moment
// earlier, and the quadrant view sorts open tasks by importance and urgency.
import { expect, test } from '@playwright/test';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { withSavedSession, withSecondDevice } from './support/session';

const ARRIVES_WITHIN = 20_000;

test('search finds a task created a moment earlier on another device', async ({ browser }) => {
  test.setTimeout(90_000);
  const first = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const second = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const a = await first.newPage();
  const b = await second.newPage();
  const session = await withSavedSession(a);
  await withSecondDevice(b, session);
  await a.goto('/');
  await b.goto('/');
  const today = await pageDateKey(a);

  await a.locator(`.cal-month [data-date="${today}"]`).click();
  const dialog = a.getByRole('dialog', { name: `${today} 的任务` });
  await dialog.getByPlaceholder('输入任务，回车添加').fill('复印护照 #出行');
  await dialog.getByPlaceholder('输入任务，回车添加').press('Enter');
  await expect(dialog.locator('.task-row')).toHaveCount(1);

  await b.locator('.cal-header').getByRole('button', { name: '全局搜索' }).click();
  const search = b.getByRole('dialog', { name: '全局搜索' });
  await expect(search.getByText('输入关键词开始搜索')).toBeVisible();
  // One character of a Chinese word finds it, once the upload has reached the service. Each
  // try types the query again and waits out the debounce and the answer.
  const field = search.getByLabel('搜索关键词');
  await expect
    .poll(
      async () => {
        await field.fill('');
        await field.fill('护');
        await b.waitForTimeout(1_000);
        await expect(search.getByText('搜索中…')).toHaveCount(0);
        return search.getByText('找到 1 条结果').count();
      },
      { timeout: ARRIVES_WITHIN, intervals: [500] },
    )
    .toBe(1);
  await expect(search.getByText('复印护照')).toBeVisible();
  await expect(search.getByText(today)).toBeVisible();
  await expect(search.getByText('没有匹配的提醒')).toBeVisible();
  await first.close();
  await second.close();
});

test('the quadrant view places open tasks by priority and date', async ({ page }) => {
  const session = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const today = await pageDateKey(page);
  const yesterday = await pageDateKey(page, -1);
  const tomorrow = await pageDateKey(page, 1);
  await injectStore(page);
  await page.evaluate(
    async ({ userId, today, yesterday, tomorrow }) => {
      const { localRepository, normaliseTask } = window.TessalyStore;
      const repo = localRepository();
      const at = Date.now();
      const task = (id: string, fields: Record<string, unknown>) =>
        normaliseTask({ id, user_id: userId, created_at: at, updated_at: at, ...fields });
      await repo.setMeta('auth_user_id', userId);
      await repo.setMeta('lastSyncAt', String(at));
      await repo.putTasks([
        task('q1', { date: yesterday, content: '交季度报告', priority: 'high' }),
        task('q2', { date: tomorrow, content: '整理书架', priority: 'medium' }),
        task('q3', { date: today, content: '回复邮件', priority: 'low' }),
        task('q4', { date: tomorrow, content: '准备发布会', priority: 'high' }),
        task('q5', { date: today, content: '已经做完', priority: 'high', completed: true }),
      ]);
    },
    { userId: session.userId, today, yesterday, tomorrow },
  );
  await page.reload();
  await page.getByRole('group', { name: '视图' }).getByRole('button', { name: '象限' }).click();
  const quadrant = (title: string) => page.getByRole('region', { name: title, exact: true });
  await expect(quadrant('重要且紧急')).toContainText('交季度报告');
  await expect(quadrant('重要不紧急')).toContainText('准备发布会');
  await expect(quadrant('紧急不重要')).toContainText('回复邮件');
  await expect(quadrant('不重要不紧急')).toContainText('整理书架');
  await expect(page.getByRole('region', { name: '四象限' })).not.toContainText('已经做完');
  // Pressing a task opens its day.
  await quadrant('重要且紧急')
    .getByRole('button', { name: /交季度报告/ })
    .click();
  await expect(page.getByRole('dialog', { name: `${yesterday} 的任务` })).toBeVisible();
});
