// The week strip over the agenda: the selected day's week, Monday first, with its caption, the
// buttons that move a week, and one button per day.
import { useMemo } from 'react';
import { addDays, gridCells, isoWeekday, splitDateKey, type GridCell } from '../core';
import { DayLabelText, HolidayBadge } from '../calendar/dayMarks';
import { visibleTasks } from '../calendar/visibility';
import { WEEKDAYS_MONDAY_FIRST } from '../calendar/weekdays';
import { countdownMarksByDate } from '../countdowns/CountdownDayMarks';
import type { Anniversary } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { useWorkspaceFilter } from '../workspaces/visibility';

/** The seven date keys of the week (Monday first) that holds `date`. */
export function weekOf(date: string): string[] {
  const monday = addDays(date, 1 - (isoWeekday(date) ?? 1)) ?? date;
  return Array.from({ length: 7 }, (_, i) => addDays(monday, i) ?? monday);
}

/** "{m}月{d}日". */
export function monthDayText(date: string): string {
  const day = splitDateKey(date);
  return day ? `${day.month}月${day.day}日` : date;
}

export interface DayText {
  holiday: GridCell['holiday'];
  label: string;
  kind: GridCell['kind'];
}

/**
 * The third line of a day: the holiday badge when holidays are shown and the day has one, else
 * the day's label (a fu period named on its first day only), else the lunar day with the lunar
 * display on.
 */
export function dayText(
  cell: GridCell | undefined,
  showHolidays: boolean,
  lunar: boolean,
): DayText {
  const holiday = showHolidays ? (cell?.holiday ?? null) : null;
  if (holiday) return { holiday, label: '', kind: '' };
  if (cell?.label) return { holiday: null, label: cell.label, kind: cell.kind };
  return { holiday: null, label: lunar ? (cell?.lunarDayText ?? '') : '', kind: '' };
}

export function DayTextLine({ text }: { text: DayText }) {
  if (text.holiday) return <HolidayBadge mark={text.holiday} />;
  return text.label ? <DayLabelText text={text.label} kind={text.kind} /> : null;
}

export interface WeekStripProps {
  selectedDay: string;
  today: string;
  showHolidays: boolean;
  lunar: boolean;
  /** The current workspace's countdown days. */
  anniversaries: readonly Anniversary[];
  onSelectDay: (date: string) => void;
}

export function WeekStrip({
  selectedDay,
  today,
  showHolidays,
  lunar,
  anniversaries,
  onSelectDay,
}: WeekStripProps) {
  const days = useMemo(() => weekOf(selectedDay), [selectedDay]);
  const cells = useMemo(() => gridCells(days) ?? [], [days]);
  const countdowns = useMemo(
    () => countdownMarksByDate(anniversaries, days),
    [anniversaries, days],
  );
  const tasksByDate = useTaskStore((s) => s.tasksByDate);
  const visible = useWorkspaceFilter();
  const move = (by: number) => onSelectDay(addDays(selectedDay, by) ?? selectedDay);

  return (
    <div className="day-strip">
      <div className="day-strip__bar">
        <button
          type="button"
          className="day-strip__step"
          aria-label="上一周"
          title="上一周"
          onClick={() => move(-7)}
        >
          ‹
        </button>
        <span className="day-strip__caption">
          {monthDayText(days[0]!)} – {monthDayText(days[6]!)}
        </span>
        <button
          type="button"
          className="day-strip__step"
          aria-label="下一周"
          title="下一周"
          onClick={() => move(7)}
        >
          ›
        </button>
      </div>
      <div className="day-strip__days" role="group" aria-label="本周">
        {days.map((date, i) => {
          const firstCountdown = countdowns.get(date)?.shown[0];
          const open = visibleTasks(tasksByDate[date], visible).some((t) => !t.completed);
          const dot = firstCountdown ? firstCountdown.color : open ? 'var(--brand)' : null;
          const isToday = date === today;
          const selected = date === selectedDay;
          return (
            <button
              type="button"
              key={date}
              className={
                'day-strip__day' +
                (isToday ? ' day-strip__day--today' : '') +
                (selected ? ' day-strip__day--selected' : '')
              }
              data-date={date}
              aria-label={monthDayText(date)}
              aria-pressed={selected}
              aria-current={isToday ? 'date' : undefined}
              onClick={() => onSelectDay(date)}
            >
              <span className="day-strip__weekday">{WEEKDAYS_MONDAY_FIRST[i]!.short}</span>
              <span className="day-strip__number">{splitDateKey(date)?.day}</span>
              <span className="day-strip__text">
                <DayTextLine text={dayText(cells[i], showHolidays, lunar)} />
              </span>
              <span
                className="day-strip__dot"
                data-dot={dot ?? undefined}
                style={dot ? { background: dot } : undefined}
              />
            </button>
          );
        })}
      </div>
    </div>
  );
}
