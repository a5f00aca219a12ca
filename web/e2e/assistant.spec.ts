// The assistant against the real service, which answers from its rules engine: a sentence parsed
// into tasks, one row unticked, one date changed, the rest created through the task store; the
// tasks show on the calendar and reach the service.
import { expect, test } from '@playwright/test';
import { pageDateKey } from './support/dates';
import { serviceTasks, withSavedSession } from './support/session';

const ARRIVES_WITHIN = 20_000;

test('parses a sentence, creates the kept rows and shows them on the calendar', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  const session = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const moved = `${(await pageDateKey(page)).slice(0, 8)}20`;

  await page.locator('.cal-header').getByRole('button', { name: 'AI 助手' }).click();
  const panel = page.getByRole('dialog', { name: 'AI 助手' });
  await panel.getByLabel('要解析的内容').fill('明天下午3点开会，后天交报告，买菜');
  await panel.getByRole('button', { name: '解析任务' }).click();
  await expect(panel.getByText('解析出 3 个任务（已选 3），确认后创建：')).toBeVisible();
  await expect(panel.getByText('本月剩余 99 次')).toBeVisible();
  const meetingDate = await panel.getByLabel('开会 的日期').inputValue();
  expect(meetingDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);

  await panel.getByRole('checkbox', { name: '保留 买菜' }).uncheck();
  await expect(panel.getByText('解析出 3 个任务（已选 2），确认后创建：')).toBeVisible();
  await panel.getByLabel('交报告 的日期').fill(moved);
  await panel.getByRole('button', { name: '创建 2 个任务' }).click();
  await expect(panel.getByText('已创建 2 个任务，可在日历中查看。')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(panel).toBeHidden();

  await expect(page.locator(`.cal-month [data-date="${moved}"] .cal-task__content`)).toHaveText(
    '交报告',
  );
  await expect
    .poll(
      async () =>
        (await serviceTasks(page, session))
          .map((t) => [t.content, t.date, t.time])
          .sort((a, b) => a[0]!.localeCompare(b[0]!)),
      { timeout: ARRIVES_WITHIN },
    )
    .toEqual([
      ['交报告', moved, ''],
      ['开会', meetingDate, '15:00'],
    ]);
});
