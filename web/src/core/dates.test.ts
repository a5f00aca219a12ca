// The wasm build answers the same tables of cases as the native tests, so the two builds of the
// core cannot drift apart.
import { beforeAll, describe, expect, it } from 'vitest';
import {
  addDays,
  addMonths,
  addYears,
  coreVersion,
  dateKey,
  dayDiff,
  dayOfWeek,
  gridDays,
  isValidDateKey,
  monthKey,
  monthRange,
  nthWeekdayOfMonth,
  parseDateKey,
  splitDateKey,
  toDateKey,
  toMonthKey,
  weekViewStart,
} from './index';
import { initCoreForTests, loadCases } from './testCases';

interface DateKeyTable {
  dayDiff: { a: string; b: string; want: number | null }[];
  addDays: { key: string; n: number; want: string | null }[];
  isValidDateKey: { key: string; want: boolean }[];
  dayOfWeek: { key: string; want: number }[];
  dateKey: { year: number; month: number; day: number; want: string | null }[];
  splitDateKey: { key: string; want: { year: number; month: number; day: number } | null }[];
}

interface CalendarTable {
  addMonths: { key: string; n: number; want: string }[];
  addYears: { key: string; n: number; want: string }[];
  nthWeekdayOfMonth: {
    year: number;
    month: number;
    n: number;
    weekday: number;
    want: string | null;
  }[];
  monthRange: { key: string; want: [string, string] }[];
  gridDays: {
    month: string;
    weeks: number;
    hidden: number[];
    today: string;
    first: string;
    last: string;
    count: number;
  }[];
  weekViewStart: { month: string; today: string; want: string }[];
}

const keys = loadCases<DateKeyTable>('date_key_cases.json');
const calendar = loadCases<CalendarTable>('calendar_cases.json');

beforeAll(initCoreForTests);

describe('date keys', () => {
  it.each(keys.dayDiff)('dayDiff($a, $b) = $want', ({ a, b, want }) => {
    expect(dayDiff(a, b)).toBe(want);
  });
  it.each(keys.addDays)('addDays($key, $n) = $want', ({ key, n, want }) => {
    expect(addDays(key, n)).toBe(want);
  });
  it.each(keys.isValidDateKey)('isValidDateKey($key) = $want', ({ key, want }) => {
    expect(isValidDateKey(key)).toBe(want);
  });
  it.each(keys.dayOfWeek)('dayOfWeek($key) = $want', ({ key, want }) => {
    expect(dayOfWeek(key)).toBe(want);
  });
  it.each(keys.dateKey)('dateKey($year, $month, $day) = $want', ({ year, month, day, want }) => {
    expect(dateKey(year, month, day)).toBe(want);
    if (want !== null) expect(splitDateKey(want)).toEqual({ year, month, day });
  });
  it.each(keys.splitDateKey)('splitDateKey("$key")', ({ key, want }) => {
    expect(splitDateKey(key)).toEqual(want);
  });
  it('builds no key from numbers the boundary cannot carry', () => {
    for (const [y, m, d] of [
      [2025.5, 1, 1],
      [2025, Number.NaN, 1],
      [2025, 1, Number.POSITIVE_INFINITY],
      [2 ** 32 + 2025, 1, 1],
    ] as const) {
      expect(dateKey(y, m, d)).toBeNull();
    }
  });
  it('names months by the prefix of their first day', () => {
    expect(monthKey(2025, 3)).toBe('2025-03');
    expect(monthKey(7, 12)).toBe('0007-12');
    expect(monthKey(2025, 13)).toBeNull();
  });
});

describe('month arithmetic and grids', () => {
  it.each(calendar.addMonths)('addMonths($key, $n) = $want', ({ key, n, want }) => {
    expect(addMonths(key, n)).toBe(want);
  });
  it.each(calendar.addYears)('addYears($key, $n) = $want', ({ key, n, want }) => {
    expect(addYears(key, n)).toBe(want);
  });
  it.each(calendar.nthWeekdayOfMonth)(
    'nthWeekdayOfMonth($year, $month, $n, $weekday) = $want',
    ({ year, month, n, weekday, want }) => {
      expect(nthWeekdayOfMonth(year, month, n, weekday)).toBe(want);
    },
  );
  it.each(calendar.monthRange)('monthRange($key)', ({ key, want }) => {
    expect(monthRange(key)).toEqual(want);
  });
  it.each(calendar.gridDays)(
    'gridDays($month, $weeks, $hidden, $today)',
    ({ month, weeks, hidden, today, first, last, count }) => {
      const days = gridDays(month, weeks, hidden, today);
      expect(days).toHaveLength(count);
      expect([days[0], days.at(-1)]).toEqual([first, last]);
    },
  );
  it.each(calendar.weekViewStart)(
    'weekViewStart($month, $today) = $want',
    ({ month, today, want }) => {
      expect(weekViewStart(month, today)).toBe(want);
    },
  );
});

describe('the edge between Date and keys', () => {
  it('uses the local calendar day of a Date', () => {
    expect(toDateKey(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
    expect(toMonthKey(new Date(2025, 0, 5))).toBe('2025-01');
    expect(dayDiff(new Date(2025, 2, 31, 1), new Date(2025, 2, 29, 23))).toBe(2);
  });
  it('parses a key to local midnight, rolling over like a Date and refusing other forms', () => {
    expect(parseDateKey('2025-01-05')).toEqual(new Date(2025, 0, 5));
    expect(parseDateKey('2025-02-30')).toEqual(new Date(2025, 2, 2));
    expect(parseDateKey('0099-03-01').getFullYear()).toBe(99);
    expect(Number.isNaN(parseDateKey('2025-1-5').getTime())).toBe(true);
  });
  it('reports the core version and null for malformed input', () => {
    expect(coreVersion()).toMatch(/^\d+\.\d+\.\d+$/);
    expect(dayOfWeek('not a key')).toBeNull();
    expect(addDays('2025-01-05', Number.NaN)).toBeNull();
    expect(addMonths('2025-01-05', 0.5)).toBeNull();
    expect(gridDays('2025-13', 0, [], '2025-01-01')).toEqual([]);
  });
});
