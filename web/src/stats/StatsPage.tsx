// The page "/stats": task completion over the past year, the completion rates, created against
// completed tasks, the coming anniversary milestones and the focus report. Every task and focus
// record of the device is read once when the page opens (all workspaces), and the figures are
// those of that moment; only the milestones follow the countdown days while the page is open.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import {
  statisticsFigures,
  statisticsUpcoming,
  toDateKey,
  type CompletionRate,
  type StatisticsFigures,
  type UpcomingMilestone,
} from '../core';
import { focusContext } from '../focus/focusStore';
import { BackIcon, Icon, useLayout } from '../shell/ui';
import type { Anniversary, FocusDay, Task } from '../store';
import { useSyncStore } from '../sync/syncEngine';
import { taskContext } from '../tasks/taskStore';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { HeatLegend, HeatMap, PairedBars } from './charts';
import './stats.css';

export interface StatsPageProps {
  /** The clock; the real one unless a test hands in its own. */
  now?: () => number;
}

interface Computed {
  figures: StatisticsFigures;
  /** The countdown days the figures' milestones were worked out from. */
  anniversaries: readonly Anniversary[];
}

/** Every live record of a kind; a failed read counts as none. */
function readAll<T>(read: () => Promise<T[]>): Promise<T[]> {
  return read().catch(() => []);
}

const FocusIcon = () => (
  <Icon size={18}>
    <circle cx="12" cy="13" r="8" />
    <path d="M12 9v4l2.5 2.5M9.5 2.5h5" />
  </Icon>
);

function percentText(rate: CompletionRate): string {
  return rate.percent === null ? '—' : `${rate.percent}%`;
}

function Section({
  id,
  title,
  hint,
  busy = false,
  children,
}: {
  id: string;
  title: ReactNode;
  hint: string;
  busy?: boolean;
  children: ReactNode;
}) {
  return (
    <section className="stats-section" aria-labelledby={`stats-${id}`} aria-busy={busy}>
      <h2 className="stats-section__title" id={`stats-${id}`}>
        {title}
      </h2>
      <p className="stats-section__hint">{hint}</p>
      {children}
    </section>
  );
}

function Placeholder({ tall = false }: { tall?: boolean }) {
  return (
    <div
      className={`stats-placeholder${tall ? ' stats-placeholder--tall' : ''}`}
      data-placeholder=""
    />
  );
}

function Rates({ figures }: { figures: StatisticsFigures }) {
  const { week, month, arrow } = figures;
  return (
    <div className="stats-rates">
      <div className="stats-rate">
        <span className="stats-rate__value">{percentText(week)}</span>
        <span className="stats-rate__caption">{`本周 ${week.done}/${week.total}`}</span>
      </div>
      <div className="stats-rate">
        <span className="stats-rate__value">
          {percentText(month)}
          {arrow && (
            <span className={`stats-arrow stats-arrow--${arrow.up ? 'up' : 'down'}`}>
              {`${arrow.up ? '↑' : '↓'} ${arrow.percent}%`}
            </span>
          )}
        </span>
        <span className="stats-rate__caption">{`本月 ${month.done}/${month.total}`}</span>
      </div>
    </div>
  );
}

function UpcomingList({ upcoming }: { upcoming: readonly UpcomingMilestone[] }) {
  if (upcoming.length === 0) {
    return (
      <div className="stats-empty">
        <p className="stats-empty__text">未来 90 天没有纪念日</p>
        <p className="stats-empty__hint">去日历页新建一个倒数日吧。</p>
      </div>
    );
  }
  return (
    <ul className="stats-upcoming">
      {upcoming.map((u, i) => (
        <li key={`${u.date}-${i}`} className="stats-upcoming__row">
          <span className="stats-upcoming__dot" style={{ background: u.color }} />
          <span className="stats-upcoming__title">{u.title}</span>
          <span className="stats-upcoming__date">{u.short}</span>
          <span className="stats-upcoming__label" style={{ color: u.color }}>
            {u.label}
          </span>
        </li>
      ))}
    </ul>
  );
}

