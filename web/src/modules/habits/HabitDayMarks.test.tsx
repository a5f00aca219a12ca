// @vitest-environment jsdom
// The calendar's habit badge and the day view's chips over the real store and core.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { monthGridDays, MonthGrid } from '../../calendar/MonthGrid';
import { habitsOnDay } from '../../core';
import { initCoreForTests } from '../../core/testCases';
import { useDayMarks } from '../../shell/feature';
import { DEFAULT_DISPLAY_SETTINGS } from '../../shell/settings';
import { habitsFeature } from './feature';
import { HabitCellLine, HabitChips, habitCountsByDate } from './HabitDayMarks';
import { useHabitStore } from './habitStore';
import { habitRecord, openTestHabitDatabase, type TestHabitDatabase } from './testHabits';

const DAY = '2025-03-10';

let t: TestHabitDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestHabitDatabase();
  useHabitStore
    .getState()
    .hydrate([
      habitRecord({ id: 'a', name: '早起' }, [DAY, '2025-03-11']),
      habitRecord({ id: 'b', name: '拉伸', created_at: 2_000 }, ['2025-03-11']),
      habitRecord({ id: 'c', name: '旧习惯', archived: true, created_at: 3_000 }, [DAY]),
    ]);
});
afterEach(() => {
  cleanup();
  t.close();
});

const habits = () => useHabitStore.getState().habits;

describe('HabitCellLine', () => {
  it('counts the active habits of each day and fills the badge when all are done', () => {
    const counts = habitCountsByDate(habits(), [DAY, '2025-03-11']);
    const { container, rerender } = render(<HabitCellLine count={counts.get(DAY)} />);
    const badge = () => container.firstElementChild as HTMLElement;
    expect([badge().textContent, badge().title]).toEqual(['✓1/2', '习惯打卡：今日 1/2']);
    expect(badge().className).not.toContain('--all');
    rerender(<HabitCellLine count={counts.get('2025-03-11')} />);
    expect([badge().textContent, badge().className]).toEqual([
      '✓2/2',
      'habit-cell-line habit-cell-line--all',
    ]);
    rerender(<HabitCellLine count={habitCountsByDate([], [DAY]).get(DAY)} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('HabitChips', () => {
  const show = () =>
    render(<HabitChips date={DAY} entries={habitsOnDay(habits(), DAY)} />).rerender;

  it('toggles the shown day, not today, and names each chip by what a tap does', async () => {
    const rerender = show();
    expect(screen.getByRole('heading').textContent).toBe('今日习惯1');
    expect(screen.queryByLabelText(/旧习惯/)).toBeNull();
    fireEvent.click(screen.getByLabelText('打卡 拉伸'));
    await act(() => t.written());
    expect((await t.repo.getRecord('habit', 'b'))?.records).toEqual({
      '2025-03-11': 1,
      [DAY]: 1,
    });
    rerender(<HabitChips date={DAY} entries={habitsOnDay(habits(), DAY)} />);
    expect(screen.getByLabelText('撤销打卡 拉伸')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('今日习惯2');
  });

  it('shows nothing without active habits', () => {
    const { container } = render(<HabitChips date={DAY} entries={[]} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('month cells', () => {
  const ANCHOR = '2025-03-12';

  function Grid() {
    const settings = { ...DEFAULT_DISPLAY_SETTINGS, showHabits: true };
    const days = monthGridDays(ANCHOR, ANCHOR, settings);
    const marks = useDayMarks([habitsFeature], days, settings);
    return (
      <MonthGrid
        anchor={ANCHOR}
        today={ANCHOR}
        settings={settings}
        compact={false}
        lunar={false}
        dragging={false}
        onOpenDay={() => {}}
        onDropTask={() => {}}
        marks={marks}
      />
    );
  }

  it('count a habit from the local day it was created on; days before every habit show no badge', () => {
    useHabitStore.getState().hydrate([
      habitRecord({ id: 'read', name: '读书', created_at: new Date(2025, 2, 5, 8, 0).getTime() }, [
        '2025-03-04',
        '2025-03-05',
        '2025-03-12',
      ]),
      habitRecord({
        id: 'run',
        name: '跑步',
        created_at: new Date(2025, 2, 12, 23, 50).getTime(),
      }),
    ]);
    const { container } = render(<Grid />);
    const badge = (date: string) =>
      container.querySelector(`[data-date="${date}"] .habit-cell-line`)?.textContent ?? null;
    // A check-in dated before creation counts nowhere, not even on its own day.
    expect(
      ['2025-02-24', '2025-03-04', '2025-03-05', '2025-03-11', '2025-03-12', '2025-03-20'].map(
        badge,
      ),
    ).toEqual([null, null, '✓1/1', '✓0/1', '✓1/2', '✓0/2']);
  });
});
