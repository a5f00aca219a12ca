// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
import { ConfirmHost, resetConfirmForTests, useConfirm } from './confirm';

beforeEach(resetConfirmForTests);
afterEach(cleanup);

function renderDialog(props: Partial<ConfirmDialogProps> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  render(
    <ConfirmDialog message="删除这条任务？" onConfirm={onConfirm} onCancel={onCancel} {...props} />,
  );
  const dialog = screen.getByRole('alertdialog');
  return { onConfirm, onCancel, dialog, backdrop: dialog.parentElement! };
}

const buttons = () => screen.getAllByRole('button');

describe('ConfirmDialog', () => {
  it('offers 确认 in the brand colour and 取消 by default', () => {
    const { onConfirm, onCancel } = renderDialog();
    expect(buttons().map((b) => b.textContent)).toEqual(['取消', '确认']);
    const confirm = screen.getByRole('button', { name: '确认' });
    expect(confirm.className).toContain('ui-button--primary');
    expect(document.activeElement).toBe(confirm);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('shows a title and given texts, red and starting on cancel for destructive actions', () => {
    renderDialog({ title: '删除任务', confirmText: '删除', cancelText: '保留', destructive: true });
    const dialog = screen.getByRole('alertdialog', { name: '删除任务' });
    expect(dialog.getAttribute('aria-describedby')).toBe(screen.getByText('删除这条任务？').id);
    expect(buttons().map((b) => b.textContent)).toEqual(['保留', '删除']);
    expect(screen.getByRole('button', { name: '删除' }).className).toContain('ui-button--danger');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '保留' }));
  });

  it('can leave the confirm button alone, still cancelling on Escape', () => {
    const { onCancel } = renderDialog({ hideCancel: true, confirmText: '知道了' });
    expect(buttons().map((b) => b.textContent)).toEqual(['知道了']);
    expect(screen.getByRole('alertdialog', { name: '删除这条任务？' })).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('cancels on Escape and on the backdrop', () => {
    const { onCancel, dialog, backdrop } = renderDialog();
    fireEvent.click(dialog);
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    fireEvent.click(backdrop);
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it('while busy disables both buttons, reads 处理中… and cannot be cancelled', () => {
    const { onCancel, onConfirm, backdrop } = renderDialog({ busy: true, confirmText: '删除' });
    expect(buttons().map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ['取消', true],
      ['处理中…', true],
    ]);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(backdrop);
    fireEvent.click(screen.getByRole('button', { name: '处理中…' }));
    expect(onCancel).not.toHaveBeenCalled();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});

/** A promise the test settles by hand. */
function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useConfirm with ConfirmHost', () => {
  const ask = (options: Parameters<ReturnType<typeof useConfirm.getState>['confirm']>[0]) => {
    let answer!: Promise<boolean>;
    act(() => {
      answer = useConfirm.getState().confirm(options);
    });
    return answer;
  };

  it('resolves with the answer and closes', async () => {
    render(<ConfirmHost />);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    const yes = ask({ message: '清空回收站？', confirmText: '清空', destructive: true });
    fireEvent.click(screen.getByRole('button', { name: '清空' }));
    await expect(yes).resolves.toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    const no = ask({ message: '退出登录？' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await expect(no).resolves.toBe(false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('stays busy while its action runs and resolves when it has finished', async () => {
    render(<ConfirmHost />);
    const work = deferred();
    const answer = ask({ message: '删除笔记？', action: () => work.promise });
    fireEvent.click(screen.getByRole('button', { name: '确认' }));
    expect(screen.getByRole('button', { name: '处理中…' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.getByRole('alertdialog')).toBeTruthy();

    await act(async () => work.resolve());
    await expect(answer).resolves.toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('rejects with the error of a failed action and closes', async () => {
    render(<ConfirmHost />);
    const answer = ask({
      message: '删除笔记？',
      action: () => Promise.reject(new Error('无法连接服务器')),
    });
    const outcome = answer.then(
      () => 'confirmed',
      (error: Error) => error.message,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '确认' }));
    });
    expect(await outcome).toBe('无法连接服务器');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('answers an unanswered question with false when another one is asked', async () => {
    render(<ConfirmHost />);
    const first = ask({ message: '第一问' });
    const second = ask({ message: '第二问' });
    await expect(first).resolves.toBe(false);
    expect(screen.getByRole('alertdialog', { name: '第二问' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '确认' }));
    await expect(second).resolves.toBe(true);
  });
});
