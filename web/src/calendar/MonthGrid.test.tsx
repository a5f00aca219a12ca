// @vitest-environment jsdom
// The month grid and its cells: shape, the order and limits of a cell's content, the compact
// variant, and that a change to one day re-renders that day's cell only.
import { act, cleanup, render, within } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { wasm } from '../core/module';
import { initCoreForTests } from '../core/testCases';
import { DEFAULT_DISPLAY_SETTINGS } from '../shell/settings';
import type { Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { gridShape, MonthGrid, type MonthGridProps } from './MonthGrid';

beforeAll(initCoreForTests);
beforeEach(() => useTaskStore.getState().reset());
afterEach(cleanup);

let n = 0;
function task(date: string, fields: Partial<Task> = {}): Task {
  n += 1;
  return taskRecord(`t${n}`, {
    created_at: n,
    updated_at: n,
    date,
    content: `任务${n}`,
    ...fields,
  });
}

function grid(props: Partial<MonthGridProps> = {}) {
  const all: MonthGridProps = {
    anchor: '2026-02-10',
    today: '2026-02-10',
    settings: DEFAULT_DISPLAY_SETTINGS,
    compact: false,
    lunar: false,
    dragging: true,
    onOpenDay: () => {},
    onDropTask: () => {},
    ...props,
  };
  const view = render(<MonthGrid {...all} />);
  const cell = (date: string) =>
    view.container.querySelector<HTMLElement>(`[data-date="${date}"]`)!;
  return { view, cell };
}

describe('grid shape', () => {
  it.each([
    ['2026-02-01', 5],
    ['2027-02-01', 4],
    ['2026-03-01', 6],
  ])('%s has %i rows', (anchor, rows) => {
    const { view } = grid({ anchor });
    const days = view.container.querySelectorAll('[data-date]').length;
    expect(gridShape(days, 0)).toEqual({ columns: 7, rows });
  });

  it('hidden rest days leave five columns and no weekend cells', () => {
    const { view, cell } = grid({
      settings: { ...DEFAULT_DISPLAY_SETTINGS, hideRestDays: true },
    });
    expect(view.getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      '一',
      '二',
      '三',
      '四',
      '五',
    ]);
    expect(cell('2026-02-14')).toBeNull(); // a Saturday
    expect(cell('2026-02-13')).not.toBeNull();
  });

  it('compact mode shows the weeks from today whatever month is anchored', () => {
    const { view } = grid({
      anchor: '2025-07-01',
      today: '2026-02-11',
      settings: { ...DEFAULT_DISPLAY_SETTINGS, weeks: 2 },
    });
    const dates = [...view.container.querySelectorAll('[data-date]')].map((c) =>
      c.getAttribute('data-date'),
    );
    expect(dates[0]).toBe('2026-02-09');
    expect(dates).toHaveLength(14);
    expect(view.container.querySelector('.cal-cell--outside')).toBeNull();
  });
});

