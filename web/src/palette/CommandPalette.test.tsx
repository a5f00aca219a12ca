// @vitest-environment jsdom
// The palette as the user meets it: the shortcut by layout, the rows a query offers (commands by
// label and keywords, the build's own targets and module switches, the search hits), the keyboard
// selection and what running a row does.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { parseSearchResult, type SearchResult } from '../search/searchState';
import { searchData, taskRecord } from '../search/testSearchService';
import { FeaturesProvider, type Feature } from '../shell/feature';
import {
  memorySettingsStorage,
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { useUiPanels } from '../shell/uiPanels';
import { CommandPalette, CommandPaletteHost } from './CommandPalette';
import { listenForPaletteKey } from './shortcut';

const page = () => <div />;

/** A build with the calendar, the countdown page, notes, habits and (when asked) statistics. */
function build({ stats = false }: { stats?: boolean } = {}): Feature[] {
  return [
    { id: 'calendar', routes: [{ path: '/', element: page }] },
    {
      id: 'countdowns',
      routes: [{ path: '/anniversaries', element: page }],
      panels: [{ id: 'new', isOpen: (p) => p.cmdNewAnn, close: () => {}, render: page }],
    },
    { id: 'notes', routes: [{ path: '/notes', enabled: (s) => s.showNotes, element: page }] },
    {
      id: 'habits',
      panels: [
        {
          id: 'habits',
          enabled: (s) => s.showHabits,
          isOpen: (p) => p.habitOpen,
          close: () => {},
          render: page,
        },
      ],
    },
    // A panel that is always mounted answers no flag of its own.
    { id: 'search', panels: [{ id: 's', isOpen: () => true, close: () => {}, render: page }] },
    ...(stats ? [{ id: 'stats', routes: [{ path: '/stats', element: page }] }] : []),
  ];
}

let width: FakeWindowWidth;

/** The path the router shows, for the tests to read. */
function Where() {
  return <output aria-label="path">{useLocation().pathname}</output>;
}

const path = () => screen.getByRole('status', { name: 'path' }).textContent;

interface Search {
  queries: string[];
  answer: (result: SearchResult) => Promise<void>;
}

function renderPalette(features: Feature[] = build(), onClose = vi.fn()) {
  const pending: ((r: SearchResult) => void)[] = [];
  const queries: string[] = [];
  render(
    <MemoryRouter initialEntries={['/somewhere']}>
      <FeaturesProvider value={features}>
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
        <CommandPalette
          onClose={onClose}
          search={(q) => {
            queries.push(q);
            return new Promise((resolve) => pending.push(resolve));
          }}
        />
      </FeaturesProvider>
    </MemoryRouter>,
  );
  const search: Search = {
    queries,
    answer: async (result) => {
      pending.shift()!(result);
      await act(async () => {
        for (let i = 0; i < 10; i++) await Promise.resolve();
      });
    },
  };
  return { input: screen.getByRole('combobox'), onClose, search };
}

const labels = () => screen.queryAllByRole('option').map((o) => o.firstChild!.textContent);
const sections = () => screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'));
const selected = () =>
  screen.getAllByRole('option').find((o) => o.getAttribute('aria-selected') === 'true')!.firstChild!
    .textContent;
const type = (input: HTMLElement, value: string) => fireEvent.change(input, { target: { value } });
const key = (input: HTMLElement, k: string) => fireEvent.keyDown(input, { key: k });

async function waitSearch() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(300);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  width = fakeWindowWidth(1400);
  resetDisplaySettingsForTests(memorySettingsStorage());
  useUiPanels.setState({ calView: 'month', cmdTaskDate: null, cmdNewAnn: false, habitOpen: false });
});

afterEach(() => {
  cleanup();
  width.restore();
  vi.useRealTimers();
});

describe('the shortcut', () => {
  const press = (init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
    window.dispatchEvent(event);
    return event;
  };

  it.each([
    { w: 1400, init: { key: 'k', ctrlKey: true }, toggles: true },
    { w: 1400, init: { key: 'K', metaKey: true, shiftKey: true }, toggles: true },
    { w: 1400, init: { key: 'k' }, toggles: false },
    { w: 1400, init: { key: 'j', ctrlKey: true }, toggles: false },
    { w: 1023, init: { key: 'k', ctrlKey: true }, toggles: false },
    { w: 1024, init: { key: 'k', ctrlKey: true }, toggles: true },
  ])('$init at $w px: toggles $toggles', ({ w, init, toggles }) => {
    width.resize(w);
    let open = false;
    const stop = listenForPaletteKey({
      isOpen: () => open,
      open: () => (open = true),
      close: () => (open = false),
    });
    const first = press(init);
    expect(open).toBe(toggles);
    // A narrow window leaves the key to the page.
    expect(first.defaultPrevented).toBe(toggles);
    press(init);
    expect(open).toBe(false);
    stop();
    press(init);
    expect(open).toBe(false);
  });

  it('shows no palette in a narrow window, and shows it again when the window widens', () => {
    width.resize(800);
    render(
      <MemoryRouter>
        <FeaturesProvider value={build()}>
          <CommandPaletteHost onClose={() => {}} />
        </FeaturesProvider>
      </MemoryRouter>,
    );
    expect(screen.queryByRole('combobox')).toBeNull();
    act(() => width.resize(1280));
    expect(screen.getByPlaceholderText('输入命令或关键词…（新建 / 跳转 / 搜索）')).toBeTruthy();
  });
});

