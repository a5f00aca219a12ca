// @vitest-environment jsdom
// The countdown list dialog over the real store and repository.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { ConfirmHost, resetConfirmForTests } from '../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import type { Anniversary } from '../store';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { AnniversaryListDialog } from './AnniversaryListDialog';
import { useAnniversaryStore } from './anniversaryStore';
import {
  anniversaryRecord,
  openTestAnniversaryDatabase,
  type TestAnniversaryDatabase,
} from './testAnniversaries';

// Stand-ins that, like a screen drawn without a modal layer of its own, leave Escape to the list.
vi.mock('./AnniversaryEditor', () => ({
  AnniversaryEditor: ({ anniversary }: { anniversary: Anniversary | null }) => (
    <p data-testid="editor">{anniversary ? `编辑 ${anniversary.id}` : '新建'}</p>
  ),
}));
vi.mock('./ShareDialog', () => ({
  ShareDialog: ({ anniversary }: { anniversary: Anniversary }) => (
    <p data-testid="share">{`分享 ${anniversary.id}`}</p>
  ),
}));

const NOW = localDate(2025, 3, 12, 10).getTime();

let t: TestAnniversaryDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestAnniversaryDatabase();
  media = fakeWindowWidth(1280);
  resetConfirmForTests();
});
afterEach(() => {
  cleanup();
  media.restore();
  useWorkspaceStore.getState().reset();
  t.close();
});

const RECORDS = [
  anniversaryRecord({ id: 'late', title: '远的', target_date: '2025-12-01', created_at: 1 }),
  anniversaryRecord({ id: 'soon', title: '近的', target_date: '2025-03-20', created_at: 2 }),
  anniversaryRecord({
    id: 'lunar',
    title: '春节',
    target_date: '2025-01-29',
    calendar: 'lunar',
    category: 'holiday',
    created_at: 3,
  }),
];

async function open(records: Anniversary[] = RECORDS) {
  useAnniversaryStore.getState().hydrate(records);
  const onClose = vi.fn();
  render(
    <>
      <AnniversaryListDialog onClose={onClose} now={() => NOW} />
      <ConfirmHost />
    </>,
  );
  await settle();
  return onClose;
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await t.written();
  });

const dialog = () => screen.getByRole('dialog', { name: '倒数日列表' });
const items = () => within(dialog()).getAllByRole('listitem');
const titles = () => items().map((li) => li.querySelector('.countdown-title')!.textContent);
const itemOf = (title: string) => items().find((li) => within(li).queryByText(title) !== null)!;
const buttonIn = (scope: HTMLElement, name: string) =>
  within(scope).getByText(name, { selector: 'button' });
const escape = () => fireEvent.keyDown(document, { key: 'Escape' });

describe('AnniversaryListDialog', () => {
  it('lists in store order with the meta line and the three buttons', async () => {
    await open();
    expect(titles()).toEqual(['远的', '近的', '春节']);
    expect(itemOf('春节').querySelector('.countdown-meta')!.textContent).toBe(
      '节日 · 农历 · 农历正月初一 · 2025-01-29 · 整年',
    );
    expect(itemOf('春节').querySelector('.countdown-emoji')!.textContent).toBe('🎄');
    expect(
      within(itemOf('近的'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['分享', '编辑', '删除']);
    // No day counts in the dialog.
    expect(dialog().querySelector('.countdown-days')).toBeNull();

    await act(() =>
      useAnniversaryStore
        .getState()
        .create({ title: '最新', target_date: '2025-03-13', rules: ['yearly'] }),
    );
    expect(titles()).toEqual(['远的', '近的', '春节', '最新']);
  });

  it.each([
    ['all', [], '还没有倒数日', '点击右上角「新建」，开始记录一个重要日子。'],
    [
      'w1',
      [anniversaryRecord({ id: 'other', sub_account_id: 'w2' })],
      '该工作空间下没有倒数日',
      '切换到「工作空间」或新建一个吧。',
    ],
  ])('shows the empty texts of workspace %s', async (workspace, records, title, hint) => {
    useWorkspaceStore.setState({ currentId: workspace });
    await open(records);
    expect(within(dialog()).queryByRole('list')).toBeNull();
    expect(within(dialog()).getByText(title)).toBeTruthy();
    expect(within(dialog()).getByText(hint)).toBeTruthy();
    fireEvent.click(buttonIn(dialog(), '新建'));
    expect(screen.getByTestId('editor').textContent).toBe('新建');
  });

  it('closes on Escape only when nothing is open over it', async () => {
    const onClose = await open();

    fireEvent.click(buttonIn(itemOf('近的'), '编辑'));
    expect(screen.getByTestId('editor').textContent).toBe('编辑 soon');
    escape();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(buttonIn(itemOf('远的'), '分享'));
    expect(screen.getByTestId('share').textContent).toBe('分享 late');
    escape();
    expect(onClose).not.toHaveBeenCalled();

    cleanup();
    const second = await open();
    fireEvent.click(buttonIn(itemOf('远的'), '删除'));
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    escape();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(second).not.toHaveBeenCalled();
    escape();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('deletes after the same confirmation as the page', async () => {
    await open();
    fireEvent.click(buttonIn(itemOf('近的'), '删除'));
    const confirm = screen.getByRole('alertdialog');
    expect(within(confirm).getByText('删除倒数日')).toBeTruthy();
    expect(within(confirm).getByText('确定删除倒数日「近的」吗？')).toBeTruthy();
    fireEvent.click(buttonIn(confirm, '删除'));
    await settle();
    expect(titles()).toEqual(['远的', '春节']);
    expect((await t.repo.getRecord('anniversary', 'soon'))?.deleted_at).toBe(5_000);
  });
});
