// @vitest-environment jsdom
// The search as the user meets it in the header's dialog: when requests go out, which answer
// is shown, what the status line says, the sections and their rows, and how the dialog closes.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { SearchDialog } from './SearchDialog';
import {
  fakeSearchService,
  searchData,
  taskRecord,
  type FakeSearchService,
} from './testSearchService';

let service: FakeSearchService;
let width: FakeWindowWidth;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  service = fakeSearchService();
  width = fakeWindowWidth(1400);
});

afterEach(() => {
  cleanup();
  service.restore();
  width.restore();
  vi.useRealTimers();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Lets every answer given so far reach the screen. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}

function open(onClose: () => void = () => undefined) {
  render(<SearchDialog onClose={onClose} />);
  return screen.getByPlaceholderText('输入关键词搜索…');
}

const type = (input: HTMLElement, value: string) => fireEvent.change(input, { target: { value } });

/** Types `query`, waits out the pause and answers its request with `data`. */
async function searchFor(input: HTMLElement, query: string, data: unknown) {
  type(input, query);
  await advance(300);
  const request = service.requests.at(-1)!;
  expect(request.q).toBe(query.trim());
  service.answerWith(request, data);
  await settle();
}

const section = (title: string) => screen.getByRole('region', { name: title });

describe('when requests go out', () => {
  it('sends one request for five quick keystrokes, 300 ms after the last', async () => {
    const input = open();
    for (const text of ['复', '复习', '复习·', '复习·数', '复习·数学']) {
      type(input, text);
      await advance(120);
    }
    expect(service.requests).toHaveLength(0);
    await advance(179);
    expect(service.requests).toHaveLength(0);
    await advance(1);
    expect(service.requests.map((r) => r.url)).toEqual([
      `/search?q=${encodeURIComponent('复习·数学')}&limit=50`,
    ]);
    expect(screen.getByText('搜索中…')).toBeTruthy();
  });

  it('sends the query trimmed', async () => {
    const input = open();
    type(input, '  周报 ');
    await advance(300);
    expect(service.requests.map((r) => r.q)).toEqual(['周报']);
  });

  it('shows the empty card at once when the field is cleared, and sends nothing', async () => {
    const input = open();
    await searchFor(input, '买菜', searchData([taskRecord('买菜')]));
    expect(screen.getByText('买菜')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '清除' }));
    expect(screen.getByText('输入关键词开始搜索')).toBeTruthy();
    expect(screen.getByText('支持任务内容、提醒与倒数日标题')).toBeTruthy();
    expect(screen.queryByRole('region', { name: '任务' })).toBeNull();
    expect(screen.queryByText(/找到/)).toBeNull();
    expect(screen.queryByRole('button', { name: '清除' })).toBeNull();
    expect((input as HTMLInputElement).value).toBe('');
    await advance(1000);
    expect(service.requests).toHaveLength(1);
  });

  it.each([
    ['cleared during the pause', ''],
    ['reduced to blanks during the pause', '   '],
  ])('sends nothing for a query %s', async (_, blank) => {
    const input = open();
    type(input, '会议');
    await advance(200);
    type(input, blank);
    await advance(1000);
    expect(service.requests).toHaveLength(0);
    expect(screen.getByText('输入关键词开始搜索')).toBeTruthy();
  });

  it('sends nothing once the dialog is closed during the pause', async () => {
    const input = open();
    type(input, '会议');
    cleanup();
    await advance(1000);
    expect(service.requests).toHaveLength(0);
  });
});

