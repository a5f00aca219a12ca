// The week view: seven columns from the Monday of the anchor's week (rest days are never hidden
// here), each with its header, the features' top marks (the countdown days) and the day's tasks
// in task order. Each column watches only its own day's list.
import { Fragment, memo, useMemo } from 'react';
import { addDays, gridCells, sortTasks, splitDateKey, type GridCell } from '../core';
import { sameMarks, useDayMarks, useFeatures, type CellMarks } from '../shell/feature';
import { useDisplaySettings } from '../shell/settings';
import { useTaskStore } from '../tasks/taskStore';
import { HolidayBadge, TaskLineBody } from './dayMarks';
import { taskTooltip } from './taskLines';
import { visibleTasks } from './visibility';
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

export function WeekView({ start, today, showHolidays, onOpenDay }: WeekViewProps) {
  const days = useMemo(() => weekDays(start), [start]);
  const cells = useMemo(() => gridCells(days) ?? [], [days]);
  const settings = useDisplaySettings((s) => s.settings);
  const marks = useDayMarks(useFeatures(), days, settings, TOP_SLOT);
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
  onOpenDay,
}: WeekColumnProps) {
  const dayTasks = useTaskStore((s) => s.tasksByDate[date]);
  const sorted = useMemo(() => sortTasks(visibleTasks(dayTasks)), [dayTasks]);
  const holiday = showHolidays ? (cell?.holiday ?? null) : null;
  const day = splitDateKey(date);
  const top = marks
    .map((m) => m.draw(date, WEEK_CELL))
    .filter((node) => node !== null && node !== undefined && node !== false);
  // With reminders on, the day's reminders join the body below the tasks; "—" stands only when
  // the column has nothing at all.
  const empty = sorted.length === 0 && top.length === 0;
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
