// The week view: seven columns from the Monday of the anchor's week (rest days are never hidden
// here), each with its header, the features' top marks (the countdown days), the day's tasks in
// task order and, with reminders on, the day's reminders. Each column watches only its own day's
// list.
import { Fragment, memo, useEffect, useMemo, useState } from 'react';
import { addDays, sortTasks, splitDateKey, toDateKey, type GridCell } from '../core';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { sameMarks, useDayMarks, useFeatures, type CellMarks } from '../shell/feature';
import { useDisplaySettings } from '../shell/settings';
import { BellIcon } from '../shell/ui';
import type { Reminder } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { HolidayBadge, TaskLineBody } from './dayMarks';
import { useGridCells } from './holidayTable';
import { taskTooltip } from './taskLines';
import { visibleTasks } from './visibility';
import { useWorkspaceFilter } from '../workspaces/visibility';
import { WEEKDAYS_MONDAY_FIRST } from './weekdays';

export interface WeekViewProps {
  /** Date key of the week's Monday. */
  start: string;
  today: string;
  showHolidays: boolean;
  onOpenDay: (date: string) => void;
}

const TOP_SLOT = ['top'] as const;

export function weekDays(start: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(start, i) ?? start);
}

/** "HH:MM" of an epoch time in local time. */
export function clockText(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/**
 * The unfinished reminders due on each of `days`, by the local day of their trigger time,
 * ascending. Reminders belong to no view of a workspace: every workspace's are here.
 */
export function remindersByDay(
  reminders: readonly Reminder[],
  days: readonly string[],
): Map<string, Reminder[]> {
  const wanted = new Set(days);
  const out = new Map<string, Reminder[]>();
  for (const reminder of reminders) {
    if (reminder.finished || reminder.deleted_at !== null) continue;
    const day = toDateKey(new Date(reminder.trigger_at));
    if (!wanted.has(day)) continue;
    const list = out.get(day);
    if (list) list.push(reminder);
    else out.set(day, [reminder]);
  }
  for (const list of out.values()) list.sort((a, b) => a.trigger_at - b.trigger_at);
  return out;
}

/** Timers wait at most this long; a longer wait is taken in steps. */
const MAX_TIMER_MS = 2 ** 31 - 1;

/** The time the view was last drawn at, moved on whenever one of `times` comes to pass. */
function useClockPassing(times: readonly number[]): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const ahead = times.filter((t) => t > now);
    if (ahead.length === 0) return;
    const wait = Math.max(0, Math.min(...ahead) - Date.now());
    const timer = setTimeout(() => setNow(Date.now()), Math.min(wait, MAX_TIMER_MS));
    return () => clearTimeout(timer);
  }, [times, now]);
  return now;
}

const NO_REMINDERS: readonly Reminder[] = [];

export function WeekView({ start, today, showHolidays, onOpenDay }: WeekViewProps) {
  const days = useMemo(() => weekDays(start), [start]);
  const cells = useGridCells(days);
  const settings = useDisplaySettings((s) => s.settings);
  const marks = useDayMarks(useFeatures(), days, settings, TOP_SLOT);
  const showReminder = settings.showReminder;
  const allReminders = useReminderStore((s) => s.reminders);
  useEffect(() => {
    if (showReminder)
      useReminderStore
        .getState()
        .fetchAll()
        .catch(() => undefined);
  }, [showReminder]);
  const reminders = useMemo(
    () => (showReminder ? remindersByDay(allReminders, days) : new Map<string, Reminder[]>()),
    [showReminder, allReminders, days],
  );
  const times = useMemo(
    () => [...reminders.values()].flatMap((list) => list.map((r) => r.trigger_at)),
    [reminders],
  );
  const now = useClockPassing(times);
  return (
    <div className="cal-week" aria-label="周视图">
      {days.map((date, i) => (
        <WeekColumn
          key={date}
          date={date}
          weekday={WEEKDAYS_MONDAY_FIRST[i]!.long}
          cell={cells[i]}
          isToday={date === today}
          marks={marks}
          showHolidays={showHolidays}
          reminders={reminders.get(date) ?? NO_REMINDERS}
          now={reminders.has(date) ? now : 0}
          onOpenDay={onOpenDay}
        />
      ))}
    </div>
  );
}

interface WeekColumnProps {
  date: string;
  weekday: string;
  cell: GridCell | undefined;
  isToday: boolean;
  marks: readonly CellMarks[];
  showHolidays: boolean;
  /** The day's unfinished reminders, ascending. */
  reminders: readonly Reminder[];
  /** The time a reminder counts as passed at; only read when the day has reminders. */
  now: number;
  onOpenDay: (date: string) => void;
}

const WEEK_CELL = { view: 'week', compact: false, cellFontSize: 12 } as const;

const WeekColumn = memo(function WeekColumn({
  date,
  weekday,
  cell,
  isToday,
  marks,
  showHolidays,
  reminders,
  now,
  onOpenDay,
}: WeekColumnProps) {
  const dayTasks = useTaskStore((s) => s.tasksByDate[date]);
  const visible = useWorkspaceFilter();
  const sorted = useMemo(() => sortTasks(visibleTasks(dayTasks, visible)), [dayTasks, visible]);
  const holiday = showHolidays ? (cell?.holiday ?? null) : null;
  const day = splitDateKey(date);
  const top = marks
    .map((m) => m.draw(date, WEEK_CELL))
    .filter((node) => node !== null && node !== undefined && node !== false);
  const empty = sorted.length === 0 && top.length === 0 && reminders.length === 0;
  return (
    <section
      className={`cal-week__day${isToday ? ' cal-week__day--today' : ''}`}
      data-date={date}
      aria-label={date}
      onClick={() => onOpenDay(date)}
    >
      <header className="cal-week__head">
        <span className="cal-week__weekday">{weekday}</span>
        <span className="cal-week__date">{day ? `${day.month}/${day.day}` : date}</span>
        {holiday && <HolidayBadge mark={holiday} />}
      </header>
      <ul className="cal-week__body">
        {top.length > 0 && (
          <li className="cal-week__marks">
            {top.map((node, i) => (
              <Fragment key={i}>{node}</Fragment>
            ))}
          </li>
        )}
        {sorted.map((task) => (
          <li
            key={task.id}
            className={`cal-task${task.completed ? ' cal-task--done' : ''}`}
            data-task-id={task.id}
            title={taskTooltip(task)}
          >
            <TaskLineBody task={task} />
          </li>
        ))}
        {reminders.map((reminder) => {
          const time = clockText(reminder.trigger_at);
          const passed = reminder.trigger_at <= now;
          return (
            <li
              key={reminder.id}
              className={`cal-reminder${passed ? ' cal-reminder--passed' : ' cal-reminder--ahead'}`}
              data-reminder-id={reminder.id}
              title={`${time} 提醒 · ${reminder.content}`}
            >
              <BellIcon />
              <span className="cal-reminder__time">{time}</span>
              <span className="cal-reminder__content">{reminder.content}</span>
            </li>
          );
        })}
        {empty && <li className="cal-week__none">—</li>}
      </ul>
    </section>
  );
}, sameColumn);

/** Props compare as React's memo does, except the marks, which compare mark by mark. */
function sameColumn(a: WeekColumnProps, b: WeekColumnProps): boolean {
  const keys = Object.keys(a) as (keyof WeekColumnProps)[];
  return keys.every((k) => (k === 'marks' ? sameMarks(a.marks, b.marks) : Object.is(a[k], b[k])));
}
