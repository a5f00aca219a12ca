// The calendar page, the home screen: the header with navigation and toggles, and the displayed
// period as a month grid, a week view, a year view or the quadrant view, with the almanac panel
// beside it.
//
// The view the user chose applies only on the wide layout, while the window is not pinned to the
// desktop and compact mode (a fixed number of weeks) is off; otherwise the month grid shows.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  addDays,
  addMonths,
  addYears,
  monthRange,
  splitDateKey,
  toDateKey,
  weekViewStart,
} from '../core';
import { DayPanel } from '../dayPanel/DayPanel';
import { calendarSlotElements, useDayMarks, useFeatures } from '../shell/feature';
import { lazyPart } from '../shell/lazy';
import { ModuleEntries } from '../shell/ModuleEntries';
import { useDisplaySettings } from '../shell/settings';
import { useLayout, useMediaQuery } from '../shell/ui';
import { useUiPanels, type CalView } from '../shell/uiPanels';
import type { Task } from '../store';
import { RefusedRecordsNotice, SyncReasonBanner } from '../sync/SyncReasonBanner';
import { hydrateFirst, useSyncStore } from '../sync/syncEngine';
import { FilterBar } from '../taskFilter/FilterBar';
import { useTaskStore } from '../tasks/taskStore';
import { WorkspaceSwitcher } from '../workspaces/WorkspaceSwitcher';
import { MonthGrid, monthGridDays, PlaceholderGrid } from './MonthGrid';
import { MonthPicker } from './MonthPicker';
import { isDraggable } from './taskLines';
import './calendar.css';

// The month grid is what most starts show; the other views, the almanac and the day's dialog load
// the first time they are drawn.
const WeekView = lazyPart(() => import('./WeekView').then((m) => m.WeekView));
const YearView = lazyPart(() => import('./YearView').then((m) => m.YearView));
const QuadrantView = lazyPart(() =>
  import('../taskFilter/QuadrantView').then((m) => m.QuadrantView),
);
const AlmanacPanel = lazyPart(() => import('./AlmanacPanel').then((m) => m.AlmanacPanel));
const DayTaskDialog = lazyPart(() => import('../tasks/DayTaskDialog').then((m) => m.DayTaskDialog));

/** Month cells switch to their compact variant below this width. */
const COMPACT_QUERY = '(max-width: 639px)';

/** The views the switch offers. */
const VIEW_CHOICES: readonly { view: CalView; label: string }[] = [
  { view: 'month', label: '月' },
  { view: 'week', label: '周' },
  { view: 'year', label: '年' },
  { view: 'quadrant', label: '象限' },
];

export type EffectiveView = CalView;

export function effectiveView(
  calView: CalView,
  wide: boolean,
  pinned: boolean,
  weeks: number,
): EffectiveView {
  if (!wide || pinned || weeks > 0) return 'month';
  return calView;
}

/** The quadrant view has no period to step through. */
const STEP_TIPS: Record<Exclude<EffectiveView, 'quadrant'>, [string, string]> = {
  month: ['上月', '下月'],
  week: ['上一周', '下一周'],
  year: ['上一年', '下一年'],
};

function step(anchor: string, view: EffectiveView, by: 1 | -1): string {
  const next =
    view === 'week'
      ? addDays(anchor, 7 * by)
      : view === 'year'
        ? addYears(anchor, by)
        : addMonths(anchor, by);
  return next ?? anchor;
}

/** The Monday of the week that holds the anchor. */
function weekStartOf(anchor: string): string {
  return weekViewStart(anchor.slice(0, 7), anchor) ?? anchor;
}

/**
 * The month of `day` lies inside the dates the start-up's hydrate reads first: its tasks reach
 * the store with that read (and again with the full read after it), so reading it here as well
 * would only repeat the work.
 */
function readByHydrate(day: string): boolean {
  try {
    const first = hydrateFirst.range();
    const month = monthRange(day);
    return first !== null && month !== null && first[0] <= month[0] && month[1] <= first[1];
  } catch {
    return false;
  }
}

/** The task with an id, wherever it stands in the store. */
function findTask(id: string): Task | undefined {
  for (const list of Object.values(useTaskStore.getState().tasksByDate)) {
    const hit = list.find((t) => t.id === id);
    if (hit) return hit;
  }
  return undefined;
}

