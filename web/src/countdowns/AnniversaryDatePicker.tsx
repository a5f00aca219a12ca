// The countdown editor's date picker: a month of days (Monday first), a page of twelve years and
// the twelve months, with the chosen day written out below. In the lunar mode each day of the
// month carries its lunar day name, all of them from one core call per shown month. The value is
// always a Gregorian date key; the lunar mode only changes what is shown.
import { useMemo, useState } from 'react';
import {
  gridCellsFrom,
  gridDays,
  lastDayOfMonth,
  lunarMonthDayText,
  lunarYear,
  monthKey,
  splitDateKey,
} from '../core';
import './editor.css';

const WEEKDAY_HEADS = ['一', '二', '三', '四', '五', '六', '日'];
const YEARS_PER_PAGE = 12;
/** The first year of the year page is this many years before the year first shown. */
const YEARS_BEFORE = 5;
const FIRST_YEAR = 1;
const LAST_YEAR = 9999;

type View = 'day' | 'year' | 'month';

export interface AnniversaryDatePickerProps {
  /** The chosen day's date key, or null while none is chosen. */
  value: string | null;
  onChange: (key: string) => void;
  lunar: boolean;
  /** Today's date key: ringed, and the month shown first when nothing is chosen. */
  today: string;
}

/** "已选择：2025-05-01", in the lunar mode followed by "（农历2025年四月初四）". */
export function chosenDateText(value: string | null, lunar: boolean): string {
  if (!value) return '点击选择目标日期';
  const text = `已选择：${value}`;
  if (!lunar) return text;
  const year = lunarYear(value);
  const monthDay = lunarMonthDayText(value);
  return year === null || monthDay === null ? text : `${text}（农历${year}年${monthDay}）`;
}

const clampYear = (year: number) => Math.min(LAST_YEAR, Math.max(FIRST_YEAR, year));

export function AnniversaryDatePicker({
  value,
  onChange,
  lunar,
  today,
}: AnniversaryDatePickerProps) {
  const [shown, setShown] = useState(() => {
    const parts = splitDateKey(value ?? '') ?? splitDateKey(today);
    return { year: parts?.year ?? 2000, month: parts?.month ?? 1 };
  });
  const [view, setView] = useState<View>('day');
  const [yearStart, setYearStart] = useState(() => shown.year - YEARS_BEFORE);

  const shownMonth = monthKey(shown.year, shown.month);
  const days = useMemo(
    () => (shownMonth ? gridDays(shownMonth, 0, [], today) : []),
    [shownMonth, today],
  );
  // Lunar names for the days of the shown month only; a month the lunar calendar does not cover
  // shows the plain numbers.
  const lunarNames = useMemo(() => {
    const names = new Map<string, string>();
    if (!lunar || !shownMonth) return names;
    const last = splitDateKey(lastDayOfMonth(shownMonth) ?? '');
    const cells = last ? gridCellsFrom(`${shownMonth}-01`, last.day) : null;
    for (const cell of cells ?? []) names.set(cell.date, cell.lunarDayText);
    return names;
  }, [lunar, shownMonth]);

  const moveMonth = (step: number) => {
    const index = shown.year * 12 + shown.month - 1 + step;
    const year = Math.floor(index / 12);
    if (year < FIRST_YEAR || year > LAST_YEAR) return;
    setShown({ year, month: (index % 12) + 1 });
  };
  const page = (step: number) => {
    if (view === 'day') moveMonth(step);
    else setYearStart((start) => clampYear(start + step * YEARS_PER_PAGE));
  };
  const toggle = (next: View) => setView((current) => (current === next ? 'day' : next));

  const pick = (key: string) => {
    const parts = splitDateKey(key);
    if (parts && (parts.year !== shown.year || parts.month !== shown.month)) {
      setShown({ year: parts.year, month: parts.month });
    }
    onChange(key);
  };

  const pageLabel = view === 'day' ? ['上个月', '下个月'] : ['前 12 年', '后 12 年'];

  return (
    <div className="ann-picker">
      <div className="ann-picker__header">
        <button
          type="button"
          className="ann-picker__nav"
          aria-label={pageLabel[0]}
          onClick={() => page(-1)}
        >
          ‹
        </button>
        <button
          type="button"
          className="ann-picker__title"
          aria-pressed={view === 'year'}
          onClick={() => toggle('year')}
        >
          {shown.year} 年
        </button>
        <button
          type="button"
          className="ann-picker__title"
          aria-pressed={view === 'month'}
          onClick={() => toggle('month')}
        >
          {shown.month} 月
        </button>
        <button
          type="button"
          className="ann-picker__nav"
          aria-label={pageLabel[1]}
          onClick={() => page(1)}
        >
          ›
        </button>
      </div>

      {view === 'day' && (
        <div
          className="ann-picker__days"
          role="group"
          aria-label={`${shown.year} 年 ${shown.month} 月`}
        >
          {WEEKDAY_HEADS.map((head) => (
            <span key={head} className="ann-picker__weekday" aria-hidden="true">
              {head}
            </span>
          ))}
          {days.map((key) => {
            const parts = splitDateKey(key);
            const outside = parts?.month !== shown.month;
            const lunarName = outside ? undefined : lunarNames.get(key);
            const classes = ['ann-picker__day'];
            if (outside) classes.push('ann-picker__day--outside');
            if (key === today) classes.push('ann-picker__day--today');
            if (key === value) classes.push('ann-picker__day--chosen');
            if (lunarName) classes.push('ann-picker__day--lunar');
            return (
              <button
                key={key}
                type="button"
                className={classes.join(' ')}
                aria-label={key}
                aria-pressed={key === value}
                aria-current={key === today ? 'date' : undefined}
                onClick={() => pick(key)}
              >
                {lunarName ? (
                  <>
                    <span className="ann-picker__lunar">{lunarName}</span>
                    <span className="ann-picker__solar-small">{parts?.day}</span>
                  </>
                ) : (
                  parts?.day
                )}
              </button>
            );
          })}
        </div>
      )}

      {view === 'year' && (
        <div className="ann-picker__choices" role="group" aria-label="选择年份">
          {Array.from({ length: YEARS_PER_PAGE }, (_, i) => yearStart + i)
            .filter((year) => year >= FIRST_YEAR && year <= LAST_YEAR)
            .map((year) => (
              <button
                key={year}
                type="button"
                className={`ann-picker__choice${year === shown.year ? ' ann-picker__choice--on' : ''}`}
                aria-pressed={year === shown.year}
                onClick={() => {
                  setShown({ year, month: shown.month });
                  setView('day');
                }}
              >
                {year}
              </button>
            ))}
        </div>
      )}

      {view === 'month' && (
        <div className="ann-picker__choices" role="group" aria-label="选择月份">
          {Array.from({ length: 12 }, (_, i) => i + 1).map((month) => (
            <button
              key={month}
              type="button"
              className={`ann-picker__choice${month === shown.month ? ' ann-picker__choice--on' : ''}`}
              aria-pressed={month === shown.month}
              onClick={() => {
                setShown({ year: shown.year, month });
                setView('day');
              }}
            >
              {month} 月
            </button>
          ))}
        </div>
      )}

      <p className="ann-picker__chosen">{chosenDateText(value, lunar)}</p>
    </div>
  );
}
