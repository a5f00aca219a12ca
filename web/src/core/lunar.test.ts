// The wasm build answers the same Chinese-calendar table as the native tests (core/testdata).
import { beforeAll, describe, expect, it } from 'vitest';
import {
  dayInfo,
  dayLabel,
  gridCells,
  gridCellsFrom,
  holidayMark,
  lunarDate,
  lunarDayText,
  lunarMonthDayText,
  lunarYear,
  type DayInfo,
  type DayLabel,
  type HolidayMark,
  type LunarDate,
} from './lunar';
import { initCoreForTests, loadCases } from './testCases';

interface LunarTable {
  lunarDate: { date: string; want: LunarDate | null }[];
  lunarMonthDayText: { date: string; want: string }[];
  dayInfo: { date: string; want: Partial<DayInfo> }[];
  dayLabel: { date: string; firstDayOnly: boolean; want: DayLabel }[];
  lunarDayText: { date: string; want: string }[];
  holidayMark: { date: string; want: HolidayMark | null }[];
}

const table = loadCases<LunarTable>('lunar_cases.json');

beforeAll(initCoreForTests);

function infoOf(key: string): DayInfo {
  const info = dayInfo(key);
  if (!info) throw new Error(`no day information for ${key}`);
  return info;
}

describe('wasm core answers the shared lunar table', () => {
  it.each(table.lunarDate)('lunarDate($date)', ({ date, want }) => {
    expect(lunarDate(date)).toEqual(want);
  });
  it.each(table.lunarMonthDayText)('lunarMonthDayText($date) = $want', ({ date, want }) => {
    expect(lunarMonthDayText(date)).toBe(want);
  });
  it.each(table.dayInfo)('dayInfo($date)', ({ date, want }) => {
    expect(infoOf(date)).toMatchObject(want);
  });
  it.each(table.dayLabel)('dayLabel($date, $firstDayOnly)', ({ date, firstDayOnly, want }) => {
    expect(dayLabel(infoOf(date), { fuFirstDayOnly: firstDayOnly, date })).toEqual(want);
  });
  it.each(table.lunarDayText)('lunarDayText($date) = $want', ({ date, want }) => {
    expect(lunarDayText(infoOf(date))).toBe(want);
  });
  it.each(table.holidayMark)('holidayMark($date)', ({ date, want }) => {
    expect(holidayMark(date)).toEqual(want);
  });
});

describe('the facade', () => {
  it('gives a DayInfo with exactly the fields of the record', () => {
    expect(Object.keys(infoOf('2025-10-06'))).toEqual([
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
    ]);
  });

  it('answers a whole grid in one call, by list or by range', () => {
    const byRange = gridCellsFrom('2025-07-28', 42);
    expect(byRange).toHaveLength(42);
    expect(byRange?.[2]).toEqual({
      date: '2025-07-30',
      label: '中伏',
      kind: 'fu',
      lunarDayText: '初六',
      holiday: null,
    });
    expect(byRange?.[3]?.label).toBe('');
    const byList = gridCells(['2025-10-08', '2025-10-11']);
    expect(byList?.map((c) => c.holiday)).toEqual([
      { kind: 'rest', name: '国庆节·中秋' },
      { kind: 'work', name: '补班' },
    ]);
  });

  it('turns error values into null', () => {
    expect(dayInfo('2025-02-30')).toBeNull();
    expect(dayInfo('1799-12-31')).toBeNull();
    expect(lunarDate('bad')).toBeNull();
    expect(lunarYear('2025-01-28')).toBe(2024);
    expect(lunarMonthDayText('')).toBeNull();
    expect(gridCells(['2025-13-01'])).toBeNull();
    expect(gridCellsFrom('2025-01-01', Number.NaN)).toBeNull();
  });
});
