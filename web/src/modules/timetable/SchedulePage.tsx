// The timetable page "/schedule": where today stands in the term, the week's courses as a grid of
// periods × weekdays (wide layout) or as day tabs over one day's list (narrow layout), both of the
// current workspace, and the way into the settings dialog and the course editor. Courses show here
// whatever their week pattern; the calendar views are where odd and even weeks hide them.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { toDateKey, weekTable, type PeriodRow, type WeekTable } from '../../core';
import { isoWeekdayLong } from '../../calendar/weekdays';
import { SlidersIcon, useLayout } from '../../shell/ui';
import type { ClassEntry } from '../../store';
import { useClassConfigStore } from './classConfigStore';
import { useWorkspaceFilter, visibleRecords } from '../../workspaces/visibility';
import { WorkspaceSwitcher } from '../../workspaces/WorkspaceSwitcher';
import { useClassStore } from './classStore';
import { CourseEditor } from './CourseEditor';
import { patternBadge, timeRange } from './courseLabels';
import { ScheduleSettingsDialog } from './ScheduleSettingsDialog';
import './timetable.css';

export const NO_TERM_LINK = '未设置学期 → 去设置（单双周需先设学期起始日）';

export interface SchedulePageProps {
  /** Today's date key; read from the clock unless given. */
  today?: () => string;
}

type Editing = { course: ClassEntry | null } | null;

export function SchedulePage({ today = () => toDateKey(new Date()) }: SchedulePageProps) {
  const navigate = useNavigate();
  const wide = useLayout() === 'wide';
  const allClasses = useClassStore((s) => s.classes);
  const visible = useWorkspaceFilter();
  const classes = useMemo(() => visibleRecords(allClasses, visible), [allClasses, visible]);
  const config = useClassConfigStore((s) => s.config);
  const configLoaded = useClassConfigStore((s) => s.loaded);
  const todayKey = today();
  const table = useMemo(() => weekTable(classes, config, todayKey), [classes, config, todayKey]);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [editing, setEditing] = useState<Editing>(null);

  useEffect(() => {
    useClassStore
      .getState()
      .fetchAll()
      .catch(() => undefined);
  }, []);

  const openSettings = () => setSettingsOpen(true);
  const openCourse = (course: ClassEntry | null) => setEditing({ course });

  return (
    <div className={`tt-page tt-page--${wide ? 'wide' : 'narrow'}`}>
      <header className="tt-header">
        <h1 className="tt-title">课程表</h1>
        {wide && <StatusLine loaded={configLoaded} table={table} onOpenSettings={openSettings} />}
        <div className="tt-actions">
          {wide ? (
            <>
              <WorkspaceSwitcher />
              <button type="button" className="ui-button tt-button" onClick={openSettings}>
                <SlidersIcon />
                {' 课表设置'}
              </button>
              <button
                type="button"
                className="ui-button tt-button"
                onClick={() => void navigate('/')}
              >
                <span aria-hidden="true">←</span>
                {' 返回日历'}
              </button>
              <AddButton label=" 添加课程" onClick={() => openCourse(null)} />
            </>
          ) : (
            <>
              <button
                type="button"
                className="ui-icon-button"
                title="课表设置"
                aria-label="课表设置"
                onClick={openSettings}
              >
                <SlidersIcon />
              </button>
              <AddButton label=" 添加" onClick={() => openCourse(null)} />
            </>
          )}
        </div>
      </header>
      {wide ? (
        <WeekGrid table={table} onOpenCourse={openCourse} />
      ) : (
        <DayList table={table} onOpenCourse={openCourse} />
      )}
      {settingsOpen && <ScheduleSettingsDialog onClose={() => setSettingsOpen(false)} />}
      {editing && (
        <CourseEditor course={editing.course} rows={table.rows} onClose={() => setEditing(null)} />
      )}
    </div>
  );
}

function AddButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="ui-button ui-button--primary tt-button" onClick={onClick}>
      <span aria-hidden="true">+</span>
      {label}
    </button>
  );
}

