// The wasm build answers the same timetable table as the native tests (core/testdata).
import { beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests, loadCases } from './testCases';
import {
  clashingCourses,
  courseTimesCheck,
  coursesOnDays,
  defaultPeriods,
  patternsOverlap,
  periodOutOfOrder,
  periodTemplate,
  termWeeksFromInput,
  validPeriods,
  visibleInWeek,
  weekNumber,
  weekTable,
  type CourseFields,
  type PeriodTimes,
  type TermFields,
} from './timetable';

type Course = CourseFields & { name: string };

interface Table {
  weekNumber: { name: string; term_start: string; date: string; want: number | null }[];
  visibleInWeek: {
    name: string;
    pattern: string | null;
    week: number | null;
    term_weeks: number;
    want: boolean;
  }[];
  patternsOverlap: { a: string | null; b: string; want: boolean }[];
  validPeriods: { name: string; periods: PeriodTimes[] | 'default'; want: boolean }[];
  periodOrder: { name: string; periods: PeriodTimes[] | 'default'; want: number }[];
  courseTimes: { start: string; end: string; want: string }[];
  termWeeksInput: { text: string; want: number | null }[];
  coursesOnDays: { name: string; config: TermFields | null; dates: string[]; want: string[][] }[];
  courses: Course[];
  weekTable: {
    name: string;
    config: TermFields;
    today: string;
    want: { week: number | null; term_weeks: number; phase: string; weekday: number };
  }[];
  clashes: { name: string; candidate: CourseFields; want: string[] }[];
}

const table = loadCases<Table>('timetable_cases.json');
const ids = (list: readonly { id: string }[]) => list.map((c) => c.id);

beforeAll(initCoreForTests);

describe('wasm core answers the shared timetable table', () => {
  it.each(table.weekNumber)('weekNumber: $name', ({ term_start, date, want }) => {
    expect(weekNumber(term_start, date)).toBe(want);
  });
  it.each(table.visibleInWeek)('visibleInWeek: $name', ({ pattern, week, term_weeks, want }) => {
    expect(visibleInWeek(pattern, week, term_weeks)).toBe(want);
  });
  it.each(table.patternsOverlap)('patternsOverlap: $a / $b', ({ a, b, want }) => {
    expect(patternsOverlap(a, b)).toBe(want);
  });
  it.each(table.validPeriods)('validPeriods: $name', ({ periods, want }) => {
    expect(validPeriods(periods === 'default' ? defaultPeriods() : periods)).toBe(want);
  });
  it.each(table.periodOrder)('periodOutOfOrder: $name', ({ periods, want }) => {
    const at = periodOutOfOrder(periods === 'default' ? defaultPeriods() : periods);
    expect(at ?? -1).toBe(want);
  });
  it.each(table.courseTimes)('courseTimesCheck: "$start"–"$end"', ({ start, end, want }) => {
    expect(courseTimesCheck(start, end)).toBe(want);
  });
  it.each(table.termWeeksInput)('termWeeksFromInput: "$text"', ({ text, want }) => {
    expect(termWeeksFromInput(text)).toBe(want);
  });
  it.each(table.coursesOnDays)('coursesOnDays: $name', ({ config, dates, want }) => {
    expect(coursesOnDays(dates, table.courses, config).map(ids)).toEqual(want);
  });
  it.each(table.weekTable)('weekTable: $name', ({ config, today, want }) => {
    const t = weekTable([], config, today);
    expect({ week: t.week, term_weeks: t.termWeeks, phase: t.phase, weekday: t.weekday }).toEqual(
      want,
    );
  });
  it.each(table.clashes)('clashes: $name', ({ candidate, want }) => {
    expect(ids(clashingCourses(table.courses, candidate))).toEqual(want);
  });
});

describe('the facade', () => {
  it('hands back the caller’s own course objects, in grid and day order', () => {
    const t = weekTable(table.courses, null, '2025-09-10');
    const wednesday = t.days[2]!;
    expect(ids(wednesday)).toEqual(['d', 'c', 'a', 'b']);
    expect(wednesday[0]).toBe(table.courses[3]);
    expect(ids(t.grid[1]![2]!)).toEqual(['a', 'b']);
    expect(t.rows.map((r) => r.label)).toEqual(defaultPeriods().map((p) => p.name));
  });

  it('uses the configuration’s own template, else the default one', () => {
    const own = [{ name: '早读', start: '07:30', end: '07:55' }];
    expect(periodTemplate({ term_start: '', term_weeks: 16, periods: own })).toEqual(own);
    const none = periodTemplate({ term_start: '', term_weeks: 16, periods: [] });
    expect(none).toHaveLength(8);
    expect(none[0]).toEqual({ name: '第1节', start: '08:00', end: '08:45' });
    // The default copy belongs to the caller.
    defaultPeriods()[0]!.name = 'changed';
    expect(defaultPeriods()[0]!.name).toBe('第1节');
  });
});
