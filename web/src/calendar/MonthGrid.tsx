// The month grid: whole weeks around the displayed month (or the compact weeks from today), the
// weekday header, and one cell per day. The grid puts its days' lists in task order in one call to
// the core and hands each cell its own list; a list that did not change keeps its sorted copy, so
// a change to one day rebuilds that one cell.
import { Fragment, memo, useCallback, useEffect, useMemo, useState, type DragEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { gridCells, gridDays, sortTaskLists, splitDateKey, type GridCell } from '../core';
import type { Task } from '../store';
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
import { NO_TASKS, visibleTasks } from './visibility';
import { useWorkspaceFilter, type WorkspaceFilter } from '../workspaces/visibility';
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
  // The Chinese-calendar labels of the whole grid come from one call, and so does the task order.
  const cells = useGridCells(days);
  const dayTasks = useSortedDays(days);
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
          tasks={dayTasks[i] ?? NO_TASKS}
        />
      ))}
    </div>
  );
}

const NO_MARKS: readonly CellMarks[] = [];

/**
 * Day lists of the task store in task order, by the list they came from. A list that has not
 * changed since it was last drawn keeps its sorted array, so its cell's props stay equal.
 */
const sortedLists = new WeakMap<
  readonly Task[],
  { visible: WorkspaceFilter; sorted: readonly Task[] }
>();

/**
 * The visible tasks of each day in task order. The lists not sorted before go to the core
 * together, in one call.
 */
function useSortedDays(days: readonly string[]): readonly (readonly Task[])[] {
  const lists = useTaskStore(useShallow((s) => days.map((date) => s.tasksByDate[date])));
  const visible = useWorkspaceFilter();
  return useMemo(() => {
    const toSort: { at: number; list: readonly Task[]; tasks: readonly Task[] }[] = [];
    const result = lists.map((list, at) => {
      if (!list) return NO_TASKS;
      const known = sortedLists.get(list);
      if (known && known.visible === visible) return known.sorted;
      const tasks = visibleTasks(list, visible);
      if (tasks.length < 2) return tasks;
      toSort.push({ at, list, tasks });
      return NO_TASKS;
    });
    if (toSort.length > 0) {
      const sorted = sortTaskLists(toSort.map((s) => s.tasks));
      toSort.forEach(({ at, list }, i) => {
        result[at] = sorted[i]!;
        sortedLists.set(list, { visible, sorted: sorted[i]! });
      });
    }
    return result;
  }, [lists, visible]);
}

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
  /** The day's visible tasks in task order. */
  tasks: readonly Task[];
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
  tasks,
}: MonthCellProps) {
  const { shown, more } = cellTasks(tasks);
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
 * The grey 7 × 6 grid shown until the first synchronisation has finished. When the page is idle
 * it works out the Chinese-calendar cells of the grid that will replace it: the core keeps them,
 * and the real grid's first paint does not wait for them. Idle, because a plain timer would land
 * as a long task in the middle of the start-up's reads.
 */
export function PlaceholderGrid({ days }: { days: readonly string[] }) {
  useEffect(() => whenIdle(() => void gridCells(days)), [days]);
  return (
    <div className="cal-month cal-month--placeholder" aria-busy="true" aria-label="正在同步">
      {Array.from({ length: 42 }, (_, i) => (
        <div key={i} className="cal-cell cal-cell--placeholder" />
      ))}
    </div>
  );
}

/** Runs `work` once the page is idle (after a short timer where idle callbacks do not exist). */
function whenIdle(work: () => void): () => void {
  const idle = globalThis.requestIdleCallback;
  if (!idle) {
    const timer = setTimeout(work, 50);
    return () => clearTimeout(timer);
  }
  const handle = idle(work, { timeout: 2_000 });
  return () => globalThis.cancelIdleCallback(handle);
}
