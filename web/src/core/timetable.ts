// The class timetable's rules, computed by the core (core/modules/timetable.h): teaching weeks,
// which courses run on a day, clashes, the period template and its check. Only the fields the
// rules read cross the boundary; the results are positions, mapped back to the caller's own
// objects here. Each screen asks once: the page's week table, a whole grid's days, one clash
// check per save.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** A row of the period template; times are "HH:MM". */
export interface PeriodTimes {
  name: string;
  start: string;
  end: string;
}

/** The fields of a course the rules read. */
export interface CourseFields {
  id: string;
  weekday: number;
  period: number;
  start_time: string;
  /** "all", "odd" or "even"; anything else, or nothing, reads as "all". */
  week_pattern?: string | null;
}

/** The fields of the timetable configuration the rules read. */
export interface TermFields {
  term_start: string;
  term_weeks: number;
  periods: readonly PeriodTimes[];
}

/** Where today stands in the term. */
export type TermPhase = 'none' | 'before' | 'during' | 'after';

/** One row of the page's grid. */
export interface PeriodRow extends PeriodTimes {
  period: number;
  /** The name, or "第{period}节" when it has none. */
  label: string;
}

export interface WeekTable<T> {
  /** The template's rows, then a row for each period beyond it that a course uses. */
  rows: PeriodRow[];
  /** days[d]: the courses of weekday d + 1 (Monday first), by period, then start time. */
  days: T[][];
  /** grid[r][d]: the courses of row r on weekday d + 1, by start time. */
  grid: T[][][];
  /** Today's teaching week; null without a term start. */
  week: number | null;
  termWeeks: number;
  phase: TermPhase;
  /** Today's weekday: 1 = Monday … 7 = Sunday. */
  weekday: number;
}

function courseJson(courses: readonly CourseFields[]): string {
  return JSON.stringify(
    courses.map((c) => ({
      id: c.id,
      weekday: c.weekday,
      period: c.period,
      start_time: c.start_time,
      week_pattern: c.week_pattern ?? null,
    })),
  );
}

function configJson(config: TermFields | null): string {
  if (!config) return 'null';
  const { term_start, term_weeks, periods } = config;
  return JSON.stringify({ term_start, term_weeks, periods });
}

/** Teaching week of a date (week 1 holds the term start; earlier dates 0 or less); null without
 * a valid term start or date. */
export function weekNumber(termStart: string, date: string): number | null {
  return answerOrNull<number>(wasm().timetableWeekNumber(termStart, date));
}

/** Whether a course of this pattern runs in the week; always when there is no week number. */
export function visibleInWeek(
  pattern: string | null | undefined,
  week: number | null,
  termWeeks: number,
): boolean {
  return wasm().timetableVisibleInWeek(pattern ?? '', week ?? Number.NaN, termWeeks);
}

/** Two courses in one slot clash unless one is "odd" and the other "even". */
export function patternsOverlap(a: string | null | undefined, b: string | null | undefined) {
  return wasm().timetablePatternsOverlap(a ?? '', b ?? '');
}

/** Every row has "HH:MM" times (two digits each) and starts before it ends. */
export function validPeriods(periods: readonly PeriodTimes[]): boolean {
  return wasm().timetableValidPeriods(
    JSON.stringify(periods.map(({ name, start, end }) => ({ name, start, end }))),
  );
}

/** The position of the first row that starts before the row above it ends; null when every row
 * starts at or after the end of the one above. */
export function periodOutOfOrder(periods: readonly PeriodTimes[]): number | null {
  const at = wasm().timetablePeriodOutOfOrder(
    JSON.stringify(periods.map(({ name, start, end }) => ({ name, start, end }))),
  );
  return at < 0 ? null : at;
}

/** What is wrong with a course's own times: not both "HH:MM", or an end not after the start. */
export type CourseTimesCheck = 'valid' | 'not_clock_times' | 'end_not_after_start';

export function courseTimesCheck(start: string, end: string): CourseTimesCheck {
  return wasm().timetableCourseTimes(start, end) as CourseTimesCheck;
}

/** The template to use: the configuration's own rows, or the default eight when it has none. */
export function periodTemplate(config: TermFields | null): PeriodTimes[] {
  return answerOrThrow<PeriodTimes[]>(wasm().timetablePeriods(configJson(config)), 'a template');
}

let defaults: readonly PeriodTimes[] | null = null;

/** The default template: "第1节" 08:00–08:45 … "第8节" 19:00–19:45. */
export function defaultPeriods(): PeriodTimes[] {
  defaults ??= periodTemplate(null);
  return defaults.map((p) => ({ ...p }));
}

/** The typed number of weeks: empty or 0 reads as 16; otherwise 1 to 60; null for anything else. */
export function termWeeksFromInput(text: string): number | null {
  return answerOrNull<number>(wasm().timetableTermWeeks(text));
}

/**
 * For each date key, the courses that run that day (its weekday, in its teaching week), by
 * period, then start time; none on a statutory day off. A month grid's days in one call.
 */
export function coursesOnDays<T extends CourseFields>(
  dates: readonly string[],
  courses: readonly T[],
  config: TermFields | null,
): T[][] {
  if (courses.length === 0) return dates.map(() => []);
  const days = answerOrThrow<number[][]>(
    wasm().timetableDays(JSON.stringify(dates), courseJson(courses), configJson(config)),
    "the timetable's days",
  );
  return days.map((day) => day.map((at) => courses[at]!));
}

interface CoreWeekTable {
  rows: PeriodRow[];
  days: number[][];
  grid: number[][][];
  week: number | null;
  term_weeks: number;
  phase: TermPhase;
  weekday: number;
}

/** What the timetable page shows for today, whatever the week. */
export function weekTable<T extends CourseFields>(
  courses: readonly T[],
  config: TermFields | null,
  today: string,
): WeekTable<T> {
  const t = answerOrThrow<CoreWeekTable>(
    wasm().timetableWeek(courseJson(courses), configJson(config), today),
    "the timetable's week",
  );
  const pick = (at: number) => courses[at]!;
  return {
    rows: t.rows,
    days: t.days.map((day) => day.map(pick)),
    grid: t.grid.map((row) => row.map((cell) => cell.map(pick))),
    week: t.week,
    termWeeks: t.term_weeks,
    phase: t.phase,
    weekday: t.weekday,
  };
}

/** The other courses in the candidate's slot whose weeks overlap with it, in the given order. */
export function clashingCourses<T extends CourseFields>(
  courses: readonly T[],
  candidate: CourseFields,
): T[] {
  const clashes = answerOrThrow<number[]>(
    wasm().timetableClashes(courseJson(courses), courseJson([candidate]).slice(1, -1)),
    "the timetable's clash check",
  );
  return clashes.map((at) => courses[at]!);
}
