// The month grid: whole weeks around the displayed month (or the compact weeks from today), the
// weekday header, and one cell per day. A cell watches only its own day's list in the task store,
// so a change to one day rebuilds that one cell.
import { Fragment, memo, useCallback, useEffect, useMemo, useState, type DragEvent } from 'react';
import { gridCells, gridDays, sortTasks, splitDateKey, type GridCell } from '../core';
import { sameMarks, type CellMarks } from '../shell/feature';
import type { DisplaySettings } from '../shell/settings';
import { useTaskStore } from '../tasks/taskStore';
import { WEEKDAYS_MONDAY_FIRST } from './weekdays';
import { useGridCells } from './holidayTable';
import {
  calendarFontFamily,
  cellTextStyle,
  DayLabelText,
  HolidayBadge,
  settingsColor,
  TaskLineBody,
} from './dayMarks';
import { cellTasks, isDraggable, TASK_DRAG_TYPE, taskTooltip } from './taskLines';
import { visibleTasks } from './visibility';
import { useWorkspaceFilter } from '../workspaces/visibility';
import { FAINT_LINE_CLASS, isFaintLine, useFaintLines } from '../taskFilter/faintLines';

export type GridSettings = Pick<
  DisplaySettings,
  | 'calendarFont'
  | 'calendarFontSize'
  | 'calendarColor'
  | 'cellFontSize'
  | 'cellFontColor'
  | 'weeks'
  | 'restDays'
  | 'hideRestDays'
  | 'showHolidays'
>;

export interface MonthGridProps {
  /** A date key inside the displayed month. */
  anchor: string;
  today: string;
  settings: GridSettings;
  /** The compact cell of windows narrower than 640 pixels. */
  compact: boolean;
  lunar: boolean;
  /** Task lines can be dragged to another day (wide layout). */
  dragging: boolean;
  onOpenDay: (date: string) => void;
  onDropTask: (taskId: string, date: string) => void;
  /** What the features draw in the cells (courses, check-ins…), worked out for the whole grid. */
  marks?: readonly CellMarks[];
}

/** Columns and rows of a grid: hidden weekdays leave columns out; rows share the height. */
export function gridShape(
  dayCount: number,
  hiddenCount: number,
): { columns: number; rows: number } {
  const columns = Math.max(1, 7 - hiddenCount);
  return { columns, rows: Math.max(1, Math.round(dayCount / columns)) };
}

/** The days a month grid shows for these settings. */
export function monthGridDays(
  anchor: string,
  today: string,
  settings: Pick<GridSettings, 'weeks' | 'restDays' | 'hideRestDays'>,
): string[] {
  return gridDays(
    anchor.slice(0, 7),
    settings.weeks,
    settings.hideRestDays ? settings.restDays : [],
    today,
  );
}

export function MonthGrid({
  anchor,
  today,
  settings,
  compact,
  lunar,
  dragging,
  onOpenDay,
  onDropTask,
  marks = NO_MARKS,
}: MonthGridProps) {
  const { weeks, restDays, hideRestDays } = settings;
  const hidden = hideRestDays ? restDays : [];
  const anchorMonth = anchor.slice(0, 7);
  const days = useMemo(
    () => monthGridDays(anchorMonth, today, { weeks, restDays, hideRestDays }),
    [anchorMonth, today, weeks, restDays, hideRestDays],
  );
  // The Chinese-calendar labels of the whole grid come from one call.
  const cells = useGridCells(days);
  const faint = useFaintLines(days);
  const { columns, rows } = gridShape(days.length, hidden.length);
  const shownMonth = weeks > 0 ? today.slice(0, 7) : anchorMonth;
  const headerStyle = {
    fontFamily: calendarFontFamily(settings.calendarFont),
    fontSize: `${settings.calendarFontSize}px`,
    color: settingsColor(settings.calendarColor),
  };

  return (
    <div
      className={`cal-month${compact ? ' cal-month--compact' : ''}`}
      role="grid"
      aria-label="月视图"
      style={{
        gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
        gridTemplateRows: `auto repeat(${rows}, minmax(0, 1fr))`,
      }}
    >
      {WEEKDAYS_MONDAY_FIRST.filter((w) => !hidden.includes(w.dayOfWeek)).map((w) => (
        <div
          key={w.dayOfWeek}
          className="cal-month__weekday"
          role="columnheader"
          style={headerStyle}
        >
          {w.short}
        </div>
      ))}
      {days.map((date, i) => (
        <MonthCell
          key={date}
          date={date}
          cell={cells[i]}
          inMonth={date.startsWith(shownMonth)}
          isToday={date === today}
          settings={settings}
          compact={compact}
          lunar={lunar}
          dragging={dragging}
          onOpenDay={onOpenDay}
          onDropTask={onDropTask}
          marks={marks}
          faint={faint[date] ?? ''}
        />
      ))}
    </div>
  );
}

const NO_MARKS: readonly CellMarks[] = [];

type MonthCellProps = Pick<
  MonthGridProps,
  'settings' | 'compact' | 'lunar' | 'dragging' | 'onOpenDay' | 'onDropTask'
> & {
  date: string;
  cell: GridCell | undefined;
  inMonth: boolean;
  isToday: boolean;
  marks: readonly CellMarks[];
  /** The ids of the day's tasks drawn faint (from useFaintLines); '' for none. */
  faint?: string;
};

