// @vitest-environment jsdom
// The conflict dialog over the real conflict store, sync engine and a fake-indexeddb repository.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SyncKind } from '../store';
import { dialogTestEnvironment } from '../tasks/testDatabase';
import { ConflictDialog, conflictValueText, fieldLabel } from './ConflictDialog';
import { resetConflictsForTests, useConflictStore, type ConflictEntry } from './conflictStore';
import { stopSyncTimers, syncContext } from './syncEngine';
import { conflictOf, sample } from './testConflicts';

const NOW = 1_714_600_000_000;
const db = dialogTestEnvironment();
const defaultNow = syncContext.now;

beforeEach(() => {
  syncContext.now = () => NOW;
  resetConflictsForTests();
});
afterEach(() => {
  stopSyncTimers();
  syncContext.now = defaultNow;
});

const push = (...entries: ConflictEntry[]) =>
  act(() => entries.forEach((e) => useConflictStore.getState().push(e)));
const dialog = () => screen.getByRole('dialog');
const cards = () => within(dialog()).getAllByRole('listitem');
const card = (summary: string) => within(dialog()).getByRole('listitem', { name: summary });
/** The "我的" and "服务器" texts of one field block of a card. */
const sides = (of: HTMLElement, label: string) =>
  Array.from(
    within(of).getByRole('group', { name: label }).querySelectorAll('.conflicts__value'),
    (v) => v.textContent,
  );
const button = (of: HTMLElement, name: string) =>
  within(of).getByRole('button', { name }) as HTMLButtonElement;

/** A task both sides changed: content and priority here, content, priority and tags there. */
const taskConflict = () =>
  conflictOf('task', {
    base: {},
    ours: { content: '买菜和水果', priority: 'high' },
    theirs: { content: '买水果', priority: 'low', tags: ['周末'] },
  });

describe('value display', () => {
  it.each<[string, unknown, string]>([
    ['true', true, '是'],
    ['false', false, '否'],
    ['a text', '买菜', '买菜'],
    ['a number in decimal digits', 1_714_550_400_000, '1714550400000'],
    ['zero', 0, '0'],
    ['a whole number past 1e21', 1e21, '1000000000000000000000'],
    ['a fraction', 2.5, '2.5'],
    ['null', null, '—'],
    ['a missing value', undefined, '—'],
    ['an empty text', '', '—'],
    ['an empty list', [], '—'],
    ['a list of texts', ['家务', '周末'], '家务, 周末'],
    ['a list of numbers', [1, 3], '1, 3'],
    [
      'subtasks, a done one ticked',
      [
        { text: '牛奶', done: true },
        { text: '鸡蛋', done: false },
      ],
      '牛奶 ✓, 鸡蛋',
    ],
    ['a record without a text', { s: 1, m: 25 }, '{"s":1,"m":25}'],
  ])('%s', (_, value, text) => {
    expect(conflictValueText(value)).toBe(text);
  });

  it.each([
    ['content', '内容'],
    ['trigger_at', '提醒时间'],
    ['(删除)', '删除'],
    ['week_pattern', '单双周'],
    ['tags', 'tags'],
    ['postpone_count', 'postpone_count'],
    ['toString', 'toString'],
  ])('field %s is labelled %s', (field, label) => {
    expect(fieldLabel(field)).toBe(label);
  });
});

