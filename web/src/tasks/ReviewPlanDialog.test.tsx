// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmHost, resetConfirmForTests } from '../shell/ui';
import { ReviewPlanDialog } from './ReviewPlanDialog';
import { WORDS_REVIEW_PLAN } from './testTasks';
import { dialogTestEnvironment, type TestTaskDatabase } from './testDatabase';

const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
beforeEach(() => {
  db = testDb();
  resetConfirmForTests();
});

function open() {
  const onClose = vi.fn();
  render(
    <>
      <ReviewPlanDialog onClose={onClose} today="2025-03-10" />
      <ConfirmHost />
    </>,
  );
  fireEvent.change(screen.getByLabelText('首次学习日期'), { target: { value: '2025-03-01' } });
  return onClose;
}

const generate = () => screen.getByRole('button', { name: '生成 6 条复习任务' });

describe('ReviewPlanDialog', () => {
  it('previews the days and creates six low-priority tasks after the confirmation', async () => {
    const onClose = open();
    expect(generate()).toHaveProperty('disabled', true);
    const steps = within(screen.getByRole('list', { name: '将创建的任务' })).getAllByRole(
      'listitem',
    );
    expect(steps.map((s) => s.textContent)).toEqual([
      '第 1 轮（+1 天）2025-03-02',
      '第 2 轮（+2 天）2025-03-03',
      '第 3 轮（+4 天）2025-03-05',
      '第 4 轮（+7 天）2025-03-08',
      '第 5 轮（+15 天）2025-03-16',
      '第 6 轮（+30 天）2025-03-31',
    ]);
    fireEvent.change(screen.getByLabelText('知识点名称'), { target: { value: ' 单词 ' } });
    fireEvent.click(generate());
    const confirm = await screen.findByRole('alertdialog');
    expect(confirm.textContent).toContain(
      '将为「单词」创建 6 条任务（2025-03-02 起，最晚 2025-03-31）。确定创建？',
    );
    fireEvent.click(within(confirm).getByRole('button', { name: '创建' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const saved = await db.repo.allTasks();
    expect(saved.map((t) => [t.date, t.content, t.priority])).toEqual(WORDS_REVIEW_PLAN);
  });

  it('stops at a failure, keeps the tasks made so far and shows the error', async () => {
    const onClose = open();
    const put = db.repo.putAndQueue.bind(db.repo);
    let writes = 0;
    vi.spyOn(db.repo, 'putAndQueue').mockImplementation((kind, rows) =>
      ++writes === 3 ? Promise.reject(new Error('x')) : put(kind, rows),
    );
    fireEvent.change(screen.getByLabelText('知识点名称'), { target: { value: '单词' } });
    fireEvent.click(generate());
    fireEvent.click(
      within(await screen.findByRole('alertdialog')).getByRole('button', { name: '创建' }),
    );
    expect(await screen.findByText('请求失败，请重试')).toBeTruthy();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => {});
    expect((await db.repo.allTasks()).length).toBe(2);
  });
});
