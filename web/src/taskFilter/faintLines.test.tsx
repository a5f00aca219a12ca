// @vitest-environment jsdom
// The month grid draws the lines of tasks that do not match the filter faint, only while the
// filter is active, and follows the filter and the tasks as they change.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { MonthGrid } from '../calendar/MonthGrid';
import { initCoreForTests } from '../core/testCases';
import { DEFAULT_DISPLAY_SETTINGS } from '../shell/settings';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { taskFilterFeature } from './feature';
import { useTaskFilter } from './taskFilterStore';

beforeAll(initCoreForTests);
beforeEach(() => {
  useTaskStore.getState().reset();
  taskFilterFeature.reset!();
});
afterEach(cleanup);

const DAY = '2026-02-10';
const OTHER_DAY = '2026-02-20';

function grid() {
  const view = render(
    <MonthGrid
      anchor={DAY}
      today={DAY}
      settings={DEFAULT_DISPLAY_SETTINGS}
      compact={false}
      lunar={false}
      dragging
      onOpenDay={() => {}}
      onDropTask={() => {}}
    />,
  );
  const line = (id: string) => view.container.querySelector<HTMLElement>(`[data-task-id="${id}"]`)!;
  /** The ids of the faint lines, by the attribute and the class alike. */
  const faint = () => {
    const byData = [...view.container.querySelectorAll('[data-faint="true"]')].map((l) =>
      l.getAttribute('data-task-id')!,
    );
    const byClass = [...view.container.querySelectorAll('.cal-task--faint')].map((l) =>
      l.getAttribute('data-task-id')!,
    );
    expect(byClass).toEqual(byData);
    return byData.sort();
  };
  return { line, faint };
}

describe('faint lines', () => {
  it('a line that does not match is faint only while the filter is active', () => {
    useTaskStore
      .getState()
      .hydrate([
        taskRecord('reading', { date: DAY, tags: ['读书'] }),
        taskRecord('sport', { date: DAY, tags: ['运动'] }),
        taskRecord('plain', { date: OTHER_DAY }),
      ]);
    const { faint, line } = grid();
    expect(faint()).toEqual([]);
    act(() => useTaskFilter.getState().toggleTag('读书'));
    expect(faint()).toEqual(['plain', 'sport']);
    expect(line('reading').className).not.toContain('cal-task--faint');
    act(() => useTaskFilter.getState().clear());
    expect(faint()).toEqual([]);
  });

  it('follows changes of the filter and of the tasks while active', () => {
    useTaskStore
      .getState()
      .hydrate([
        taskRecord('high', { date: DAY, priority: 'high' }),
        taskRecord('done', { date: DAY, priority: 'low', completed: true }),
      ]);
    const { faint } = grid();
    act(() => useTaskFilter.getState().togglePriority('high'));
    expect(faint()).toEqual(['done']);
    // High and completed: neither task is both.
    act(() => useTaskFilter.getState().cycleCompletion());
    expect(faint()).toEqual(['done', 'high']);
    act(() => useTaskFilter.getState().togglePriority('high'));
    expect(faint()).toEqual(['high']);
    act(() =>
      useTaskStore
        .getState()
        .mergeTasks([taskRecord('new', { date: DAY, priority: 'low', updated_at: 5_000 })]),
    );
    expect(faint()).toEqual(['high', 'new']);
  });

  it('the bar being open without a selection draws nothing faint', () => {
    useTaskStore.getState().hydrate([taskRecord('a', { date: DAY, tags: ['x'] })]);
    const { faint } = grid();
    act(() => useTaskFilter.getState().setOpen(true));
    expect(faint()).toEqual([]);
  });
});
