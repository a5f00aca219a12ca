// Date keys (YYYY-MM-DD) and month keys (YYYY-MM) of local calendar days, and the date rules the
// views share. A JavaScript Date is turned into its local year, month and day here, at the edge;
// everything after that is civil-date arithmetic in the core. A key the core refuses gives null.
import { wasm } from './module';
import { answerOrNull } from './result';

/** A date key, or a Date standing for its local day. */
export type Day = string | Date;

function key(day: Day): string {
  return typeof day === 'string' ? day : toDateKey(day);
}

export function coreVersion(): string {
  return wasm().coreVersion();
}

/** The three numbers of a date key; month 1-12. */
export interface DateParts {
  year: number;
  month: number;
  day: number;
}

/**
 * The date key of a real day from its three numbers, month 1-12: dateKey(2025, 1, 5) is
 * "2025-01-05". Null when they name no day: nothing rolls over, so 30 February, month 13, day 0
 * and a year outside 0-9999 (which four digits cannot hold) are null, never a neighbouring day.
 */
export function dateKey(year: number, month: number, day: number): string | null {
  // The boundary carries 32-bit integers; anything else would arrive as some other number.
  const whole = (n: number) => Number.isInteger(n) && Math.abs(n) < 2 ** 31;
  if (!whole(year) || !whole(month) || !whole(day)) return null;
  return answerOrNull<string>(wasm().dateKey(year, month, day));
}

/** The month key of a real month, month 1-12: monthKey(2025, 3) is "2025-03"; null as for
 * dateKey. */
export function monthKey(year: number, month: number): string | null {
  return dateKey(year, month, 1)?.slice(0, 7) ?? null;
}

/** The numbers of a key that names a real day ("2025-01-05" → 2025, 1, 5); null for any other
 * text, also "2025-02-30". */
export function splitDateKey(key: string): DateParts | null {
  return answerOrNull<DateParts>(wasm().splitDateKey(key));
}

/** The date key of a Date's local calendar day: 5 January 2025 → "2025-01-05". */
export function toDateKey(date: Date): string {
  // A Date's local day is always real; an Invalid Date has none, and gives "".
  return dateKey(date.getFullYear(), date.getMonth() + 1, date.getDate()) ?? '';
}

/** The month key of a Date's local month: "2025-01". */
export function toMonthKey(date: Date): string {
  return toDateKey(date).slice(0, 7);
}

/** Local midnight of a key's day, built from its three numbers without validating them
 * ("2025-02-30" is 2 March); an Invalid Date when the text is not of the key's form. */
export function parseDateKey(dateKey: string): Date {
  const parts = answerOrNull<[number, number, number]>(wasm().parseDateKey(dateKey));
  if (!parts) return new Date(Number.NaN);
  const [y, m, d] = parts;
  return localDate(y, m, d);
}

/** Local midnight (or the given time) of a civil date; years below 100 are taken literally. */
export function localDate(y: number, m: number, d: number, h = 0, mi = 0, s = 0, ms = 0): Date {
  const date = new Date(2000, 0, 1);
  date.setFullYear(y, m - 1, d);
  date.setHours(h, mi, s, ms);
  return date;
}

/** Calendar days from b to a (positive when a is later); null for a malformed key. */
export function dayDiff(a: Day, b: Day): number | null {
  return answerOrNull<number>(wasm().dayDiff(key(a), key(b)));
}

/** The key n days after a day; null for a malformed key. */
export function addDays(day: Day, n: number): string | null {
  return answerOrNull<string>(wasm().addDays(key(day), n));
}

/** Same day of month n months later, clamped to a shorter month's last day. */
export function addMonths(day: Day, n: number): string | null {
  return answerOrNull<string>(wasm().addMonths(key(day), n));
}

/** Twelve months per year with the same clamping: 29 February + 1 year = 28 February. */
export function addYears(day: Day, n: number): string | null {
  return answerOrNull<string>(wasm().addYears(key(day), n));
}

export function isValidDateKey(dateKey: string): boolean {
  return wasm().isValidDateKey(dateKey);
}

/** 0 = Sunday … 6 = Saturday; null for a malformed key. */
export function dayOfWeek(day: Day): number | null {
  return answerOrNull<number>(wasm().dayOfWeek(key(day)));
}

/** 1 = Monday … 7 = Sunday; null for a malformed key. */
export function isoWeekday(day: Day): number | null {
  const d = dayOfWeek(day);
  return d === null ? null : d === 0 ? 7 : d;
}

export function isLeapYear(year: number): boolean {
  return wasm().isLeapYear(year);
}

/** First and last date keys of a day's month. */
export function monthRange(day: Day): [string, string] | null {
  return answerOrNull<[string, string]>(wasm().monthRange(key(day)));
}

/** The last day of a month, from its month key. */
export function lastDayOfMonth(monthKey: string): string | null {
  return answerOrNull<string>(wasm().lastDayOfMonth(monthKey));
}

/** The n-th (1-5) ISO weekday (1 = Monday … 7 = Sunday) of a month, or null if there is none. */
export function nthWeekdayOfMonth(
  year: number,
  month: number,
  n: number,
  isoWeekday: number,
): string | null {
  return answerOrNull<string>(wasm().nthWeekdayOfMonth(year, month, n, isoWeekday));
}

/**
 * The date keys a calendar grid shows, in order. With weeks > 0: that many weeks from the Monday
 * of today's week; otherwise the whole weeks around the anchor month. Days whose day-of-week
 * number (0 = Sunday) is in `hidden` are left out.
 */
export function gridDays(
  anchorMonth: string,
  weeks: number,
  hidden: readonly number[],
  today: Day,
): string[] {
  let mask = 0;
  for (const d of hidden) if (Number.isInteger(d) && d >= 0 && d <= 6) mask |= 1 << d;
  const days = wasm().gridDays(anchorMonth, Math.max(0, Math.trunc(weeks) || 0), mask, key(today));
  return answerOrNull<string[]>(days) ?? [];
}

/** First day of the seven-day week view for an anchor month. */
export function weekViewStart(anchorMonth: string, today: Day): string | null {
  return answerOrNull<string>(wasm().weekViewStart(anchorMonth, key(today)));
}
