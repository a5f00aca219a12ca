// What the calendar's month cells show of the timetable: the courses of the cell's weekday that
// run in that day's teaching week, at most two lines (one in a compact cell) and an overflow line.
// The whole grid's days are worked out in one core call.
import { useEffect, useMemo } from 'react';
import { coursesOnDays } from '../../core';
import type { ClassEntry } from '../../store';
import { useClassConfigStore } from './classConfigStore';
import { useWorkspaceFilter, visibleRecords } from '../../workspaces/visibility';
import { useClassStore } from './classStore';
import { timeRange } from './courseLabels';
import './timetable.css';

/** The courses of each date key shown; a date without courses has no entry. */
export type CoursesByDate = Readonly<Record<string, readonly ClassEntry[]>>;

/** At most this many course lines in a month cell; a compact cell shows one. */
export const CELL_COURSE_LINES = 2;

/**
 * The current workspace's courses of every day of a grid, for the cells; undefined while the
 * timetable is off.
 * Turning it on loads the courses (once) from the local database.
 */
export function useCoursesByDate(
  days: readonly string[],
  enabled: boolean,
): CoursesByDate | undefined {
  const allClasses = useClassStore((s) => s.classes);
  const visible = useWorkspaceFilter();
  const classes = useMemo(() => visibleRecords(allClasses, visible), [allClasses, visible]);
  const config = useClassConfigStore((s) => s.config);
  useEffect(() => {
    if (enabled)
      useClassStore
        .getState()
        .fetchAll()
        .catch(() => undefined);
  }, [enabled]);
  return useMemo(() => {
    if (!enabled) return undefined;
    const out: Record<string, readonly ClassEntry[]> = {};
    coursesOnDays(days, classes, config).forEach((list, i) => {
      if (list.length > 0) out[days[i]!] = list;
    });
    return out;
  }, [enabled, days, classes, config]);
}

/** The lines a cell shows and its overflow text, if any. */
export function cellCourses(
  sorted: readonly ClassEntry[],
  compact: boolean,
): { shown: readonly ClassEntry[]; more: string } {
  const limit = compact ? 1 : CELL_COURSE_LINES;
  const hidden = sorted.length - limit;
  if (hidden <= 0) return { shown: sorted, more: '' };
  return { shown: sorted.slice(0, limit), more: compact ? `+${hidden} 节课` : `+${hidden} 更多` };
}

/** "{name} · {start}–{end}", and " · {location}" when there is one. */
export function courseTooltip(course: ClassEntry): string {
  const text = `${course.name} · ${timeRange(course.start_time, course.end_time)}`;
  return course.location ? `${text} · ${course.location}` : text;
}

export interface CellCoursesProps {
  /** The day's courses, in period order. */
  courses: readonly ClassEntry[];
  compact: boolean;
  /** The cell's text size; the course lines are two pixels smaller, at least 9. */
  cellFontSize: number;
}

export function CellCourses({ courses, compact, cellFontSize }: CellCoursesProps) {
  const { shown, more } = cellCourses(courses, compact);
  const fontSize = `${Math.max(9, cellFontSize - 2)}px`;
  return (
    <div className="cal-courses">
      {shown.map((course) => (
        <div
          key={course.id}
          className="cal-course"
          title={courseTooltip(course)}
          style={{
            fontSize,
            color: course.color,
            background: `color-mix(in srgb, ${course.color} 12%, transparent)`,
          }}
        >
          <span className="cal-course__name">{course.name}</span>
          <span className="cal-course__time">{course.start_time}</span>
        </div>
      ))}
      {more && (
        <div className="cal-cell__more" style={{ fontSize }}>
          {more}
        </div>
      )}
    </div>
  );
}
