// @vitest-environment jsdom
// The day panel over the real task store: the week strip, the agenda of the selected day, the
// swipe gestures on task rows and pull to refresh, all driven by touch events.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { anniversaryRecord } from '../countdowns/testAnniversaries';
import { useHabitStore } from '../modules/habits/habitStore';
import { habitRecord } from '../modules/habits/testHabits';
import {
  memorySettingsStorage,
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings';
import type { Task } from '../store';
import { stopSyncTimers, useSyncStore } from '../sync/syncEngine';
import { useTaskStore } from '../tasks/taskStore';
import { openTestTaskDatabase, type TestTaskDatabase } from '../tasks/testDatabase';
import { taskRecord } from '../tasks/testTasks';
import { workspace } from '../workspaces/testWorkspaces';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { DayPanel } from './DayPanel';
import { EMPTY_HINT, EMPTY_TITLE } from './DayAgenda';

const MONDAY = '2025-03-10';

let db: TestTaskDatabase;
let fetched: string[];
let vibrations: number[];
let opened: string[];

beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTaskDatabase();
  fetched = [];
  // The tasks the test gives the store stay; loading a month only records the request.
  useTaskStore.setState({
    fetchMonth: async (day) => {
      fetched.push(String(day));
    },
  });
  resetDisplaySettingsForTests(memorySettingsStorage());
  useSyncStore.setState({ lastSyncAt: 1 });
  useWorkspaceStore.setState({ list: [workspace('w1')], loaded: true, currentId: 'all' });
  vibrations = [];
  opened = [];
  Object.defineProperty(navigator, 'vibrate', {
    configurable: true,
    value: (ms: number) => vibrations.push(ms) > 0,
  });
});
afterEach(() => {
  cleanup();
  stopSyncTimers();
  db.close();
  useAnniversaryStore.getState().reset();
  useHabitStore.getState().reset();
  useWorkspaceStore.getState().reset();
  delete (navigator as { vibrate?: unknown }).vibrate;
});

function withTasks(...tasks: Task[]) {
  useTaskStore.getState().hydrate(tasks);
}

