// @vitest-environment jsdom
// The countdown page over the real store and repository, opened at 10:00 on Wednesday 2025-03-12.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { ConfirmHost, resetConfirmForTests } from '../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import type { Anniversary } from '../store';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { AnniversaryPage } from './AnniversaryPage';
import { anniversaryContext, useAnniversaryStore } from './anniversaryStore';
import {
  anniversaryRecord,
  openTestAnniversaryDatabase,
  type TestAnniversaryDatabase,
} from './testAnniversaries';

// The editor and the share dialog are screens of their own; here only what they are handed counts.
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

// Store order differs from the page's on purpose; 乙 sorts before 甲 by code point but after it
// by pronunciation (jiǎ, yǐ), as a reader of Chinese expects.
const RECORDS = [
  anniversaryRecord({ id: 'yi', title: '乙', target_date: '2025-04-01', category: 'birthday' }),
  anniversaryRecord({
    id: 'jia',
    title: '甲',
    target_date: '2025-04-01',
    rules: ['yearly', 'hundred_day'],
  }),
  anniversaryRecord({ id: 'exam', title: '期末考试', target_date: '2025-03-12', category: 'exam' }),
  anniversaryRecord({ id: 'up', title: '戒烟', target_date: '2025-03-01', rules: ['countup'] }),
];

async function open(records: Anniversary[] = RECORDS, width = 1280) {
  media.resize(width);
  useAnniversaryStore.getState().hydrate(records);
  render(
    <MemoryRouter>
      <AnniversaryPage now={() => NOW} />
      <ConfirmHost />
    </MemoryRouter>,
  );
  await settle();
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await t.written();
  });

const list = () => screen.getByRole('list', { name: '倒数日' });
const items = () => within(list()).getAllByRole('listitem');
const titles = () => items().map((li) => li.querySelector('.countdown-title')!.textContent);
const itemOf = (title: string) => items().find((li) => within(li).queryByText(title) !== null)!;
const buttonIn = (scope: HTMLElement, name: string) =>
  within(scope).getByText(name, { selector: 'button' });

