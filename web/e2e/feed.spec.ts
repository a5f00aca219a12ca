import { expect, test } from '@playwright/test';
import { withSavedSession } from './support/session';

test.use({ viewport: { width: 1280, height: 800 } });

test('a link made in the account dialog opens a feed holding the account’s task', async ({
  page,
}) => {
  const session = await withSavedSession(page);
  const pushed = await page.request.post('/api/v1/sync/push', {
    headers: { Authorization: `Bearer ${session.accessToken}` },
    data: {
      tasks: [
        {
          id: crypto.randomUUID(),
          user_id: session.userId,
          date: '2026-03-14',
          content: '订阅测试：交季度报告',
          completed: false,
          time: '09:30',
          created_at: Date.now(),
          updated_at: Date.now(),
          deleted_at: null,
        },
      ],
    },
  });
  expect(pushed.ok()).toBe(true);

  await page.goto('/');
  await page.getByRole('button', { name: session.username }).click();
  await page.getByRole('menuitem', { name: '账户设置' }).click();
  const section = page.getByRole('region', { name: '日历订阅' });
  await section.getByRole('button', { name: '生成订阅链接' }).click();
  await expect(page.getByText('订阅链接已生成，请立即复制保存（仅展示这一次）')).toBeVisible();
  const link = await section.getByLabel('订阅链接').inputValue();
  expect(link).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/api\/v1\/feed\/[\w-]{43}\.ics$/);
  await expect(section.getByText(/^.{4}\*{24}.{4}$/)).toBeVisible();

  const feed = await page.request.get(link);
  expect(feed.status()).toBe(200);
  expect(feed.headers()['content-type']).toBe('text/calendar; charset=utf-8');
  const ics = await feed.text();
  expect(ics.replace(/\r\n /g, '')).toContain('SUMMARY:订阅测试：交季度报告');
  expect(ics).toContain('DTSTART;TZID=Asia/Shanghai:20260314T093000');
});
