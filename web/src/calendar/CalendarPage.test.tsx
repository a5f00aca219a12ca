// @vitest-environment jsdom
// The calendar page's choice of view, its navigation and what it loads for the displayed period.
import { act, cleanup, fireEvent, render as renderUi, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { addDays, toDateKey } from '../core';
import { initCoreForTests } from '../core/testCases';
import { loadLazyParts } from '../shell/lazy';
import {
  memorySettingsStorage,
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { useUiPanels } from '../shell/uiPanels';
import { hydrateFirst, useSyncStore } from '../sync/syncEngine';
import { useTaskStore } from '../tasks/taskStore';
import { CalendarPage, effectiveView } from './CalendarPage';

/** The page inside a router: its header entries navigate. */
const render = (ui: ReactElement) => renderUi(ui, { wrapper: MemoryRouter });

let width: FakeWindowWidth;
let fetched: string[];

beforeAll(initCoreForTests);
beforeEach(() => {
  width = fakeWindowWidth(1280);
  resetDisplaySettingsForTests(memorySettingsStorage());
  useUiPanels.setState({ calView: 'month', cmdTaskDate: null });
  useSyncStore.setState({ lastSyncAt: 1 });
  useTaskStore.getState().reset();
  fetched = [];
  useTaskStore.setState({
    fetchMonth: async (day) => {
      fetched.push(String(day));
    },
  });
});
afterEach(() => {
  cleanup();
  width.restore();
});

const today = () => toDateKey(new Date());

/** Lets the parts the page loads on first use (views, dialogs) arrive and be drawn. */
const partsLoaded = () => act(() => loadLazyParts());
const pickerText = () => screen.getByTitle('选择月份').textContent;

describe('effectiveView', () => {
  it.each([
    ['week', true, false, 0, 'week'],
    ['year', true, false, 0, 'year'],
    ['quadrant', true, false, 0, 'quadrant'],
    ['quadrant', true, true, 0, 'month'],
    ['week', false, false, 0, 'month'],
    ['week', true, true, 0, 'month'],
    ['year', true, false, 2, 'month'],
  ] as const)('%s, wide %s, pinned %s, weeks %i → %s', (view, wide, pinned, weeks, want) => {
    expect(effectiveView(view, wide, pinned, weeks)).toBe(want);
  });
});

describe('CalendarPage', () => {
  it('steps the week view a week at a time and loads the months of each Monday and Sunday', async () => {
    useUiPanels.setState({ calView: 'week' });
    render(<CalendarPage pinned={false} />);
    await partsLoaded();
    const columns = () =>
      [...document.querySelectorAll('.cal-week [data-date]')].map((c) =>
        c.getAttribute('data-date'),
      );
    const first = columns()[0]!;
    expect(columns()).toContain(today());
    fireEvent.click(screen.getByRole('button', { name: '下一周' }));
    expect(columns()[0]).toBe(addDays(first, 7));
    fireEvent.click(screen.getByRole('button', { name: '下一周' }));
    expect(columns()[0]).toBe(addDays(first, 14));
    // Every week shown asked for the month of its Monday and of its Sunday.
    for (const monday of [first, addDays(first, 7)!, addDays(first, 14)!]) {
      expect(fetched).toContain(monday);
      expect(fetched).toContain(addDays(monday, 6));
    }
  });

  it('moves the month view a month at a time; "今天" comes back', async () => {
    render(<CalendarPage pinned={false} />);
    await partsLoaded();
    const now = pickerText();
    fireEvent.click(screen.getByRole('button', { name: '下月' }));
    expect(pickerText()).not.toBe(now);
    expect(fetched.at(-1)!.slice(0, 7)).not.toBe(today().slice(0, 7));
    fireEvent.click(screen.getByRole('button', { name: '今天' }));
    expect(pickerText()).toBe(now);
  });

  it('compact mode shows the fixed title of today and no navigation', () => {
    useDisplaySettings.getState().updateDisplaySettings({ weeks: 2 });
    render(<CalendarPage pinned={false} />);
    const title = screen.getByTitle('紧凑周视图始终显示当前周（在设置-显示行数中调整）');
    const [y, m] = today().split('-');
    expect(title.textContent).toBe(`${Number(y)} 年 ${Number(m)} 月`);
    expect(screen.queryByTitle('选择月份')).toBeNull();
    expect(screen.queryByRole('button', { name: '下月' })).toBeNull();
  });

  it('shows the placeholder grid until the first synchronisation, except when pinned', () => {
    useSyncStore.setState({ lastSyncAt: 0 });
    const view = render(<CalendarPage pinned={false} />);
    expect(screen.getByLabelText('正在同步')).toBeTruthy();
    act(() => useSyncStore.setState({ lastSyncAt: 5 }));
    expect(screen.queryByLabelText('正在同步')).toBeNull();
    expect(screen.getByRole('grid', { name: '月视图' })).toBeTruthy();
    view.unmount();
    useSyncStore.setState({ lastSyncAt: 0 });
    render(<CalendarPage pinned />);
    expect(screen.getByRole('grid', { name: '月视图' })).toBeTruthy();
  });

  it('the narrow layout has no view switch; the day panel leads to the month grid', () => {
    useUiPanels.setState({ calView: 'year' });
    width.resize(800);
    render(<CalendarPage pinned={false} />);
    expect(screen.queryByRole('group', { name: '视图' })).toBeNull();
    expect(screen.queryByRole('grid', { name: '月视图' })).toBeNull();
    const [, month, day] = today().split('-').map(Number);
    expect(screen.getByRole('button', { name: `${month}月${day}日` })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '月历' }));
    expect(screen.getByRole('grid', { name: '月视图' })).toBeTruthy();
  });

  it('narrow: "添加任务" opens the selected day; "今天" selects today again', async () => {
    width.resize(400);
    render(<CalendarPage pinned={false} />);
    const nextWeek = addDays(today(), 7)!;
    fireEvent.click(screen.getByRole('button', { name: '下一周' }));
    fireEvent.click(screen.getByRole('button', { name: '添加任务' }));
    expect(await screen.findByRole('dialog', { name: `${nextWeek} 的任务` })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '今天' }));
    fireEvent.click(screen.getByRole('button', { name: '添加任务' }));
    expect(await screen.findByRole('dialog', { name: `${today()} 的任务` })).toBeTruthy();
  });

  it('a view still loading shows the grey grid under the header, then the view', async () => {
    useUiPanels.setState({ calView: 'quadrant' });
    render(<CalendarPage pinned={false} />);
    expect(screen.getByRole('group', { name: '视图' })).toBeTruthy();
    const quadrants = () => screen.queryByRole('region', { name: '四象限' });
    if (!quadrants()) expect(screen.getByLabelText('正在同步')).toBeTruthy();
    await partsLoaded();
    expect(quadrants()).toBeTruthy();
    expect(screen.queryByLabelText('正在同步')).toBeNull();
  });

  describe('the mount-time read of the shown month', () => {
    const start = hydrateFirst.range;
    afterEach(() => {
      hydrateFirst.range = start;
    });
    it.each([
      { name: 'hydrate reads the whole month first', first: ['01', '31'], read: false },
      { name: 'hydrate reads part of it', first: ['08', '31'], read: true },
      { name: 'hydrate reads no first dates', first: null, read: true },
    ] as const)('$name', ({ first, read }) => {
      const month = today().slice(0, 7);
      hydrateFirst.range = () => first && [`${month}-${first[0]}`, `${month}-${first[1]}`];
      render(<CalendarPage pinned={false} />);
      expect(fetched.some((day) => day.startsWith(month))).toBe(read);
      // Moving away and back reads the month again, as any later navigation does.
      fireEvent.click(screen.getByRole('button', { name: '下月' }));
      fireEvent.click(screen.getByRole('button', { name: '上月' }));
      expect(fetched.filter((day) => day.startsWith(month)).length).toBe(read ? 2 : 1);
    });
  });

  it('a pinned narrow window shows the month grid only', () => {
    width.resize(400);
    render(<CalendarPage pinned />);
    expect(screen.getByRole('grid', { name: '月视图' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '月历' })).toBeNull();
    expect(screen.queryByRole('button', { name: '添加任务' })).toBeNull();
  });

  it('consumes a request to open a day', () => {
    useUiPanels.setState({ cmdTaskDate: '2026-05-01' });
    render(<CalendarPage pinned={false} />);
    expect(useUiPanels.getState().cmdTaskDate).toBeNull();
  });
});
