// Date keys: the core's error values (NaN, an empty text, -1) become null here.
import { wasm } from './module';

export function coreVersion(): string {
  return wasm().coreVersion();
}

/** The date key (YYYY-MM-DD) of a Date's local calendar day. */
export function toDateKey(date: Date): string {
  return wasm().dateKey(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** Calendar days from b to a (positive when a is later); null for a malformed key. */
export function dayDiff(a: string, b: string): number | null {
  const d = wasm().dayDiff(a, b);
  return Number.isNaN(d) ? null : d;
}

/** The key n days after `key`; null for a malformed key. */
export function addDays(key: string, n: number): string | null {
  return wasm().addDays(key, n) || null;
}

export function isValidDateKey(key: string): boolean {
  return wasm().isValidDateKey(key);
}

/** 0 = Sunday … 6 = Saturday; null for a malformed key. */
export function dayOfWeek(key: string): number | null {
  const d = wasm().dayOfWeek(key);
  return d < 0 ? null : d;
}

export function isLeapYear(year: number): boolean {
  return wasm().isLeapYear(year);
}
