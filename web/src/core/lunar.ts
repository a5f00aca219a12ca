// The Chinese calendar: day information, the one label of a calendar cell, the lunar day text,
// holiday marks, the lunar date helpers of countdown days, and a whole grid's cells in one call.
// A key the core refuses (malformed, or of a year the calendar does not cover) gives null.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** The Chinese-calendar facts of one Gregorian day. */
export interface DayInfo {
  lunarMonth: string;
  lunarDay: string;
  jieQi: string;
  solarFestivals: string[];
  lunarFestivals: string[];
  fu: string;
  memorial: string;
  yi: string[];
  ji: string[];
  ganzhiYear: string;
  ganzhiMonth: string;
  ganzhiDay: string;
  chong: string;
}

export type DayLabelKind = 'festival' | 'jieqi' | 'fu' | '';

export interface DayLabel {
  text: string;
  kind: DayLabelKind;
}

export interface DayLabelOptions {
  /** Show a fu period's name on its first day only; needs `date` (a date key). */
  fuFirstDayOnly?: boolean;
  date?: string;
}

export interface HolidayMark {
  kind: 'rest' | 'work';
  name: string;
}

/** Lunar year, month (negative for a leap month) and day. */
export interface LunarDate {
  year: number;
  month: number;
  day: number;
}

/** One cell of a calendar grid: its label (first-day rule for fu), lunar text and holiday mark. */
export interface GridCell {
  date: string;
  label: string;
  kind: DayLabelKind;
  lunarDayText: string;
  holiday: HolidayMark | null;
}

const dayInfoFields: readonly (keyof DayInfo)[] = [
  'lunarMonth',
  'lunarDay',
  'jieQi',
  'solarFestivals',
  'lunarFestivals',
  'fu',
  'memorial',
  'yi',
  'ji',
  'ganzhiYear',
  'ganzhiMonth',
  'ganzhiDay',
  'chong',
];

/** The DayInfo of a date key; null for a malformed key or a year the calendar does not cover. */
export function dayInfo(key: string): DayInfo | null {
  const record = answerOrNull<Record<string, unknown>>(wasm().lunarDayInfo(key));
  if (!record) return null;
  const info: Record<string, unknown> = {};
  for (const field of dayInfoFields) info[field] = record[field];
  return info as unknown as DayInfo;
}

export function dayLabel(info: DayInfo, options: DayLabelOptions = {}): DayLabel {
  const text = wasm().lunarDayLabel(
    JSON.stringify(info),
    options.fuFirstDayOnly ?? false,
    options.date ?? '',
  );
  return answerOrNull<DayLabel>(text) ?? { text: '', kind: '' };
}

/** The lunar day name, or on the first day of a month the month name with 月 (正月, 闰六月). */
export function lunarDayText(info: DayInfo): string {
  return answerOrNull<string>(wasm().lunarDayText(JSON.stringify(info))) ?? '';
}

export function holidayMark(key: string): HolidayMark | null {
  return answerOrNull<HolidayMark>(wasm().lunarHolidayMark(key));
}

/** The holiday table in use: its version and the years whose schedule it has. */
export interface HolidayTableInfo {
  version: number;
  years: number[];
}

export function holidayTableInfo(): HolidayTableInfo {
  return answerOrThrow<HolidayTableInfo>(wasm().holidayTableInfo(), 'the holiday table');
}

/**
 * Makes a published holiday table (the core's text form) the one in use when it is newer than
 * the current one. `installed` is false for a table that is not newer; a malformed text throws
 * with the first bad line and changes nothing.
 */
export function installHolidayTable(text: string): { installed: boolean; version: number } {
  return answerOrThrow(wasm().installHolidayTable(text), 'a holiday table');
}

export function lunarDate(key: string): LunarDate | null {
  return answerOrNull<LunarDate>(wasm().lunarDate(key));
}

export function lunarYear(key: string): number | null {
  return lunarDate(key)?.year ?? null;
}

/** 正月初一, 闰六月十五: the lunar month name, 月, the lunar day name. */
export function lunarMonthDayText(key: string): string | null {
  return answerOrNull<string>(wasm().lunarMonthDayText(key));
}

/** Every cell of a grid in one call; null when a key is malformed or out of range. */
export function gridCells(keys: readonly string[]): GridCell[] | null {
  return answerOrNull<GridCell[]>(wasm().lunarGridCells(JSON.stringify(keys)));
}

/** The cells of `count` consecutive days from `firstKey`. */
export function gridCellsFrom(firstKey: string, count: number): GridCell[] | null {
  return answerOrNull<GridCell[]>(wasm().lunarGridCellsFrom(firstKey, count));
}