describe('ConflictDialog', () => {
  it('shows nothing without conflicts, then one card with a block per conflicting field', () => {
    render(<ConflictDialog />);
    expect(screen.queryByRole('dialog')).toBeNull();
    push(taskConflict());

    expect(dialog().getAttribute('aria-labelledby')).toBeTruthy();
    expect(screen.getByRole('heading', { name: '同步冲突（1）' })).toBeTruthy();
    expect(
      within(dialog()).getByText(
        '以下条目在另一设备上也被修改。默认已保留服务器版本，你可以选择用自己的版本覆盖。',
      ),
    ).toBeTruthy();
    expect(
      within(dialog()).getByText(
        '「用我的」会把你的版本重新同步到服务器并覆盖；「保留」则采用服务器版本。',
      ),
    ).toBeTruthy();
    const task = card('买水果');
    expect(cards()).toEqual([task]);
    expect(within(task).getByText('任务')).toBeTruthy();
    expect(
      within(task)
        .getAllByRole('group')
        .map((g) => g.getAttribute('aria-label')),
    ).toEqual(['内容', '优先级']);
    expect(within(task).getAllByText('我的')).toHaveLength(2);
    expect(within(task).getAllByText('服务器')).toHaveLength(2);
    expect(sides(task, '内容')).toEqual(['买菜和水果', '买水果']);
    expect(sides(task, '优先级')).toEqual(['high', 'low']);
  });

  it('cannot be dismissed with Escape or the backdrop', () => {
    render(<ConflictDialog />);
    push(taskConflict());
    fireEvent.keyDown(document, { key: 'Escape' });
    const backdrop = dialog().parentElement!;
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(within(dialog()).queryByRole('button', { name: '关闭' })).toBeNull();
  });

  it('labels every kind, in the order the conflicts came, with "(无标题)" for an empty summary', () => {
    const kinds: [SyncKind, Record<string, unknown>][] = [
      ['task', { content: '' }],
      ['anniversary', { title: '结婚纪念日' }],
      ['reminder', { content: '交房租' }],
      ['note', { title: '读书笔记' }],
      ['class', { name: '高等数学' }],
      ['habit', { name: '跑步' }],
      ['focus', { date: '2024-05-01' }],
    ];
    render(<ConflictDialog />);
    push(
      ...kinds.map(([kind, summary]) =>
        conflictOf(kind, {
          base: {},
          ours: { ...summary, sub_account_id: 'ws-1' },
          theirs: { ...summary, sub_account_id: 'ws-2' },
        }),
      ),
    );
    expect(screen.getByRole('heading', { name: '同步冲突（7）' })).toBeTruthy();
    expect(
      cards().map((c) => [
        c.querySelector('.conflicts__badge')!.textContent,
        c.querySelector('.conflicts__summary')!.textContent,
      ]),
    ).toEqual([
      ['任务', '(无标题)'],
      ['纪念日', '结婚纪念日'],
      ['提醒', '交房租'],
      ['笔记', '读书笔记'],
      ['课程', '高等数学'],
      ['习惯', '跑步'],
      ['专注记录', '2024-05-01'],
    ]);
    expect(sides(cards()[6]!, '子工作空间')).toEqual(['ws-1', 'ws-2']);
  });

  it('shows a delete conflict, tag lists, booleans and empty values as the user reads them', () => {
    render(<ConflictDialog />);
    push(
      conflictOf('reminder', {
        base: {},
        ours: { deleted_at: 1_714_500_003_000 },
        theirs: { content: '交房租和水电' },
      }),
      conflictOf('task', {
        base: null,
        ours: { tags: ['家务', '周末'], completed: true },
        theirs: { tags: [], completed: false, priority: 'medium' },
      }),
    );
    expect(sides(card('交房租和水电'), '删除')).toEqual(['我已删除', '另一设备修改了内容']);
    const task = card('买菜');
    expect(sides(task, 'tags')).toEqual(['家务, 周末', '—']);
    expect(sides(task, '完成')).toEqual(['是', '否']);
    expect(sides(task, '优先级')).toEqual(['—', 'medium']);
  });

  it('replaces the card when a newer conflict on the same record arrives', () => {
    render(<ConflictDialog />);
    push(taskConflict());
    push(conflictOf('task', { base: {}, ours: { time: '09:00' }, theirs: { time: '10:00' } }));
    const [only] = cards();
    expect(cards()).toHaveLength(1);
    expect(
      within(only!)
        .getAllByRole('group')
        .map((g) => g.getAttribute('aria-label')),
    ).toEqual(['时间']);
    expect(screen.getByRole('heading', { name: '同步冲突（1）' })).toBeTruthy();
  });

  it('"用我的" runs with both buttons disabled and leaves a pending row of this device\'s version', async () => {
    const { repo } = db();
    const entry = taskConflict();
    const write = repo.putAndQueue.bind(repo);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    vi.spyOn(repo, 'putAndQueue').mockImplementationOnce(async (...args) => {
      await gate;
      return write(...args);
    });
    render(<ConflictDialog />);
    push(entry);

    fireEvent.click(button(card('买水果'), '用我的'));
    const running = card('买水果');
    expect(button(running, '处理中…').disabled).toBe(true);
    expect(button(running, '保留（服务器版本）').disabled).toBe(true);
    expect(screen.getByRole('heading', { name: '同步冲突（1）' })).toBeTruthy();

    release();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await repo.pendingRows()).toEqual([
      {
        key: entry.id,
        entity: 'task',
        record: sample('task', {
          content: '买菜和水果',
          priority: 'high',
          tags: ['周末'],
          updated_at: NOW,
        }),
        base: null,
      },
    ]);
  });

  it('keeps a card whose version fails to queue at the top, with the failure, and lets the user choose again', async () => {
    const { repo } = db();
    const note = conflictOf('note', {
      base: null,
      ours: { pinned: true },
      theirs: { pinned: false },
    });
    render(<ConflictDialog />);
    push(note, taskConflict());
    vi.spyOn(repo, 'putAndQueue').mockRejectedValueOnce(new Error('disk full'));

    fireEvent.click(button(card('买水果'), '用我的'));
    const failed = card('买水果');
    expect((await within(failed).findByRole('alert')).textContent).toBe(
      '应用失败：请求失败，请重试',
    );
    expect(cards()).toEqual([failed, card('读书笔记')]);
    expect(button(failed, '用我的').disabled).toBe(false);
    expect(button(failed, '保留（服务器版本）').disabled).toBe(false);
    expect(within(card('读书笔记')).queryByRole('alert')).toBeNull();

    fireEvent.click(button(failed, '保留（服务器版本）'));
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(screen.getByRole('heading', { name: '同步冲突（1）' })).toBeTruthy();
    expect(await repo.pendingRows()).toEqual([]);
  });
});
