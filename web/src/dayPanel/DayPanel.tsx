// The day panel of the narrow calendar page: a switch between the agenda ("日程") and the page's
// month grid ("月历"); the agenda is the week strip of the selected day over a list of that day,
// which a pull from its top synchronises.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { useDisplaySettings } from '../shell/settings';
import { sync, useSyncStore } from '../sync/syncEngine';
import { useTaskStore } from '../tasks/taskStore';
import { useWorkspaceFilter, visibleRecords } from '../workspaces/visibility';
import { DayAgenda } from './DayAgenda';
import { pullRefreshes, pullStrength } from './gestures';
import { usePullToRefresh } from './useGestures';
import { weekOf, WeekStrip } from './WeekStrip';
import './dayPanel.css';

type Mode = 'agenda' | 'month';

export interface DayPanelProps {
  selectedDay: string;
  today: string;
  /** The page's lunar display. */
  lunar: boolean;
  onSelectDay: (date: string) => void;
  /** Opens the task dialog of a day. */
  onOpenDay: (date: string) => void;
  /** What "月历" shows: the page's month grid for its anchor. */
  monthView: ReactNode;
  /** The weather card of the agenda's heading. */
  weather?: ReactNode;
  /** What a pull runs; the sync store's synchronisation unless given. */
  refresh?: () => Promise<unknown>;
}

export function DayPanel({
  selectedDay,
  today,
  lunar,
  onSelectDay,
  onOpenDay,
  monthView,
  weather,
  refresh = sync,
}: DayPanelProps) {
  const [mode, setMode] = useState<Mode>('agenda');
  const settings = useDisplaySettings((s) => s.settings);
  const all = useAnniversaryStore((s) => s.anniversaries);
  const visible = useWorkspaceFilter();
  const anniversaries = useMemo(() => visibleRecords(all, visible), [all, visible]);
  const week = useMemo(() => weekOf(selectedDay), [selectedDay]);
  const first = week[0]!;
  const last = week[6]!;

  // The strip may reach into a month the page has not loaded (a week across a month's end, or
  // weeks stepped away from the anchor); failures leave what the store holds.
  useEffect(() => {
    const { fetchMonth } = useTaskStore.getState();
    for (const day of new Set([first, last])) fetchMonth(day).catch(() => undefined);
  }, [first, last]);

  return (
    <div className="day-panel">
      <div className="day-panel__switch" role="group" aria-label="日程或月历">
        {(
          [
            ['agenda', '日程'],
            ['month', '月历'],
          ] as const
        ).map(([m, label]) => (
          <button
            type="button"
            key={m}
            className={`day-panel__choice${mode === m ? ' day-panel__choice--on' : ''}`}
            aria-pressed={mode === m}
            onClick={() => setMode(m)}
          >
            {label}
          </button>
        ))}
      </div>
      {mode === 'month' ? (
        <div className="day-panel__month">{monthView}</div>
      ) : (
        <>
          <WeekStrip
            selectedDay={selectedDay}
            today={today}
            showHolidays={settings.showHolidays}
            lunar={lunar}
            anniversaries={anniversaries}
            onSelectDay={onSelectDay}
          />
          <AgendaList refresh={refresh}>
            <DayAgenda
              date={selectedDay}
              today={today}
              lunar={lunar}
              showHolidays={settings.showHolidays}
              showTimetable={settings.showTimetable}
              showHabits={settings.showHabits}
              anniversaries={anniversaries}
              onOpenDay={onOpenDay}
              weather={weather}
            />
          </AgendaList>
        </>
      )}
    </div>
  );
}

/** The indicator's height: it comes down just above the content it precedes. */
const INDICATOR_SIZE = 28;

/** The scrolling list with pull to refresh; grey placeholders until the first synchronisation. */
function AgendaList({
  refresh,
  children,
}: {
  refresh: () => Promise<unknown>;
  children: ReactNode;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const pull = usePullToRefresh(scroller, refresh);
  const synced = useSyncStore((s) => s.lastSyncAt) !== 0;
  const state =
    pull.phase === 'refreshing'
      ? 'refreshing'
      : pull.phase === 'pulling'
        ? pullRefreshes(pull.distance)
          ? 'ready'
          : 'pulling'
        : 'idle';
  const strength = pull.phase === 'refreshing' ? 1 : pullStrength(pull.distance);
  return (
    <div
      ref={scroller}
      className="day-list"
      data-pull={state}
      aria-busy={pull.phase === 'refreshing' || undefined}
      {...pull.handlers}
    >
      <div
        className={`day-list__indicator day-list__indicator--${state}`}
        style={{
          opacity: strength,
          transform: `translateY(${Math.max(0, pull.distance - INDICATOR_SIZE)}px)`,
        }}
        aria-hidden="true"
      >
        ↻
      </div>
      <div
        className={`day-list__content${pull.phase === 'pulling' ? ' day-list__content--pulling' : ''}`}
        style={pull.distance > 0 ? { transform: `translateY(${pull.distance}px)` } : undefined}
      >
        {synced ? (
          children
        ) : (
          <div className="day-placeholder" aria-busy="true" aria-label="正在同步">
            {Array.from({ length: 4 }, (_, i) => (
              <div key={i} className="day-placeholder__row" />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