export interface CalendarPageProps {
  /** The window is pinned to the desktop: month grid only, no placeholder. */
  pinned: boolean;
}

export function CalendarPage({ pinned }: CalendarPageProps) {
  const today = toDateKey(new Date());
  const [anchor, setAnchor] = useState(today);
  const [selectedDay, setSelectedDay] = useState(today);
  const [openedDay, setOpenDay] = useState<string | null>(null);
  const [lunar, setLunar] = useState(false);
  const [almanac, setAlmanac] = useState(false);
  const [moveError, setMoveError] = useState('');

  const settings = useDisplaySettings((s) => s.settings);
  const calView = useUiPanels((s) => s.calView);
  const cmdTaskDate = useUiPanels((s) => s.cmdTaskDate);
  const lastSyncAt = useSyncStore((s) => s.lastSyncAt);
  const wide = useLayout() === 'wide';
  const compactCells = useMediaQuery(COMPACT_QUERY);
  const view = effectiveView(calView, wide, pinned, settings.weeks);
  const weekStart = weekStartOf(anchor);
  const { weeks, restDays, hideRestDays } = settings;
  const placeholderDays = useMemo(
    () => monthGridDays(anchor, today, { weeks, restDays, hideRestDays }),
    [anchor, today, weeks, restDays, hideRestDays],
  );
  const features = useFeatures();
  const marks = useDayMarks(features, placeholderDays, settings);

  // Loads the displayed month (both months of a week across a month's end); failures leave the
  // view with what the store already holds. On mount a month that hydrate reads is left to it.
  const mounted = useRef(false);
  useEffect(() => {
    const atMount = !mounted.current;
    mounted.current = true;
    const { fetchMonth } = useTaskStore.getState();
    const days = view === 'week' ? [weekStart, addDays(weekStart, 6) ?? weekStart] : [anchor];
    for (const day of days) {
      if (atMount && readByHydrate(day)) continue;
      fetchMonth(day).catch(() => undefined);
    }
  }, [anchor, view, weekStart]);

  // A request from elsewhere (command palette, quick-add) to open a day's tasks: taken while
  // rendering, then cleared in the shared state.
  const [takenRequest, setTakenRequest] = useState<string | null>(null);
  if (cmdTaskDate !== takenRequest) {
    setTakenRequest(cmdTaskDate);
    if (cmdTaskDate !== null) {
      setOpenDay(cmdTaskDate);
      setSelectedDay(cmdTaskDate);
    }
  }
  useEffect(() => {
    if (cmdTaskDate !== null) useUiPanels.getState().setCmdTaskDate(null);
  }, [cmdTaskDate]);

  const openDay = useCallback((date: string) => {
    setSelectedDay(date);
    setOpenDay(date);
  }, []);
  const dropTask = useCallback((id: string, date: string) => {
    const task = findTask(id);
    if (!task || !isDraggable(task) || task.date === date) return;
    setMoveError('');
    useTaskStore
      .getState()
      .moveTask(task, date)
      .catch((e: unknown) => setMoveError(e instanceof Error ? e.message : String(e)));
  }, []);

  const goToday = () => {
    setAnchor(today);
    setSelectedDay(today);
  };

  const period =
    view === 'quadrant' ? (
      <QuadrantView today={today} onOpenDay={openDay} />
    ) : view === 'week' ? (
      <WeekView
        start={weekStart}
        today={today}
        showHolidays={settings.showHolidays}
        onOpenDay={openDay}
      />
    ) : view === 'year' ? (
      <YearView
        year={splitDateKey(anchor)?.year ?? Number.NaN}
        today={today}
        onPickMonth={(first) => {
          setAnchor(first);
          useUiPanels.getState().setCalView('month');
        }}
      />
    ) : lastSyncAt === 0 && !pinned ? (
      <PlaceholderGrid days={placeholderDays} />
    ) : (
      <MonthGrid
        anchor={anchor}
        marks={marks}
        today={today}
        settings={settings}
        compact={compactCells}
        lunar={lunar}
        dragging={wide}
        onOpenDay={openDay}
        onDropTask={dropTask}
      />
    );
  // A view still loading shows the grey grid under the header, never an empty page.
  const main = <Suspense fallback={<PlaceholderGrid days={placeholderDays} />}>{period}</Suspense>;

  const compactMode = settings.weeks > 0;
  const stepTips = view === 'quadrant' ? null : STEP_TIPS[view];

  return (
    <div className={`cal-page${wide ? ' cal-page--wide' : ' cal-page--narrow'}`}>
      <SyncReasonBanner />
      <RefusedRecordsNotice />
      <header className="cal-header">
        <div className="cal-header__left">
          {compactMode ? (
            <span
              className="cal-header__title"
              title="紧凑周视图始终显示当前周（在设置-显示行数中调整）"
            >
              {splitDateKey(today)?.year} 年 {splitDateKey(today)?.month} 月
            </span>
          ) : (
            <>
              <MonthPicker anchor={anchor} today={today} narrow={!wide} onPick={setAnchor} />
              {stepTips && (
                <>
                  <button
                    type="button"
                    className="cal-icon-button"
                    title={stepTips[0]}
                    aria-label={stepTips[0]}
                    onClick={() => setAnchor(step(anchor, view, -1))}
                  >
                    ‹
                  </button>
                  <button
                    type="button"
                    className="cal-icon-button"
                    title={stepTips[1]}
                    aria-label={stepTips[1]}
                    onClick={() => setAnchor(step(anchor, view, 1))}
                  >
                    ›
                  </button>
                </>
              )}
              <button type="button" className="cal-button" onClick={goToday}>
                今天
              </button>
              {wide && (
                <div className="cal-switch" role="group" aria-label="视图">
                  {VIEW_CHOICES.map(({ view: v, label }) => (
                    <button
                      type="button"
                      key={v}
                      className={`cal-switch__choice${calView === v ? ' cal-switch__choice--on' : ''}`}
                      aria-pressed={calView === v}
                      onClick={() => useUiPanels.getState().setCalView(v)}
                    >
                      {label}
                    </button>
                  ))}
                </div>
              )}
            </>
          )}
        </div>
        <div className="cal-header__right">
          {/* The weather pill (wide layout) stands first here. */}
          {wide && calendarSlotElements(features, 'header')}
          <button
            type="button"
            className={`cal-toggle${lunar ? ' cal-toggle--on' : ''}`}
            title="显示/隐藏农历"
            aria-pressed={lunar}
            onClick={() => setLunar(!lunar)}
          >
            阴历
          </button>
          <button
            type="button"
            className={`cal-toggle${almanac ? ' cal-toggle--on' : ''}`}
            title="显示/隐藏黄历"
            aria-pressed={almanac}
            onClick={() => setAlmanac(!almanac)}
          >
            黄历
          </button>
          <ModuleEntries className="cal-icon-button cal-module-entry" narrow={!wide} />
          <WorkspaceSwitcher />
        </div>
      </header>
      {/* The synchronisation notice and the filter bar stand under the header. */}
      {wide && <FilterBar />}
      {moveError && (
        <p className="cal-error" role="alert">
          移动任务失败：{moveError}
        </p>
      )}
      <div className="cal-body">
        <main className="cal-main">
          {/* The narrow layout shows the day panel, with the month grid behind its "月历". */}
          {!wide && !pinned ? (
            <DayPanel
              selectedDay={selectedDay}
              today={today}
              lunar={lunar}
              onSelectDay={setSelectedDay}
              onOpenDay={openDay}
              monthView={main}
            />
          ) : (
            main
          )}
        </main>
        <Suspense fallback={null}>
          {almanac && (
            <AlmanacPanel today={today} narrow={!wide} onClose={() => setAlmanac(false)} />
          )}
        </Suspense>
      </div>
      {!wide && !pinned && (
        <button
          type="button"
          className="task-fab"
          title="添加任务"
          aria-label="添加任务"
          onClick={() => setOpenDay(selectedDay)}
        >
          +
        </button>
      )}
      <Suspense fallback={null}>
        {openedDay !== null && (
          <DayTaskDialog key={openedDay} date={openedDay} onClose={() => setOpenDay(null)} />
        )}
      </Suspense>
    </div>
  );
}
