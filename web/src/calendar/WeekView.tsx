// The week view: seven columns from the Monday of the anchor's week (rest days are never hidden
// here), each with its header and the day's tasks in task order. Each column watches only its
// own day's list.
import { memo, useMemo } from 'react';
import { addDays, gridCells, sortTasks, splitDateKey, type GridCell } from '../core';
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

export function weekDays(start: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(start, i) ?? start);
}

export function WeekView({ start, today, showHolidays, onOpenDay }: WeekViewProps) {
  const days = useMemo(() => weekDays(start), [start]);
  const cells = useMemo(() => gridCells(days) ?? [], [days]);
  return (
    <div className="cal-week" aria-label="周视图">
      {days.map((date, i) => (
        <WeekColumn
          key={date}
          date={date}
          weekday={WEEKDAYS_MONDAY_FIRST[i]!.long}
          cell={cells[i]}
          isToday={date === today}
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
  showHolidays: boolean;
  onOpenDay: (date: string) => void;
}

const WeekColumn = memo(function WeekColumn({
  date,
  weekday,
  cell,
  isToday,
  showHolidays,
  onOpenDay,
}: WeekColumnProps) {
  const dayTasks = useTaskStore((s) => s.tasksByDate[date]);
  const sorted = useMemo(() => sortTasks(visibleTasks(dayTasks)), [dayTasks]);
  const holiday = showHolidays ? (cell?.holiday ?? null) : null;
  const day = splitDateKey(date);
  // Countdown days (above the tasks) and, with reminders on, the day's reminders (below them)
  // join the body here; "—" stands only when the column has nothing at all.
  const empty = sorted.length === 0;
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
});