describe('which answer is shown', () => {
  it.each([
    ['the older answer arrives last', [1, 0]],
    ['the older answer arrives first', [0, 1]],
  ])('an answer to an older query never replaces the newer result (%s)', async (_, order) => {
    const input = open();
    type(input, '旧');
    await advance(300);
    type(input, '新');
    await advance(300);
    expect(service.requests.map((r) => r.q)).toEqual(['旧', '新']);

    const data = [searchData([taskRecord('旧的任务')]), searchData([taskRecord('新的任务')])];
    for (const i of order) {
      service.answerWith(service.requests[i]!, data[i]);
      await settle();
    }
    expect(screen.getByText('新的任务')).toBeTruthy();
    expect(screen.queryByText('旧的任务')).toBeNull();
    expect(screen.getByText('找到 1 条结果')).toBeTruthy();
    expect(screen.queryByText('搜索中…')).toBeNull();
  });

  it('keeps loading while only an older query has been answered', async () => {
    const input = open();
    type(input, '旧');
    await advance(300);
    type(input, '新');
    await advance(300);
    service.answerWith(service.requests[0]!, searchData([taskRecord('旧的任务')]));
    await settle();
    expect(screen.getByText('搜索中…')).toBeTruthy();
    expect(screen.queryByText('旧的任务')).toBeNull();
  });

  it('keeps the previous result on screen while the next search runs', async () => {
    const input = open();
    await searchFor(input, '买', searchData([taskRecord('买菜')]));
    type(input, '买书');
    await advance(300);
    expect(screen.getByText('搜索中…')).toBeTruthy();
    expect(screen.getByText('买菜')).toBeTruthy();
  });
});

describe('failures', () => {
  it.each([
    [
      'the service message',
      (r: FakeSearchService['requests'][number]) => r.answer(503, { message: '搜索服务维护中' }),
      '搜索服务维护中',
    ],
    ['no connection', (r: FakeSearchService['requests'][number]) => r.fail(), '无法连接服务器'],
    [
      'a plain-text failure',
      (r: FakeSearchService['requests'][number]) => r.answer(500, 'Internal Server Error'),
      '请求失败，请重试',
    ],
    [
      'a success without the three lists',
      (r: FakeSearchService['requests'][number]) => r.answer(200, { data: { tasks: [] } }),
      '请求失败，请重试',
    ],
  ])('shows %s and keeps the last result', async (_, respond, text) => {
    const input = open();
    await searchFor(input, '买', searchData([taskRecord('买菜')]));
    type(input, '买书');
    await advance(300);
    respond(service.requests[1]!);
    await settle();

    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.queryByText('搜索中…')).toBeNull();
    expect(screen.queryByText(/找到/)).toBeNull();
    expect(within(section('任务')).getByText('买菜')).toBeTruthy();
    // Nothing is retried until the query changes.
    await advance(5000);
    expect(service.requests).toHaveLength(2);
  });

  it('clears the error when the next search starts', async () => {
    const input = open();
    type(input, '买');
    await advance(300);
    service.requests[0]!.fail();
    await settle();
    expect(screen.getByRole('alert')).toBeTruthy();
    type(input, '买菜');
    await advance(300);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('搜索中…')).toBeTruthy();
  });
});

