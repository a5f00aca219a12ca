// The month picker of the calendar header: a year row and the twelve months. It reports the
// first day of the chosen month.
import { useEffect, useRef, useState } from 'react';
import { dateKey, splitDateKey } from '../core';
import { Panel } from '../shell/ui';

export interface MonthPickerProps {
  /** Date key of the displayed period. */
  anchor: string;
  today: string;
  narrow: boolean;
  onPick: (firstDay: string) => void;
}

export const MONTH_NAMES = [
  '一月',
  '二月',
  '三月',
  '四月',
  '五月',
  '六月',
  '七月',
  '八月',
  '九月',
  '十月',
  '十一月',
  '十二月',
] as const;

// A date key holds a four-digit year, so the buttons stop at its ends.
const clampYear = (y: number) => Math.min(9999, Math.max(1, y));

/** The key of a month's first day; "" for a month that is none (the buttons offer none). */
export function firstDayOf(year: number, month: number): string {
  return dateKey(year, month, 1) ?? '';
}

export function MonthPicker({ anchor, today, narrow, onPick }: MonthPickerProps) {
  const anchorDay = splitDateKey(anchor);
  const anchorYear = anchorDay?.year ?? Number.NaN;
  const anchorMonth = anchorDay?.month ?? Number.NaN;
  const todayDay = splitDateKey(today);
  const [open, setOpen] = useState(false);
  const [year, setYear] = useState(anchorYear);
  const [yearText, setYearText] = useState(String(anchorYear));
  const box = useRef<HTMLDivElement>(null);

  const toggle = () => {
    if (!open) setPickerYear(anchorYear);
    setOpen(!open);
  };
  const setPickerYear = (y: number) => {
    setYear(y);
    setYearText(String(y));
  };
  const pick = (key: string) => {
    setOpen(false);
    onPick(key);
  };

  // The drop-down closes on a press anywhere outside it.
  useEffect(() => {
    if (!open || narrow) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target))
        setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, narrow]);

  const content = (
    <div className="cal-picker">
      <div className="cal-picker__year">
        <button
          type="button"
          className="cal-icon-button"
          aria-label="上一年"
          onClick={() => setPickerYear(clampYear(year - 1))}
        >
          ‹
        </button>
        <label className="cal-picker__year-field">
          <input
            type="text"
            inputMode="numeric"
            aria-label="年份"
            value={yearText}
            onChange={(e) => {
              const text = e.currentTarget.value.replace(/\D/g, '').slice(0, 4);
              setYearText(text);
              const y = Number(text);
              if (text.length === 4 && y >= 1900 && y <= 2100) setYear(y);
            }}
          />
          年
        </label>
        <button
          type="button"
          className="cal-icon-button"
          aria-label="下一年"
          onClick={() => setPickerYear(clampYear(year + 1))}
        >
          ›
        </button>
      </div>
      <div className="cal-picker__months">
        {MONTH_NAMES.map((name, i) => {
          const current = year === anchorYear && i + 1 === anchorMonth;
          return (
            <button
              type="button"
              key={name}
              className={`cal-picker__month${current ? ' cal-picker__month--on' : ''}`}
              aria-pressed={current}
              onClick={() => pick(firstDayOf(year, i + 1))}
            >
              {name}
            </button>
          );
        })}
      </div>
      <button
        type="button"
        className="cal-button"
        onClick={() => todayDay && pick(firstDayOf(todayDay.year, todayDay.month))}
      >
        回到今天
      </button>
    </div>
  );

  return (
    <div className="cal-picker-box" ref={box}>
      <button
        type="button"
        className="cal-picker-button"
        title="选择月份"
        aria-expanded={open}
        onClick={toggle}
      >
        {anchorYear} 年 {anchorMonth} 月
        <span className={`cal-chevron${open ? ' cal-chevron--open' : ''}`} aria-hidden="true">
          ▾
        </span>
      </button>
      {open && !narrow && (
        <div className="cal-picker-drop" role="dialog" aria-label="选择月份">
          {content}
        </div>
      )}
      {open && narrow && (
        <Panel title="选择月份" size="sm" onClose={() => setOpen(false)}>
          {content}
        </Panel>
      )}
    </div>
  );
}