export const MonthCell = memo(function MonthCell({
  date,
  cell,
  inMonth,
  isToday,
  settings,
  compact,
  lunar,
  dragging,
  onOpenDay,
  onDropTask,
  marks,
  faint = '',
}: MonthCellProps) {
  const dayTasks = useTaskStore((s) => s.tasksByDate[date]);
  const visible = useWorkspaceFilter();
  const sorted = useMemo(() => sortTasks(visibleTasks(dayTasks, visible)), [dayTasks, visible]);
  const { shown, more } = cellTasks(sorted);
  const [dropping, setDropping] = useState(false);

  const holiday = settings.showHolidays ? (cell?.holiday ?? null) : null;
  const labelText = cell?.label ? cell.label : lunar ? (cell?.lunarDayText ?? '') : '';
  const labelKind = cell?.label ? cell.kind : '';
  const labelRow = labelText !== '' || (compact && holiday !== null);

  const accepts = (e: DragEvent) => dragging && e.dataTransfer.types.includes(TASK_DRAG_TYPE);
  const open = useCallback(() => onOpenDay(date), [onOpenDay, date]);
  const view = { view: 'month' as const, compact, cellFontSize: settings.cellFontSize };
  const drawn = (slot: CellMarks['slot']) =>
    marks
      .filter((m) => m.slot === slot)
      .map((m, i) => <Fragment key={i}>{m.draw(date, view)}</Fragment>);

  return (
    <div
      className={
        'cal-cell' +
        (inMonth ? '' : ' cal-cell--outside') +
        (isToday ? ' cal-cell--today' : '') +
        (dropping ? ' cal-cell--drop' : '')
      }
      role="gridcell"
      tabIndex={0}
      data-date={date}
      aria-label={date}
      onClick={open}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          open();
        }
      }}
      onDragOver={(e) => {
        if (!accepts(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(e) => {
        setDropping(false);
        if (!accepts(e)) return;
        e.preventDefault();
        onDropTask(e.dataTransfer.getData(TASK_DRAG_TYPE), date);
      }}
    >
      <div className="cal-cell__top">
        <span
          className="cal-cell__day"
          style={{
            fontFamily: calendarFontFamily(settings.calendarFont),
            fontSize: `${settings.calendarFontSize}px`,
            color: isToday ? undefined : settingsColor(settings.calendarColor),
          }}
        >
          {splitDateKey(date)?.day ?? date}
        </span>
        {!compact && holiday && <HolidayBadge mark={holiday} />}
        {drawn('top')}
      </div>
      {labelRow && (
        <div className="cal-cell__label">
          {compact && holiday && <HolidayBadge mark={holiday} />}
          {labelText && <DayLabelText text={labelText} kind={labelKind} />}
        </div>
      )}
      {drawn('body')}
      {shown.length > 0 && (
        <ul
          className="cal-cell__tasks"
          style={cellTextStyle(settings.cellFontSize, settings.cellFontColor)}
        >
          {shown.map((task) => {
            const movable = dragging && isDraggable(task);
            return (
              <li
                key={task.id}
                className={
                  `cal-task${task.completed ? ' cal-task--done' : ''}` +
                  (isFaintLine(faint, task.id) ? ` ${FAINT_LINE_CLASS}` : '')
                }
                data-task-id={task.id}
                data-faint={isFaintLine(faint, task.id) || undefined}
                title={taskTooltip(task)}
                draggable={movable}
                onDragStart={
                  movable
                    ? (e) => {
                        e.dataTransfer.setData(TASK_DRAG_TYPE, task.id);
                        e.dataTransfer.effectAllowed = 'move';
                      }
                    : undefined
                }
              >
                <TaskLineBody task={task} />
              </li>
            );
          })}
        </ul>
      )}
      {more && (
        <div className="cal-cell__more" style={{ fontSize: `${settings.cellFontSize}px` }}>
          {more}
        </div>
      )}
      {drawn('bottom')}
    </div>
  );
}, sameCellProps);

/** Props compare as React's memo does, except the marks, which compare mark by mark. */
function sameCellProps(a: MonthCellProps, b: MonthCellProps): boolean {
  const keys = Object.keys(a) as (keyof MonthCellProps)[];
  return (
    keys.length === Object.keys(b).length &&
    keys.every((k) => (k === 'marks' ? sameMarks(a.marks, b.marks) : Object.is(a[k], b[k])))
  );
}

/**
 * The grey 7 × 6 grid shown until the first synchronisation has finished. Meanwhile it works
 * out the Chinese-calendar cells of the grid that will replace it: the core keeps them, and
 * the real grid's first paint, once the stores are filled, does not wait for them.
 */
export function PlaceholderGrid({ days }: { days: readonly string[] }) {
  useEffect(() => {
    const warm = setTimeout(() => gridCells(days), 0);
    return () => clearTimeout(warm);
  }, [days]);
  return (
    <div className="cal-month cal-month--placeholder" aria-busy="true" aria-label="正在同步">
      {Array.from({ length: 42 }, (_, i) => (
        <div key={i} className="cal-cell cal-cell--placeholder" />
      ))}
    </div>
  );
}