describe('results', () => {
  const TRIGGER = Date.UTC(2026, 2, 5, 4, 30);

  it('shows the three sections in order with their counts and empty texts', async () => {
    const input = open();
    await searchFor(
      input,
      '考试',
      searchData(
        [],
        [{ id: 'r1', content: '考试报名', trigger_at: TRIGGER }],
        [
          { id: 'a1', title: '英语考试', target_date: '2026-06-13' },
          { id: 'a2', title: '数学考试', target_date: '2026-06-14' },
        ],
      ),
    );
    expect(screen.getByRole('status').textContent).toBe('找到 3 条结果');
    const names = screen
      .getAllByRole('region')
      .map((s) => document.getElementById(s.getAttribute('aria-labelledby')!)!.textContent);
    expect(names).toEqual(['任务', '提醒', '倒数日']);

    expect(within(section('任务')).getByText('没有匹配的任务')).toBeTruthy();
    expect(section('任务').querySelector('.search-section__count')).toBeNull();

    const reminders = section('提醒');
    expect(reminders.querySelector('.search-section__count')!.textContent).toBe('1');
    expect(within(reminders).getByText('考试报名')).toBeTruthy();
    expect(within(reminders).getByText(new Date(TRIGGER).toLocaleString('zh-CN'))).toBeTruthy();
    expect(within(reminders).queryByText('没有匹配的提醒')).toBeNull();

    const countdowns = section('倒数日');
    expect(countdowns.querySelector('.search-section__count')!.textContent).toBe('2');
    const rows = within(countdowns).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      '英语考试2026-06-13',
      '数学考试2026-06-14',
    ]);
  });

  it('shows every empty text when nothing matches', async () => {
    const input = open();
    await searchFor(input, '无此内容', searchData());
    expect(screen.getByText('找到 0 条结果')).toBeTruthy();
    for (const text of ['没有匹配的任务', '没有匹配的提醒', '没有匹配的倒数日']) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(screen.queryByText('输入关键词开始搜索')).toBeNull();
  });

  it.each([
    [{ tags: [] }, '整理房间', '2026-03-05'],
    [{ tags: ['家务', '周末'] }, '整理房间#家务#周末', '2026-03-05'],
    [
      { tags: ['家务', '周末', '清洁', '第四个'], completed: true },
      '整理房间#家务#周末#清洁',
      '2026-03-05 · 已完成',
    ],
  ])(
    'a task row shows its content, up to 3 tags and its date (%o)',
    async (fields, title, detail) => {
      const input = open();
      await searchFor(input, '整理', searchData([taskRecord('整理房间', fields)]));
      const row = within(section('任务')).getByRole('listitem');
      expect(row.querySelector('.search-row__title')!.textContent).toBe(title);
      expect(row.querySelector('.search-row__detail')!.textContent).toBe(detail);
    },
  );

  it('shows records of an unexpected shape as rows with blanks', async () => {
    const input = open();
    await searchFor(
      input,
      '坏',
      searchData(
        [taskRecord('坏任务', { tags: '不是列表', date: 7 }), 'not a record'],
        [{ id: 'r', content: null, trigger_at: 'soon' }],
        [],
      ),
    );
    expect(screen.getByText('找到 2 条结果')).toBeTruthy();
    expect(within(section('任务')).getByRole('listitem').textContent).toBe('坏任务');
    const reminder = within(section('提醒')).getByRole('listitem');
    expect(reminder.textContent).toBe('');
  });
});

describe('the dialog', () => {
  it('is titled 全局搜索 and focuses the empty field with its hint card', () => {
    const input = open();
    expect(screen.getByRole('dialog', { name: '全局搜索' })).toBeTruthy();
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute('maxLength')).toBe('100');
    expect(screen.getByText('输入关键词开始搜索')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '清除' })).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: '关闭' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    [
      'a click outside',
      () => {
        const backdrop = screen.getByRole('dialog').parentElement!;
        fireEvent.mouseDown(backdrop);
        fireEvent.click(backdrop);
      },
    ],
  ])('wide: closes with %s', (_, close) => {
    const onClose = vi.fn();
    open(onClose);
    expect(screen.getByRole('dialog').getAttribute('data-placement')).toBeNull();
    expect(screen.getByRole('dialog').parentElement!.getAttribute('data-placement')).toBe('center');
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the back button', () => fireEvent.click(screen.getByRole('button', { name: '返回' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  ])('narrow: a full-screen page with a top bar, closes with %s', (_, close) => {
    width.resize(800);
    const onClose = vi.fn();
    const input = open(onClose);
    const dialog = screen.getByRole('dialog', { name: '全局搜索' });
    expect(dialog.classList.contains('search-screen')).toBe(true);
    expect(within(dialog).getByRole('heading', { name: '全局搜索' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
    expect(document.activeElement).toBe(input);
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps the query and the result when the window crosses the layout boundary', async () => {
    const input = open();
    await searchFor(input, '买', searchData([taskRecord('买菜')]));
    act(() => width.resize(800));
    expect(screen.getByRole('button', { name: '返回' })).toBeTruthy();
    expect((screen.getByPlaceholderText('输入关键词搜索…') as HTMLInputElement).value).toBe('买');
    expect(screen.getByText('买菜')).toBeTruthy();
    expect(service.requests).toHaveLength(1);
  });
});