describe('cell content', () => {
  it('shows three tasks in task order, then "+2 更多"', () => {
    const d = '2026-02-10';
    useTaskStore
      .getState()
      .hydrate([
        task(d, { time: '09:00', content: '九点' }),
        task(d, { content: '低', priority: 'low' }),
        task(d, { time: '08:00', content: '八点' }),
        task(d, { content: '高', priority: 'high' }),
        task(d, { content: '无' }),
      ]);
    const { cell } = grid();
    const lines = within(cell(d)).getAllByRole('listitem');
    expect(lines.map((l) => l.querySelector('.cal-task__content')!.textContent)).toEqual([
      '高',
      '低',
      '无',
    ]);
    expect(cell(d).querySelector('.cal-cell__more')!.textContent).toBe('+2 更多');
  });

  it('draws a task line: check, dot, time, content, subtasks, tooltip, draggability', () => {
    const d = '2026-02-11';
    const done = task(d, {
      completed: true,
      priority: 'high',
      time: '07:30',
      content: '晨跑',
      subtasks: [
        { text: 'a', done: true },
        { text: 'b', done: false },
      ],
    });
    const weekly = task(d, { recurrence: 'weekly', content: '周会', time: '10:00' });
    const plain = task(d, { content: '普通' });
    useTaskStore.getState().hydrate([done, weekly, plain]);
    const { cell } = grid();
    const line = (t: Task) => cell(d).querySelector<HTMLElement>(`[data-task-id="${t.id}"]`)!;
    expect(line(done).textContent).toBe('✓07:30晨跑1/2');
    expect(line(done).className).toContain('cal-task--done');
    expect(line(done).querySelector('.cal-task__sub')!.getAttribute('title')).toBe('子任务 1/2');
    expect(line(done).title).toBe('07:30 晨跑');
    expect(line(weekly).title).toBe('重复任务请用编辑修改日期 · 10:00 周会');
    expect([done, weekly, plain].map((t) => line(t).draggable)).toEqual([false, false, true]);
  });

  it('the label row: festival label, lunar text only with "阴历" on, holiday badge', () => {
    // 2026-02-17 is 春节 and a rest day; 2026-02-20 is an ordinary lunar day (初四).
    const { cell, view } = grid();
    const spring = cell('2026-02-17');
    expect(spring.querySelector('.cal-label--festival')!.textContent).toBe('春节');
    expect(spring.querySelector('.cal-cell__top .cal-badge')!.textContent).toBe('休');
    expect(cell('2026-02-20').querySelector('.cal-cell__label')).toBeNull();
    view.unmount();
    const lunarOn = grid({ lunar: true });
    expect(lunarOn.cell('2026-02-20').querySelector('.cal-label--lunar')!.textContent).toBe('初四');
  });

  it('a compact cell puts the holiday badge in the label row', () => {
    const { cell } = grid({ compact: true });
    const rest = cell('2026-02-16');
    expect(rest.querySelector('.cal-cell__top .cal-badge')).toBeNull();
    expect(rest.querySelector('.cal-cell__label .cal-badge')!.textContent).toBe('休');
  });

  it('without "showHolidays" no badge is drawn', () => {
    const { cell } = grid({ settings: { ...DEFAULT_DISPLAY_SETTINGS, showHolidays: false } });
    expect(cell('2026-02-17').querySelector('.cal-badge')).toBeNull();
  });
});

describe('re-rendering', () => {
  it('a change to one day renders that day’s cell only', () => {
    const a = task('2026-02-10');
    useTaskStore.getState().hydrate([a, task('2026-02-12')]);
    const renders: string[] = [];
    const settings = DEFAULT_DISPLAY_SETTINGS;
    const noop = () => {};
    const view = render(
      <Profiler id="grid" onRender={(_, phase) => renders.push(phase)}>
        <MonthGrid
          anchor="2026-02-10"
          today="2026-02-10"
          settings={settings}
          compact={false}
          lunar={false}
          dragging
          onOpenDay={noop}
          onDropTask={noop}
        />
      </Profiler>,
    );
    const contents = () =>
      [...view.container.querySelectorAll('[data-date]')].map((c) => c.textContent).join('|');
    const before = contents();
    renders.length = 0;
    act(() => useTaskStore.getState().mergeTasks([{ ...a, content: '改了', updated_at: 99 }]));
    // One commit, and only the cell of 2026-02-10 changed.
    expect(renders).toEqual(['update']);
    const after = contents().split('|');
    const changed = before.split('|').filter((text, i) => text !== after[i]);
    expect(changed).toHaveLength(1);
  });

  it('orders the whole grid in one core call, and a changed day alone afterwards', () => {
    const a = task('2026-02-10', { time: '09:00' });
    const tasks = [a, task('2026-02-10'), task('2026-02-12', { priority: 'high' })];
    tasks.push(task('2026-02-12'), task('2026-02-20'), task('2026-02-20'), task('2026-02-25'));
    useTaskStore.getState().hydrate(tasks);
    const order = vi.spyOn(wasm(), 'taskOrder');
    const lists = (call: number) =>
      (JSON.parse(order.mock.calls[call]![0]) as { id: string }[][]).map((l) => l.length);
    try {
      grid();
      // The three days with more than one task, in one call; a lone task needs no order.
      expect(order).toHaveBeenCalledTimes(1);
      expect(lists(0)).toEqual([2, 2, 2]);
      act(() => useTaskStore.getState().mergeTasks([{ ...a, content: '改了', updated_at: 99 }]));
      expect(order).toHaveBeenCalledTimes(2);
      expect(lists(1)).toEqual([2]);
    } finally {
      order.mockRestore();
    }
  });
});
