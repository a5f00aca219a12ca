// The wasm build answers the same habit tables as the native tests (core/testdata).
import { beforeAll, describe, expect, it } from 'vitest';
import {
  habitBoard,
  habitDayCounts,
  habitsOnDay,
  habitWeeklyTarget,
  type HabitDayCount,
  type HabitRuleFields,
  type HabitStats,
} from './habits';
import { initCoreForTests, loadCases } from './testCases';

type HabitFields = Partial<HabitRuleFields> & { name?: string };
type Want = Pick<HabitStats, 'todayDone' | 'current' | 'longest' | 'weekCount' | 'target'>;

interface Table {
  streaks: { name: string; today: string; habit: HabitFields; days: string[]; want: Want }[];
  weeklyTarget: {
    name: string;
    schedule: string;
    given: number | null;
    fallback: number;
    want: number;
  }[];
  grid: { name: string; today: string; first: string; last: string }[];
  gridMarks: { today: string; days: string[]; done: number[] };
  dayCounts: {
    habits: (HabitFields & { days: string[] })[];
    dates: string[];
    counts: HabitDayCount[];
    day: string;
    chips: { index: number; done: boolean }[];
  };
  created: {
    habits: (HabitFields & { created: string; days: string[] })[];
    dates: string[];
    counts: HabitDayCount[];
    day: string;
    chips: { index: number; done: boolean }[];
    today: string;
    board: (Pick<HabitStats, 'current' | 'longest' | 'weekCount'> & { gridDone: number[] })[];
  };
}

const table = loadCases<Table>('habit_cases.json');

/** A habit from a case: its fields, with each listed day added to `records`. */
function habitOf(fields: HabitFields, days: readonly string[]) {
  const records: Record<string, unknown> = { ...(fields.records ?? {}) };
  for (const day of days) records[day] = 1;
  return { schedule: 'daily', weekly_target: 0, archived: false, ...fields, records };
}

beforeAll(initCoreForTests);

describe('habit rules', () => {
  it.each(table.streaks)('$name', ({ habit, days, today, want }) => {
    const [stats] = habitBoard([habitOf(habit, days)], today).stats;
    expect(stats).toMatchObject({ ...want, active: true });
  });

  it.each(table.weeklyTarget)('target: $name', ({ schedule, given, fallback, want }) => {
    expect(habitWeeklyTarget(schedule, given ?? undefined, fallback)).toBe(want);
  });

  it.each(table.grid)('grid: $name', ({ today, first, last }) => {
    const { days } = habitBoard([], today);
    expect([days.length, days[0], days[27]]).toEqual([28, first, last]);
  });

  it('marks the grid days that are done', () => {
    const { today, days, done } = table.gridMarks;
    const grid = habitBoard([habitOf({}, days)], today).stats[0]!.grid;
    expect(grid.flatMap((d, i) => (d ? [i] : []))).toEqual(done);
  });

  it('counts and lists a day over the active habits only', () => {
    const { habits, dates, counts, day, chips } = table.dayCounts;
    const list = habits.map((h) => habitOf(h, h.days));
    expect(habitDayCounts(list, dates)).toEqual(counts);
    expect(habitsOnDay(list, day).map(({ habit, done }) => [habit.name, done])).toEqual(
      chips.map((c) => [habits[c.index]!.name, c.done]),
    );
  });

  it('counts a habit only from the local day it was created on', () => {
    const { habits, dates, counts, day, chips, today, board } = table.created;
    // The table's creation times are local times of the page's own zone.
    const list = habits.map(({ created, ...h }) => {
      const [y, mo, d, hh, mi] = created.split(/[- :]/).map(Number) as number[];
      return { ...habitOf(h, h.days), created_at: new Date(y!, mo! - 1, d, hh, mi).getTime() };
    });
    expect(habitDayCounts(list, dates)).toEqual(counts);
    expect(habitsOnDay(list, day).map(({ habit, done }) => [habit.name, done])).toEqual(
      chips.map((c) => [habits[c.index]!.name, c.done]),
    );
    const stats = habitBoard(list, today).stats;
    expect(
      stats.map((s) => ({
        current: s.current,
        longest: s.longest,
        weekCount: s.weekCount,
        gridDone: s.grid.flatMap((done, i) => (done ? [i] : [])),
      })),
    ).toEqual(board);
  });

  it('turns refused input into errors', () => {
    expect(() => habitBoard([], '2025-02-30')).toThrow(/refused/);
    expect(() => habitDayCounts([], ['2025-13-01'])).toThrow(/refused/);
    expect(() => habitsOnDay([], 'today')).toThrow(/refused/);
    expect(habitDayCounts([], [])).toEqual([]);
  });
});
