// Habit check-ins: streaks, week counts, the four-week grid and the weekly target rule. Only the
// fields the rules read cross the boundary, and each screen asks in one call for the whole list.
// A habit counts from the local day it was created on; the core reads that day through the
// page's own clock (`toDateKey`), so it agrees with the dates the page draws.
import { toDateKey } from './dates';
import { wasm } from './module';
import { answerOrThrow } from './result';

/** The fields of a habit the rules read. */
export interface HabitRuleFields {
  schedule: string;
  weekly_target: number;
  /** Date key → 1 for each day with a check-in. */
  records: Readonly<Record<string, unknown>>;
  archived: boolean;
  /** Epoch milliseconds; days before its local date do not count the habit. Without it the
   * habit counts on every day. */
  created_at?: number;
}

/** What the habit panel shows of one habit. */
export interface HabitStats {
  /** Not archived: shown in the daily lists and counted in the calendar. */
  active: boolean;
  todayDone: boolean;
  /** Days (daily) or weeks (weekly) in the current streak. */
  current: number;
  longest: number;
  /** Check-ins from this Monday to this Sunday. */
  weekCount: number;
  /** Days a week needs: 7 for a daily habit. */
  target: number;
  /** Done or not for each day of `HabitBoard.days`. */
  grid: boolean[];
}

export interface HabitBoard {
  /** The grid's 28 date keys: Monday three weeks before this week's Monday to this Sunday.
   * Day i sits in column i / 7 and row i % 7 (Monday first). */
  days: string[];
  /** One entry per habit, in the order given. */
  stats: HabitStats[];
}

export interface HabitDayCount {
  done: number;
  total: number;
}

function ruleFields(habits: readonly HabitRuleFields[]): string {
  return JSON.stringify(
    habits.map((h) => ({
      schedule: h.schedule,
      weekly_target: h.weekly_target,
      records: h.records,
      archived: h.archived,
      created_at: h.created_at,
    })),
  );
}

const localDateKey = (ms: number): string => toDateKey(new Date(ms));

/** Streaks, this week and the grid of every habit, for the panel built on `today`. */
export function habitBoard(habits: readonly HabitRuleFields[], today: string): HabitBoard {
  const board = answerOrThrow<{ days: string[]; habits: HabitStats[] }>(
    wasm().habitBoard(ruleFields(habits), today, localDateKey),
    'a habit list or day',
  );
  return { days: board.days, stats: board.habits };
}

/** For each date key, the active habits that existed that day and how many of them are done. */
export function habitDayCounts(
  habits: readonly HabitRuleFields[],
  dates: readonly string[],
): HabitDayCount[] {
  if (dates.length === 0) return [];
  return answerOrThrow(
    wasm().habitDayCounts(ruleFields(habits), JSON.stringify(dates), localDateKey),
    'a day list',
  );
}

/** The active habits that existed on the date, in the order given, each with whether it is
 * done. */
export function habitsOnDay<T extends HabitRuleFields>(
  habits: readonly T[],
  date: string,
): { habit: T; done: boolean }[] {
  const marks = answerOrThrow<{ index: number; done: boolean }[]>(
    wasm().habitDay(ruleFields(habits), date, localDateKey),
    'a habit list or day',
  );
  return marks.map((m) => ({ habit: habits[m.index]!, done: m.done }));
}

/**
 * The weekly target a habit is saved with: the given one, else `fallback` (3 for a new habit,
 * the old target on an update), limited to 1..7 for "weekly"; 0 for "daily".
 */
export function habitWeeklyTarget(
  schedule: string,
  given: number | undefined,
  fallback: number,
): number {
  return wasm().habitWeeklyTarget(schedule, given ?? Number.NaN, fallback);
}
