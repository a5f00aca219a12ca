// Date keys (YYYY-MM-DD) and month keys (YYYY-MM) of local calendar days, and the date rules the
// views share. A JavaScript Date is turned into its local year, month and day here, at the edge;
// everything after that is civil-date arithmetic in the core. The core's error values (NaN, an
// empty text, -1) become null.
import { wasm } from './module';

/** A date key, or a Date standing for its local day. */
export type Day = string | Date;

function key(day: Day): string {
  return typeof day === 'string' ? day : toDateKey(day);
}

export function coreVersion(): string {
  return wasm().coreVersion();
}

/** The date key of a Date's local calendar day: 5 January 2025 → "2025-01-05". */
export function toDateKey(date: Date): string {
  return wasm().dateKey(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** The month key of a Date's local month: "2025-01". */
export function toMonthKey(date: Date): string {
  return toDateKey(date).slice(0, 7);
}

/** Local midnight of a key's day, built from its three numbers without validating them
 * ("2025-02-30" is 2 March); an Invalid Date when the text is not of the key's form. */
export function parseDateKey(dateKey: string): Date {
  const parts = wasm().parseDateKey(dateKey);
  if (!parts) return new Date(Number.NaN);
  const [y, m, d] = JSON.parse(parts) as [number, number, number];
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
  const d = wasm().dayDiff(key(a), key(b));
  return Number.isNaN(d) ? null : d;
}

/** The key n days after a day; null for a malformed key. */
export function addDays(day: Day, n: number): string | null {
  return wasm().addDays(key(day), n) || null;
}

/** Same day of month n months later, clamped to a shorter month's last day. */
export function addMonths(day: Day, n: number): string | null {
  return wasm().addMonths(key(day), n) || null;
}

/** Twelve months per year with the same clamping: 29 February + 1 year = 28 February. */
export function addYears(day: Day, n: number): string | null {
  return wasm().addYears(key(day), n) || null;
}

export function isValidDateKey(dateKey: string): boolean {
  return wasm().isValidDateKey(dateKey);
}

/** 0 = Sunday … 6 = Saturday; null for a malformed key. */
export function dayOfWeek(day: Day): number | null {
  const d = wasm().dayOfWeek(key(day));
  return d < 0 ? null : d;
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
  const range = wasm().monthRange(key(day));
  return range ? (JSON.parse(range) as [string, string]) : null;
}

/** The last day of a month, from its month key. */
export function lastDayOfMonth(monthKey: string): string | null {
  return wasm().lastDayOfMonth(monthKey) || null;
}

/** The n-th (1-5) ISO weekday (1 = Monday … 7 = Sunday) of a month, or null if there is none. */
export function nthWeekdayOfMonth(
  year: number,
  month: number,
  n: number,
  isoWeekday: number,
): string | null {
  return wasm().nthWeekdayOfMonth(year, month, n, isoWeekday) || null;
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
  return days ? (JSON.parse(days) as string[]) : [];
}

/** First day of the seven-day week view for an anchor month. */
export function weekViewStart(anchorMonth: string, today: Day): string | null {
  return wasm().weekViewStart(anchorMonth, key(today)) || null;
}