export function StatsPage({ now = Date.now }: StatsPageProps) {
  const navigate = useNavigate();
  const wide = useLayout() === 'wide';
  const [today] = useState(() => toDateKey(new Date(now())));
  const synced = useSyncStore((s) => s.lastSyncAt) !== 0;
  const anniversaries = useAnniversaryStore((s) => s.anniversaries);
  const [computed, setComputed] = useState<Computed | null>(null);

  useEffect(() => {
    useAnniversaryStore
      .getState()
      .fetchAll()
      .catch(() => undefined);
  }, []);

  useEffect(() => {
    let live = true;
    void Promise.all([
      readAll<Task>(() => taskContext.repository().allTasks()),
      readAll<FocusDay>(() => focusContext.repository().allRecords('focus')),
    ]).then(([tasks, focusDays]) => {
      if (!live) return;
      const current = useAnniversaryStore.getState().anniversaries;
      setComputed({
        figures: statisticsFigures({ tasks, focusDays, anniversaries: current, today }),
        anniversaries: current,
      });
    });
    return () => {
      live = false;
    };
  }, [today]);

  const upcoming = useMemo(
    () =>
      computed && computed.anniversaries === anniversaries
        ? computed.figures.upcoming
        : statisticsUpcoming(anniversaries, today),
    [computed, anniversaries, today],
  );

  const figures = computed?.figures ?? null;
  // Until the tasks are read and this device has synchronised once, the task figures would
  // show a partial account.
  const taskFigures = synced ? figures : null;

  return (
    <div className="stats-page">
      <header className="stats-header">
        <div>
          <h1 className="stats-header__title">统计</h1>
          <p className="stats-header__subtitle">任务完成与纪念日回顾。</p>
        </div>
        {wide && (
          <button type="button" className="ui-button stats-back" onClick={() => void navigate('/')}>
            <BackIcon />
            {' 返回日历'}
          </button>
        )}
      </header>

      <Section
        id="year"
        title="过去一年的完成热力"
        hint="每格一天，颜色越深完成越多。"
        busy={!taskFigures}
      >
        {taskFigures ? (
          <>
            <div className="stats-scroll">
              <HeatMap label="过去一年的完成热力" squares={taskFigures.yearHeat} today={today} />
            </div>
            <HeatLegend />
          </>
        ) : (
          <Placeholder tall />
        )}
      </Section>

      <Section id="rates" title="完成率" hint="完成数 ÷ 截至今天应完成数。" busy={!taskFigures}>
        {taskFigures ? <Rates figures={taskFigures} /> : <Placeholder />}
      </Section>

      <Section
        id="bars"
        title="创建 vs 完成"
        hint="近 30 天，灰=创建、青=完成。"
        busy={!taskFigures}
      >
        {taskFigures ? (
          <PairedBars
            label="创建 vs 完成"
            pairs={taskFigures.bars.days.map((d) => ({
              key: d.date,
              grey: d.created,
              brand: d.completed,
              tip: d.tip,
            }))}
            scale={taskFigures.bars.scale}
            firstLabel={taskFigures.bars.firstLabel}
            lastLabel="今天"
            greyFirst
          />
        ) : (
          <Placeholder tall />
        )}
      </Section>

      <Section id="upcoming" title="即将到来的纪念日" hint="未来 90 天内会命中的倒数日。">
        <UpcomingList upcoming={upcoming} />
      </Section>

      <Section
        id="focus"
        title={
          <>
            <FocusIcon />
            {' 专注报表'}
          </>
        }
        hint="番茄钟专注记录（多端同步）。"
        busy={!figures}
      >
        <div className="stats-rates">
          <div className="stats-rate">
            <span className="stats-rate__value">{figures ? figures.focus.todayMinutes : '—'}</span>
            <span className="stats-rate__caption">
              {`今日专注 ${figures ? figures.focus.todaySessions : 0} 个番茄`}
            </span>
          </div>
          <div className="stats-rate">
            <span className="stats-rate__value">{figures ? figures.focus.weekMinutes : '—'}</span>
            <span className="stats-rate__caption">本周专注分钟</span>
          </div>
        </div>
        {figures ? (
          <>
            <div className="stats-scroll">
              <HeatMap label="专注热力" squares={figures.focus.heat} today={today} />
            </div>
            <HeatLegend />
            <PairedBars
              label="近 12 周专注趋势"
              pairs={figures.focus.trend.weeks.map((w) => ({
                key: w.monday,
                brand: w.minutes,
                grey: w.sessions,
                tip: w.tip,
              }))}
              scale={figures.focus.trend.scale}
              firstLabel={figures.focus.trend.firstLabel}
              lastLabel="本周"
              greyFirst={false}
            />
          </>
        ) : (
          <Placeholder tall />
        )}
      </Section>
    </div>
  );
}