function StatusLine({
  loaded,
  table,
  onOpenSettings,
}: {
  loaded: boolean;
  table: WeekTable<ClassEntry>;
  onOpenSettings: () => void;
}) {
  let content;
  if (!loaded) content = '加载中…';
  else if (table.phase === 'none')
    content = (
      <button type="button" className="tt-link" onClick={onOpenSettings}>
        {NO_TERM_LINK}
      </button>
    );
  else if (table.phase === 'before') content = '尚未开学';
  else if (table.phase === 'after') content = '学期已结束';
  else content = `当前第 ${table.week} 周 / 共 ${table.termWeeks} 周`;
  return (
    <p className="tt-status" role="status">
      {content}
    </p>
  );
}

function CourseTile({
  course,
  onOpen,
  compact = false,
}: {
  course: ClassEntry;
  onOpen: (course: ClassEntry) => void;
  compact?: boolean;
}) {
  const badge = patternBadge(course.week_pattern);
  const times = timeRange(course.start_time, course.end_time);
  return (
    <button
      type="button"
      className={`tt-tile${compact ? ' tt-tile--line' : ''}`}
      style={{ background: course.color }}
      onClick={() => onOpen(course)}
    >
      <span className="tt-tile__name">{course.name}</span>
      {badge && <span className="tt-badge">{badge}</span>}
      <span className="tt-tile__meta">
        {compact ? `${times}${course.location ? ` · ${course.location}` : ''}` : times}
      </span>
      {!compact && course.location && <span className="tt-tile__meta">{course.location}</span>}
    </button>
  );
}

function WeekGrid({
  table,
  onOpenCourse,
}: {
  table: WeekTable<ClassEntry>;
  onOpenCourse: (course: ClassEntry) => void;
}) {
  return (
    <div className="tt-grid-wrap">
      <table className="tt-grid">
        <thead>
          <tr>
            <th scope="col" className="tt-grid__corner" />
            {table.days.map((_, d) => (
              <th
                key={d}
                scope="col"
                className={d + 1 === table.weekday ? 'tt-grid__today' : undefined}
              >
                {isoWeekdayLong(d + 1)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {table.rows.map((row, r) => (
            <tr key={row.period}>
              <th scope="row" className="tt-grid__period">
                <span className="tt-grid__period-name">{row.label}</span>
                <span className="tt-grid__period-time">{timeRange(row.start, row.end)}</span>
              </th>
              {table.grid[r]!.map((cell, d) => (
                <td key={d} aria-label={`${isoWeekdayLong(d + 1)} ${row.label}`}>
                  {cell.map((course) => (
                    <CourseTile key={course.id} course={course} onOpen={onOpenCourse} />
                  ))}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function rowLabel(rows: readonly PeriodRow[], period: number): string {
  return rows.find((r) => r.period === period)?.label ?? `第${period}节`;
}

function DayList({
  table,
  onOpenCourse,
}: {
  table: WeekTable<ClassEntry>;
  onOpenCourse: (course: ClassEntry) => void;
}) {
  const [day, setDay] = useState(table.weekday);
  const courses = table.days[day - 1] ?? [];
  return (
    <div className="tt-day">
      <div className="tt-day-tabs" role="tablist" aria-label="星期">
        {table.days.map((list, d) => (
          <button
            key={d}
            type="button"
            role="tab"
            aria-selected={day === d + 1}
            className={`tt-day-tab${day === d + 1 ? ' tt-day-tab--on' : ''}`}
            onClick={() => setDay(d + 1)}
          >
            <span>{isoWeekdayLong(d + 1)}</span>
            <span className="tt-day-tab__count">{list.length}</span>
          </button>
        ))}
      </div>
      {courses.length === 0 ? (
        <p className="tt-empty">这天没有课程</p>
      ) : (
        <ul className="tt-day-list" role="tabpanel" aria-label={isoWeekdayLong(day)}>
          {courses.map((course) => (
            <li key={course.id} className="tt-day-item">
              <div className="tt-day-item__when">
                <span>{rowLabel(table.rows, course.period)}</span>
                <span className="tt-day-item__start">{course.start_time}</span>
              </div>
              <CourseTile course={course} onOpen={onOpenCourse} compact />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