/** The panel inside a page that owns the selected day, as the calendar page does. */
function Page({
  start = MONDAY,
  today = MONDAY,
  refresh = () => Promise.resolve(),
}: {
  start?: string;
  today?: string;
  refresh?: () => Promise<unknown>;
}) {
  const [selected, setSelected] = useState(start);
  return (
    <DayPanel
      selectedDay={selected}
      today={today}
      lunar={false}
      onSelectDay={setSelected}
      onOpenDay={(date) => opened.push(date)}
      monthView={<div>月视图占位</div>}
      refresh={refresh}
    />
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-task-id="${id}"]`)!;
const rowButton = (id: string) => row(id).querySelector('button')!;
const rowShift = (id: string) => rowButton(id).style.transform;
/** The row's horizontal offset in pixels. */
const rowOffset = (id: string) => Number(/translateX\((-?[\d.]+)px\)/.exec(rowShift(id))?.[1] ?? 0);
const stored = (id: string) =>
  Object.values(useTaskStore.getState().tasksByDate)
    .flat()
    .find((t) => t.id === id);

/**
 * A finger down at (x, y), through each point, then up; the click a browser sends follows. The
 * clock moves on first, so that each change the gesture writes is newer than the one before.
 */
function touch(target: HTMLElement, from: [number, number], path: [number, number][]) {
  db.clock.now += 1_000;
  const point = ([x, y]: [number, number]) => ({ clientX: x, clientY: y });
  fireEvent.touchStart(target, { touches: [point(from)] });
  for (const p of path) fireEvent.touchMove(target, { touches: [point(p)] });
  const last = path.at(-1) ?? from;
  fireEvent.touchEnd(target, { touches: [], changedTouches: [point(last)] });
  fireEvent.click(target);
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe('swipe on a task row', () => {
  beforeEach(() => withTasks(taskRecord('t1', { content: '买菜' })));

  it('a row released 90 px to the left completes the task, another swipe opens it again', async () => {
    render(<Page />);
    // 120 px of finger moves the row 90 px.
    touch(
      rowButton('t1'),
      [300, 100],
      [
        [290, 100],
        [180, 101],
      ],
    );
    await settle();
    expect(stored('t1')!.completed).toBe(true);
    expect((await db.repo.getRecord('task', 't1'))?.completed).toBe(true);
    expect(vibrations).toEqual([10]);
    // The row sprang back, and the click that ended the swipe opened nothing.
    expect(rowShift('t1')).toBe('');
    expect(opened).toEqual([]);

    touch(
      rowButton('t1'),
      [300, 100],
      [
        [290, 100],
        [170, 100],
      ],
    );
    await settle();
    expect(stored('t1')!.completed).toBe(false);
  });

  it('a row released 80 px to the left springs back and changes nothing', async () => {
    render(<Page />);
    const button = rowButton('t1');
    fireEvent.touchStart(button, { touches: [{ clientX: 300, clientY: 100 }] });
    fireEvent.touchMove(button, { touches: [{ clientX: 290, clientY: 100 }] });
    fireEvent.touchMove(button, { touches: [{ clientX: 300 - 80 / 0.75, clientY: 100 }] });
    expect(rowOffset('t1')).toBeCloseTo(-80);
    // The "完成" area has faded in, the "删除" area is hidden.
    const [remove, complete] = row('t1').querySelectorAll<HTMLElement>('[aria-hidden="true"]');
    expect([remove!.textContent, remove!.style.opacity]).toEqual(['删除', '0']);
    expect(complete!.textContent).toBe('完成');
    expect(Number(complete!.style.opacity)).toBeCloseTo(80 / 88);
    fireEvent.touchEnd(button, { touches: [] });
    await settle();
    expect(rowShift('t1')).toBe('');
    expect(stored('t1')!.completed).toBe(false);
    expect(vibrations).toEqual([]);
  });

  it('a row released 88 px or more to the right deletes the task without asking', async () => {
    render(<Page />);
    touch(
      rowButton('t1'),
      [100, 100],
      [
        [110, 100],
        [240, 98],
      ],
    );
    await settle();
    expect(stored('t1')).toBeUndefined();
    expect(screen.queryByText('买菜')).toBeNull();
    // The deletion is written as a tombstone.
    const written = await db.repo.getRecord('task', 't1');
    expect(written?.deleted_at).not.toBeNull();
    expect(vibrations).toEqual([10]);
  });

  it('a drag 9 px down and 3 sideways belongs to scrolling: the row never moves', async () => {
    render(<Page />);
    const button = rowButton('t1');
    fireEvent.touchStart(button, { touches: [{ clientX: 200, clientY: 100 }] });
    fireEvent.touchMove(button, { touches: [{ clientX: 203, clientY: 109 }] });
    expect(rowShift('t1')).toBe('');
    // However far the finger then goes sideways.
    fireEvent.touchMove(button, { touches: [{ clientX: 20, clientY: 112 }] });
    expect(rowShift('t1')).toBe('');
    fireEvent.touchEnd(button, { touches: [] });
    await settle();
    expect(stored('t1')!.completed).toBe(false);
    expect(stored('t1')).toBeDefined();
  });

  it('only the click that ends a swipe is swallowed; a later one opens the day', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      render(<Page />);
      touch(rowButton('t1'), [300, 100], [[250, 100]]);
      expect(opened).toEqual([]);
      vi.setSystemTime(Date.now() + 1_000);
      fireEvent.click(rowButton('t1'));
      expect(opened).toEqual([MONDAY]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a tap, even with a few pixels of wobble, opens the selected day', () => {
    render(<Page />);
    touch(rowButton('t1'), [200, 100], [[204, 103]]);
    expect(opened).toEqual([MONDAY]);
    fireEvent.click(rowButton('t1'));
    expect(opened).toEqual([MONDAY, MONDAY]);
  });
});

describe('the agenda', () => {
  it('lists the day: countdown days, then tasks open before done, with the repeat badge', () => {
    useAnniversaryStore.setState({
      anniversaries: [
        anniversaryRecord({
          id: 'a1',
          title: '结婚纪念日',
          target_date: '2020-03-10',
          color: '#8b5cf6',
        }),
      ],
    });
    withTasks(
      taskRecord('done', { content: '交水费', completed: true }),
      taskRecord('late', { content: '跑步', time: '19:00' }),
      taskRecord('early', { content: '背单词', recurrence: 'daily', count: 3 }),
      taskRecord('over', { content: '吃药', recurrence: 'daily', finished: true, completed: true }),
      // Another workspace's task stays out of the main workspace's agenda.
      taskRecord('other', { content: '别处的', sub_account_id: 'w1' }),
    );
    render(<Page />);
    const heading = document.querySelector('.day-agenda__heading')!;
    expect(heading.textContent).toBe('10今天周一');
    const countdowns = screen.getByRole('region', { name: '提醒' });
    expect(within(countdowns).getByRole('heading').textContent).toBe('提醒1');
    expect(countdowns.textContent).toContain('结婚纪念日');
    const tasks = screen.getByRole('region', { name: '任务' });
    expect(within(tasks).getByRole('heading').textContent).toBe('任务4');
    const rows = [...tasks.querySelectorAll<HTMLElement>('[data-task-id]')];
    expect(rows.map((r) => r.dataset.taskId)).toEqual(['early', 'late', 'done', 'over']);
    expect(rows.map((r) => r.querySelector('.day-task__badge')?.textContent ?? '')).toEqual([
      '每天 · 剩 3 次',
      '',
      '',
      '每天 · 已结束',
    ]);
    expect(screen.queryByText('别处的')).toBeNull();
    expect(screen.queryByText(EMPTY_TITLE)).toBeNull();
  });

  it('says so on an empty day, but not while the habit section shows', () => {
    const view = render(<Page />);
    expect(screen.getByText(EMPTY_TITLE)).toBeTruthy();
    expect(screen.getByText(EMPTY_HINT)).toBeTruthy();
    view.unmount();

    useHabitStore.setState({
      habits: [habitRecord({ id: 'h1', name: '早起' })],
      loaded: true,
    });
    useDisplaySettings.getState().updateDisplaySettings({ showHabits: true });
    render(<Page />);
    expect(screen.getByRole('button', { name: '打卡 早起' })).toBeTruthy();
    expect(screen.queryByText(EMPTY_TITLE)).toBeNull();
  });

  it('shows grey placeholders until the first synchronisation', () => {
    withTasks(taskRecord('t1', { content: '买菜' }));
    useSyncStore.setState({ lastSyncAt: 0 });
    render(<Page />);
    expect(screen.getByLabelText('正在同步')).toBeTruthy();
    expect(screen.queryByText('买菜')).toBeNull();
    act(() => useSyncStore.setState({ lastSyncAt: 9 }));
    expect(screen.getByText('买菜')).toBeTruthy();
  });
});

describe('the week strip', () => {
  const caption = () => document.querySelector('.day-strip__caption')!.textContent;
  const selected = () =>
    document.querySelector('.day-strip__day[aria-pressed="true"]')!.getAttribute('data-date');

  it('"下一周" on a Sunday selects the next Sunday and shows the following week', () => {
    render(<Page start="2025-03-16" today="2025-03-12" />);
    expect(caption()).toBe('3月10日 – 3月16日');
    fireEvent.click(screen.getByRole('button', { name: '下一周' }));
    expect(selected()).toBe('2025-03-23');
    expect(caption()).toBe('3月17日 – 3月23日');
    const days = [...document.querySelectorAll('.day-strip__day')].map((d) =>
      d.getAttribute('data-date'),
    );
    expect(days).toEqual([
      '2025-03-17',
      '2025-03-18',
      '2025-03-19',
      '2025-03-20',
      '2025-03-21',
      '2025-03-22',
      '2025-03-23',
    ]);
    fireEvent.click(screen.getByRole('button', { name: '上一周' }));
    fireEvent.click(screen.getByRole('button', { name: '上一周' }));
    expect(selected()).toBe('2025-03-09');
    expect(caption()).toBe('3月3日 – 3月9日');
  });

  it('loads both months of a week across a month’s end', () => {
    render(<Page start="2025-03-31" />);
    expect(fetched).toContain('2025-03-31');
    expect(fetched).toContain('2025-04-06');
  });

  it('marks today, the selected day, holidays and the dot of each day', () => {
    useAnniversaryStore.setState({
      anniversaries: [
        anniversaryRecord({ id: 'a1', target_date: '2025-10-03', color: '#8b5cf6', rules: [] }),
      ],
    });
    withTasks(
      taskRecord('open', { date: '2025-09-30' }),
      taskRecord('done', { date: '2025-10-02', completed: true }),
      taskRecord('both', { date: '2025-10-03' }),
    );
    render(<Page start="2025-10-01" today="2025-09-30" />);
    const day = (date: string) =>
      document.querySelector<HTMLElement>(`.day-strip__day[data-date="${date}"]`)!;
    const dot = (date: string) =>
      day(date).querySelector<HTMLElement>('.day-strip__dot')!.dataset.dot ?? null;
    expect(day('2025-09-30').getAttribute('aria-current')).toBe('date');
    expect(day('2025-10-01').getAttribute('aria-pressed')).toBe('true');
    expect(day('2025-10-01').textContent).toBe('三1休');
    expect(dot('2025-09-30')).toBe('var(--brand)');
    expect(dot('2025-10-02')).toBeNull();
    // A countdown day's colour wins over open tasks.
    expect(dot('2025-10-03')).toBe('#8b5cf6');
    fireEvent.click(day('2025-10-02'));
    expect(day('2025-10-02').getAttribute('aria-pressed')).toBe('true');
  });
});

describe('pull to refresh', () => {
  const list = () => document.querySelector<HTMLElement>('.day-list')!;
  const content = () => document.querySelector<HTMLElement>('.day-list__content')!;
  function pull(dy: number) {
    fireEvent.touchStart(list(), { touches: [{ clientX: 100, clientY: 100 }] });
    fireEvent.touchMove(list(), { touches: [{ clientX: 100, clientY: 110 }] });
    fireEvent.touchMove(list(), { touches: [{ clientX: 101, clientY: 100 + dy }] });
  }

  it('a pull released at 60 px springs back without syncing', () => {
    const refresh = vi.fn(() => Promise.resolve());
    render(<Page refresh={refresh} />);
    pull(120);
    expect(content().style.transform).toBe('translateY(60px)');
    expect(list().dataset.pull).toBe('pulling');
    fireEvent.touchEnd(list(), { touches: [] });
    expect(content().style.transform).toBe('');
    expect(refresh).not.toHaveBeenCalled();
  });

  it('a pull past 64 px holds at 40 px while the sync runs, then springs back', async () => {
    let finish!: () => void;
    const refresh = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<Page refresh={refresh} />);
    pull(400);
    expect(content().style.transform).toBe('translateY(100px)');
    expect(list().dataset.pull).toBe('ready');
    fireEvent.touchEnd(list(), { touches: [] });
    await settle();
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(content().style.transform).toBe('translateY(40px)');
    expect(list().dataset.pull).toBe('refreshing');
    // A second pull while it runs starts nothing.
    pull(400);
    fireEvent.touchEnd(list(), { touches: [] });
    await settle();
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    await settle();
    expect(content().style.transform).toBe('');
    expect(list().dataset.pull).toBe('idle');
  });

  it('springs back when the sync fails', async () => {
    const refresh = vi.fn(() => Promise.reject(new Error('offline')));
    render(<Page refresh={refresh} />);
    pull(200);
    fireEvent.touchEnd(list(), { touches: [] });
    await settle();
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(content().style.transform).toBe('');
  });

  it('starts no pull unless the list is scrolled to the top', () => {
    const refresh = vi.fn(() => Promise.resolve());
    render(<Page refresh={refresh} />);
    list().scrollTop = 30;
    pull(300);
    expect(content().style.transform).toBe('');
    fireEvent.touchEnd(list(), { touches: [] });
    expect(refresh).not.toHaveBeenCalled();
  });

  it('a sideways swipe on a row is no pull', async () => {
    withTasks(taskRecord('t1', { content: '买菜' }));
    const refresh = vi.fn(() => Promise.resolve());
    render(<Page refresh={refresh} />);
    touch(
      rowButton('t1'),
      [300, 100],
      [
        [280, 102],
        [100, 180],
      ],
    );
    await settle();
    expect(refresh).not.toHaveBeenCalled();
    expect(stored('t1')!.completed).toBe(true);
  });
});

describe('the switch', () => {
  it('"月历" shows the month view in place of the agenda; "日程" brings it back', () => {
    render(<Page />);
    expect(screen.getByRole('button', { name: '日程' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: '月历' }));
    expect(screen.getByText('月视图占位')).toBeTruthy();
    expect(document.querySelector('.day-strip')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '日程' }));
    expect(screen.queryByText('月视图占位')).toBeNull();
    expect(document.querySelector('.day-strip')).not.toBeNull();
  });
});