describe('the rows', () => {
  it('lists every command of the build grouped by section, without searching', async () => {
    const { search } = renderPalette(build({ stats: true }));
    expect(sections()).toEqual(['操作', '跳转']);
    expect(labels()).toEqual([
      '新建任务（今天）',
      '新建倒数日',
      '切换周视图 / 月视图',
      '切换年视图',
      '切换四象限视图',
      '跳转到日历',
      '跳转到倒数日',
      '跳转到统计',
    ]);
    await waitSearch();
    expect(search.queries).toEqual([]);
  });

  it('offers a row only while its target exists and its module is on', () => {
    useDisplaySettings.getState().updateDisplaySettings({ showNotes: true, showHabits: true });
    renderPalette(build());
    const shown = labels();
    expect(shown).toContain('跳转到笔记');
    expect(shown).toContain('打开习惯打卡');
    // No statistics page, no assistant, no timetable page in this build.
    expect(shown).not.toContain('跳转到统计');
    expect(shown).not.toContain('AI 助手');
    expect(shown).not.toContain('跳转到课程表');
  });

  it.each([
    { query: '笔记', notes: true, rows: ['跳转到笔记'] },
    { query: '笔记', notes: false, rows: [] },
    { query: '  WEEK ', notes: false, rows: ['切换周视图 / 月视图'] },
    { query: 'week', notes: false, rows: ['切换周视图 / 月视图'] },
    { query: 'Today', notes: false, rows: ['新建任务（今天）'] },
    { query: '切换', notes: false, rows: ['切换周视图 / 月视图', '切换年视图', '切换四象限视图'] },
  ])('"$query" with notes $notes: $rows', ({ query, notes, rows }) => {
    useDisplaySettings.getState().updateDisplaySettings({ showNotes: notes });
    const { input } = renderPalette();
    type(input, query);
    expect(labels()).toEqual(rows);
  });

  it('shows only the search results when no command matches, with the hit notes', async () => {
    const { input, search } = renderPalette();
    type(input, '  复习 ');
    await waitSearch();
    expect(search.queries).toEqual(['复习']);
    expect(screen.getByText('搜索中')).toBeTruthy();
    expect(screen.queryByText(/没有匹配/)).toBeNull();
    const tasks = ['一', '二', '三', '四', '五'].map((n, i) =>
      taskRecord(`复习${n}`, { date: `2026-03-0${i + 1}`, completed: i === 1 }),
    );
    const ann = { id: 'a1', user_id: 'u', title: '复习考试', target_date: '2026-06-07', rules: [] };
    const rem = { id: 'r1', user_id: 'u', content: '复习提醒', trigger_at: 1 };
    await search.answer(parseSearchResult(searchData(tasks, [rem], [ann])));
    expect(sections()).toEqual(['搜索结果']);
    expect(screen.queryByText('搜索中')).toBeNull();
    const rows = screen.getAllByRole('option').map((o) => o.textContent);
    expect(rows).toEqual([
      '复习一2026-03-01',
      '复习二2026-03-02 · 已完成',
      '复习三2026-03-03',
      '复习四2026-03-04',
      '复习考试2026-06-07',
      '复习提醒提醒',
    ]);
  });

  it('says what matched nothing, with the query as typed but trimmed', async () => {
    const { input, search } = renderPalette();
    type(input, ' Zzz ');
    await waitSearch();
    await search.answer(parseSearchResult(searchData()));
    expect(screen.getByText('没有匹配「Zzz」的命令或结果')).toBeTruthy();
    expect(screen.queryByRole('group')).toBeNull();
  });
});

describe('selection', () => {
  it('moves with the arrows as shown, stops at both ends, and starts over on input', async () => {
    const { input, search } = renderPalette();
    type(input, '视图');
    expect(selected()).toBe('切换周视图 / 月视图');
    key(input, 'ArrowUp');
    expect(selected()).toBe('切换周视图 / 月视图');
    await waitSearch();
    await search.answer(parseSearchResult(searchData([taskRecord('视图设计')])));
    for (let i = 0; i < 5; i++) key(input, 'ArrowDown');
    // Commands first, then the hit; no wrapping round.
    expect(selected()).toBe('视图设计');
    key(input, 'ArrowUp');
    expect(selected()).toBe('切换四象限视图');
    type(input, '视');
    expect(selected()).toBe('切换周视图 / 月视图');
    fireEvent.mouseEnter(screen.getByText('切换年视图'));
    expect(selected()).toBe('切换年视图');
  });

  it.each([
    { from: 'month', to: 'week' },
    { from: 'week', to: 'month' },
    { from: 'year', to: 'week' },
  ])('Enter on the week toggle from $from gives $to, on "/", and closes', ({ from, to }) => {
    useUiPanels.setState({ calView: from as 'month' });
    const { input, onClose } = renderPalette();
    type(input, 'week');
    key(input, 'Enter');
    expect(useUiPanels.getState().calView).toBe(to);
    expect(path()).toBe('/');
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('opens the day of a task hit, and a countdown hit on the countdown page', async () => {
    const { input, search, onClose } = renderPalette();
    type(input, 'zz');
    await waitSearch();
    const ann = { id: 'a1', user_id: 'u', title: 'zz 纪念', target_date: '2026-06-07', rules: [] };
    await search.answer(
      parseSearchResult(searchData([taskRecord('zz 任务', { date: '2026-04-09' })], [], [ann])),
    );
    key(input, 'Enter');
    expect(path()).toBe('/');
    expect(useUiPanels.getState().cmdTaskDate).toBe('2026-04-09');
    fireEvent.click(within(screen.getByRole('listbox')).getByText('zz 纪念'));
    expect(path()).toBe('/anniversaries');
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('closes on Escape without running anything', () => {
    const { input, onClose } = renderPalette();
    key(input, 'Escape');
    expect(onClose).toHaveBeenCalledOnce();
    expect(path()).toBe('/somewhere');
  });
});