describe('AnniversaryPage', () => {
  it.each([
    ['wide', 1280, '倒数日列表'],
    ['narrow', 390, '倒数日'],
  ])('orders by hit date, then title, in the %s layout', async (_, width, heading) => {
    await open(RECORDS, width);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(heading);
    expect(screen.getByText('记录每一个值得期待的日子。')).toBeTruthy();
    expect(titles()).toEqual(['戒烟', '期末考试', '甲', '乙']);
  });

  it('shows the day counts on the narrow cards', async () => {
    await open(RECORDS, 390);
    const today = itemOf('期末考试');
    expect(within(today).getByText('就是今天')).toBeTruthy();
    expect(within(today).getByText('🎉')).toBeTruthy();
    expect(today.querySelector('.countdown-days__number')).toBeNull();

    const ahead = itemOf('乙').querySelector('.countdown-days')!;
    expect(ahead.textContent).toBe('20天后');
    expect((ahead.firstChild as HTMLElement).style.color).toBe('rgb(244, 63, 94)');

    const countup = itemOf('戒烟').querySelector('.countdown-days')!;
    expect(countup.textContent).toBe('12天');
    expect((countup.firstChild as HTMLElement).style.color).toBe('rgb(51, 65, 85)');

    expect(
      within(itemOf('甲'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual([' 分享', ' 编辑', ' 删除']);
  });

  it('puts a countdown day whose date names no day last, without a count', async () => {
    await open(
      [
        anniversaryRecord({ id: 'bad', title: '坏日期', target_date: '2025-02-30' }),
        anniversaryRecord({ id: 'ok', title: '好日期', target_date: '2026-01-01' }),
      ],
      390,
    );
    expect(titles()).toEqual(['好日期', '坏日期']);
    const bad = itemOf('坏日期');
    expect(bad.querySelector('.countdown-days')!.textContent).toBe('日期无效');
    expect(bad.querySelector('.countdown-meta')!.textContent).toBe(
      '默认 · 公历 · 2025-02-30 · 整年',
    );
    expect(buttonIn(bad, '编辑')).toBeTruthy();
  });

  it('shows no day number in the wide rows', async () => {
    await open();
    expect(screen.queryByText('就是今天')).toBeNull();
    expect(list().querySelector('.countdown-days')).toBeNull();
    expect(
      screen
        .getAllByRole('button')
        .slice(0, 3)
        .map((b) => b.textContent),
    ).toEqual([' 导入生日', ' 新建', ' 返回日历']);
  });

  it.each([
    [
      'solar',
      anniversaryRecord({
        id: 's',
        title: 'S',
        target_date: '2025-04-01',
        category: 'birthday',
        rules: ['yearly', 'hundred_day'],
      }),
      '生日 · 公历 · 2025-04-01 · 农三月初四 · 整年 / 百天',
      'rgb(244, 63, 94)',
    ],
    [
      'lunar',
      anniversaryRecord({
        id: 'l',
        title: 'L',
        target_date: '2025-01-29',
        calendar: 'lunar',
        category: 'holiday',
      }),
      '节日 · 农历 · 农历正月初一 · 2025-01-29 · 整年',
      'rgb(16, 185, 129)',
    ],
    [
      'count-up in an unknown category',
      anniversaryRecord({
        id: 'c',
        title: 'C',
        target_date: '2024-12-01',
        category: 'party' as 'default',
        rules: ['countup'],
      }),
      '默认 · 公历 · 2024-12-01 · 农冬月初一 · 第 N 天',
      'rgb(100, 116, 139)',
    ],
  ])('writes the meta line of a %s countdown day', async (_, record, line, color) => {
    await open([record]);
    const meta = list().querySelector('.countdown-meta') as HTMLElement;
    expect(meta.textContent).toBe(line);
    expect((meta.firstChild as HTMLElement).style.color).toBe(color);
  });

  it.each([
    ['all', [], '还没有倒数日', '记录生日、纪念日、考试等重要日子，自动倒数。'],
    [
      'w1',
      [anniversaryRecord({ id: 'elsewhere', sub_account_id: 'w2' })],
      '该工作空间下没有倒数日',
      '切换到其他工作空间，或在这里新建一个。',
    ],
  ])(
    'shows the empty state of workspace %s, with a button for a new one',
    async (workspace, records, title, hint) => {
      useWorkspaceStore.setState({ currentId: workspace });
      await open(records);
      expect(screen.queryByRole('list', { name: '倒数日' })).toBeNull();
      expect(screen.getByText(title)).toBeTruthy();
      expect(screen.getByText(hint)).toBeTruthy();
      fireEvent.click(screen.getByText('新建倒数日', { selector: 'button' }));
      expect(screen.getByTestId('editor').textContent).toBe('新建');
    },
  );

  it('opens the editor and the share dialog with the countdown day of the row', async () => {
    await open();
    fireEvent.click(screen.getByText('新建', { selector: 'button' }));
    expect(screen.getByTestId('editor').textContent).toBe('新建');
    fireEvent.click(buttonIn(itemOf('甲'), '编辑'));
    expect(screen.getByTestId('editor').textContent).toBe('编辑 jia');
    fireEvent.click(buttonIn(itemOf('乙'), '分享'));
    expect(screen.queryByTestId('editor')).toBeNull();
    expect(screen.getByTestId('share').textContent).toBe('分享 yi');
  });

  it('asks before deleting and removes only when confirmed', async () => {
    await open();
    fireEvent.click(buttonIn(itemOf('甲'), '删除'));
    let dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByText('删除倒数日')).toBeTruthy();
    expect(within(dialog).getByText('确定删除倒数日「甲」吗？')).toBeTruthy();
    fireEvent.click(buttonIn(dialog, '取消'));
    await settle();
    expect(titles()).toContain('甲');

    fireEvent.click(buttonIn(itemOf('甲'), '删除'));
    dialog = screen.getByRole('alertdialog');
    const confirm = buttonIn(dialog, '删除');
    expect(confirm.className).toContain('ui-button--danger');
    fireEvent.click(confirm);
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(titles()).toEqual(['戒烟', '期末考试', '乙']);
    expect((await t.repo.getRecord('anniversary', 'jia'))?.deleted_at).toBe(5_000);
  });

  it('closes the confirmation without a word when the delete fails', async () => {
    await open();
    anniversaryContext.enqueue = () => Promise.reject(new Error('写入失败'));
    fireEvent.click(buttonIn(itemOf('乙'), '删除'));
    fireEvent.click(buttonIn(screen.getByRole('alertdialog'), '删除'));
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByText('写入失败')).toBeNull();
    expect(titles()).toEqual(['戒烟', '期末考试', '甲']);
  });

  it('keeps the day it was opened on while the list changes', async () => {
    let now = NOW;
    media.resize(390);
    useAnniversaryStore.getState().hydrate(RECORDS);
    render(
      <MemoryRouter>
        <AnniversaryPage now={() => now} />
      </MemoryRouter>,
    );
    await settle();
    now = localDate(2025, 3, 13, 10).getTime();
    await act(() =>
      useAnniversaryStore
        .getState()
        .create({ title: '丙', target_date: '2025-03-20', rules: ['yearly'] }),
    );
    await settle();
    expect(titles()).toEqual(['戒烟', '期末考试', '丙', '甲', '乙']);
    expect(within(itemOf('期末考试')).getByText('就是今天')).toBeTruthy();
    expect(itemOf('丙').querySelector('.countdown-days')!.textContent).toBe('8天后');
  });

  it('opens the birthday import', async () => {
    await open();
    fireEvent.click(screen.getByText('导入生日', { selector: 'button' }));
    expect(screen.getByRole('dialog', { name: '导入通讯录生日' })).toBeTruthy();
  });
});
