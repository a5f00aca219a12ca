// The agenda of the selected day: its heading, then its countdown days, tasks, courses and habit
// check-ins, each section only when it has something; a day with none of them says so.
import { useEffect, useMemo, type ReactNode } from 'react';
import {
  countdownDayLabels,
  gridCells,
  habitsOnDay,
  isoWeekday,
  repeatTexts,
  sortTasks,
  splitDateKey,
} from '../core';
import { visibleTasks } from '../calendar/visibility';
import { isoWeekdayLong } from '../calendar/weekdays';
import { categoryInfo } from '../countdowns/categories';
import { HabitChips } from '../modules/habits/HabitDayMarks';
import { useHabitStore } from '../modules/habits/habitStore';
import { useCoursesByDate } from '../modules/timetable/CellCourses';
import { calendarSlotElements, useFeatures } from '../shell/feature';
import type { Anniversary, Habit, Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import { TaskRow } from './TaskRow';
import { dayText, DayTextLine } from './WeekStrip';

export const EMPTY_TITLE = '这一天还没有安排';
export const EMPTY_HINT = '下拉刷新同步，或点右下角 + 添加任务';

/** Uncompleted tasks before completed ones, each group in task order. */
export function agendaTasks(tasks: readonly Task[]): Task[] {
  return [
    ...sortTasks(tasks.filter((t) => !t.completed)),
    ...sortTasks(tasks.filter((t) => t.completed)),
  ];
}

export interface DayCountdown {
  anniversary: Anniversary;
  /** The day's texts of this countdown day, in their order. */
  texts: string[];
}

/** The countdown days that have a text on `date`, in list order, each once. */
export function dayCountdowns(anniversaries: readonly Anniversary[], date: string): DayCountdown[] {
  const byId = new Map(anniversaries.map((a) => [a.id, a]));
  const out = new Map<string, DayCountdown>();
  for (const { id, label } of countdownDayLabels(anniversaries, date) ?? []) {
    const anniversary = byId.get(id);
    if (!anniversary) continue;
    const entry = out.get(id) ?? { anniversary, texts: [] };
    entry.texts.push(label);
    out.set(id, entry);
  }
  return [...out.values()];
}

/** The current workspace's active habits of the day while habits are on; loads them once on. */
function useDayHabits(date: string, enabled: boolean): { habit: Habit; done: boolean }[] {
  const all = useHabitStore((s) => s.habits);
  const visible = useWorkspaceFilter();
  useEffect(() => {
    if (enabled)
      useHabitStore
        .getState()
        .fetchAll()
        .catch(() => undefined);
  }, [enabled]);
  return useMemo(
    () => (enabled ? habitsOnDay(visibleRecords(all, visible), date) : []),
    [enabled, all, visible, date],
  );
}

function Section({
  title,
  count,
  children,
}: {
  title: string;
  count: number;
  children: ReactNode;
}) {
  return (
    <section className="day-section" aria-label={title}>
      <h3 className="day-section__title">
        {title}
        <span className="day-section__count">{count}</span>
      </h3>
      <ul className="day-section__list">{children}</ul>
    </section>
  );
}

export interface DayAgendaProps {
  date: string;
  today: string;
  lunar: boolean;
  showHolidays: boolean;
  showTimetable: boolean;
  showHabits: boolean;
  /** The current workspace's countdown days. */
  anniversaries: readonly Anniversary[];
  onOpenDay: (date: string) => void;
  /** The weather card at the right of the heading. */
  weather?: ReactNode;
}

export function DayAgenda({
  date,
  today,
  lunar,
  showHolidays,
  showTimetable,
  showHabits,
  anniversaries,
  onOpenDay,
  weather,
}: DayAgendaProps) {
  const features = useFeatures();
  const stored = useTaskStore((s) => s.tasksByDate[date]);
  const visible = useWorkspaceFilter();
  const tasks = useMemo(() => agendaTasks(visibleTasks(stored, visible)), [stored, visible]);
  const badges = useMemo(
    () => repeatTexts(tasks.map((t) => (t.recurrence ? t : { recurrence: '' }))),
    [tasks],
  );
  const countdowns = useMemo(() => dayCountdowns(anniversaries, date), [anniversaries, date]);
  const oneDay = useMemo(() => [date], [date]);
  const courses = useCoursesByDate(oneDay, showTimetable)?.[date] ?? [];
  const habits = useDayHabits(date, showHabits);
  const cell = useMemo(() => gridCells([date])?.[0], [date]);

  const isToday = date === today;
  const weekday = isoWeekdayLong(isoWeekday(date) ?? 0);
  const empty =
    countdowns.length === 0 && tasks.length === 0 && courses.length === 0 && habits.length === 0;

  return (
    <div className="day-agenda">
      <header className="day-agenda__heading">
        <span className="day-agenda__number">{splitDateKey(date)?.day}</span>
        <span className="day-agenda__when">
          <span className="day-agenda__weekday">
            {isToday && <span className="day-agenda__today">今天</span>}
            {weekday}
          </span>
          <span className="day-agenda__text">
            <DayTextLine text={dayText(cell, showHolidays, lunar)} />
          </span>
        </span>
        <div className="day-agenda__weather" data-slot="weather">
          {weather ?? calendarSlotElements(features, 'dayHeading')}
        </div>
      </header>

      {countdowns.length > 0 && (
        <Section title="提醒" count={countdowns.length}>
          {countdowns.map(({ anniversary: a, texts }) => (
            <li key={a.id} className="day-countdown">
              <span className="day-countdown__dot" style={{ background: a.color }} />
              <span className="day-countdown__title">
                {categoryInfo(a.category).icon} {a.title}
              </span>
              <span className="day-countdown__text" style={{ color: a.color }}>
                {texts.join(' · ')}
              </span>
            </li>
          ))}
        </Section>
      )}

      {tasks.length > 0 && (
        <Section title="任务" count={tasks.length}>
          {tasks.map((task, i) => (
            <TaskRow
              key={task.id}
              task={task}
              badge={badges[i] ?? ''}
              onOpen={() => onOpenDay(date)}
            />
          ))}
        </Section>
      )}

      {courses.length > 0 && (
        <Section title="课表" count={courses.length}>
          {courses.map((course) => (
            <li key={course.id} className="day-course">
              <span className="day-course__time">{course.start_time}</span>
              <span className="day-course__name" style={{ color: course.color }}>
                {course.name}
              </span>
              {course.location && <span className="day-course__place">{course.location}</span>}
            </li>
          ))}
        </Section>
      )}

      <HabitChips date={date} entries={habits} />

      {empty && (
        <div className="day-empty">
          <p className="day-empty__title">{EMPTY_TITLE}</p>
          <p className="day-empty__hint">{EMPTY_HINT}</p>
        </div>
      )}
    </div>
  );
}
