// "番茄钟": the focus timer's panel. It shows and drives the one timer the driver advances, so
// closing it changes nothing; it repaints four times a second for the clock.
import { useEffect, useId, useMemo, useState } from 'react';
import { focusDisplay, sortTasks, toDateKey, type FocusConfig, type FocusPhase } from '../core';
import { Icon, Panel, Slider } from '../shell/ui';
import { useTaskStore } from '../tasks/taskStore';
import { AMBIENCE_LABELS, ambientPlayer, type AmbiencePlayer } from './ambientPlayer';
import { AMBIENCE_IDS, useAmbienceSettings, type AmbienceId } from './focusSettings';
import { focusCountOn, useFocusStore } from './focusStore';
import { focusTimerContext, useFocusTimer } from './focusTimer';
import './focus.css';

export const REPAINT_MS = 250;
/** How many of today's open tasks the link list offers. */
export const LINKABLE_TASKS = 20;

export const PHASE_LABELS: Readonly<Record<FocusPhase, string>> = {
  idle: '准备专注',
  focus: '专注中',
  break: '小憩',
  long: '长休息',
};

const DURATION_FIELDS: readonly { key: keyof FocusConfig; label: string }[] = [
  { key: 'focusMin', label: '专注' },
  { key: 'breakMin', label: '小憩' },
  { key: 'longBreakMin', label: '长休息' },
];

export interface FocusPanelProps {
  onClose: () => void;
  player?: AmbiencePlayer;
}

function useNow(): number {
  const [now, setNow] = useState(() => focusTimerContext.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(focusTimerContext.now()), REPAINT_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const PlayIcon = () => (
  <Icon size={16}>
    <path d="M7 5l12 7-12 7z" />
  </Icon>
);

function DurationField({
  label,
  value,
  onAccept,
}: {
  label: string;
  value: number;
  onAccept: (minutes: number) => void;
}) {
  const id = useId();
  return (
    <label className="focus-duration" htmlFor={id}>
      <span>{label}</span>
      <input
        id={id}
        type="number"
        min={1}
        max={120}
        className="focus-duration__input"
        value={value}
        // The timer takes only whole minutes 1..120; anything else leaves the stored value shown.
        onChange={(e) => onAccept(Number(e.target.value))}
      />
    </label>
  );
}

export function FocusPanel({ onClose, player = ambientPlayer }: FocusPanelProps) {
  const timer = useFocusTimer();
  const { ambience, volume, autoplay, setAmbience, setAutoplay } = useAmbienceSettings();
  const byDate = useFocusStore((s) => s.byDate);
  const now = useNow();
  const today = toDateKey(new Date(now));
  const todayTasks = useTaskStore((s) => s.tasksByDate[today]);
  const linkId = useId();

  useEffect(() => {
    useFocusStore
      .getState()
      .fetchAll()
      .catch(() => undefined);
  }, []);

  const openTasks = useMemo(
    () => sortTasks((todayTasks ?? []).filter((t) => !t.completed)).slice(0, LINKABLE_TASKS),
    [todayTasks],
  );

  const { clock } = focusDisplay(timer, now);
  const running = timer.endsAt !== null;
  const paused = timer.pausedRemaining !== null;
  const lit = timer.focusRound % 4;
  const { focusMin, breakMin, longBreakMin } = timer.config;

  const start = () => {
    timer.start();
    if (ambience && autoplay) player.play(ambience);
  };
  const resume = () => {
    timer.resume();
    if (ambience && autoplay && useFocusTimer.getState().phase === 'focus') player.play(ambience);
  };
  const chooseAmbience = (id: AmbienceId | null) => {
    setAmbience(id);
    if (id === null) {
      player.stop();
      return;
    }
    const t = useFocusTimer.getState();
    if (t.phase === 'focus' && t.endsAt !== null) player.play(id);
  };
  const link = (taskId: string) => {
    const task = openTasks.find((t) => t.id === taskId);
    timer.setTaskId(task ? task.id : null);
    timer.setTaskContent(task ? task.content : null);
  };

  return (
    <Panel title="番茄钟" onClose={onClose} className="focus-panel">
      <div className="focus-head">
        <span className={`focus-chip focus-chip--${timer.phase}`}>{PHASE_LABELS[timer.phase]}</span>
        <span className="focus-dots" aria-hidden="true">
          {[0, 1, 2, 3].map((i) => (
            <span key={i} className={`focus-dot${i < lit ? ' focus-dot--on' : ''}`} />
          ))}
        </span>
      </div>
      <div className="focus-clock" role="timer" aria-live="off">
        {clock}
      </div>
      <p className="focus-summary">
        <span>今日已完成 {focusCountOn(byDate, today)} 个番茄</span>
        <span>
          {focusMin}/{breakMin}/{longBreakMin} 分钟
        </span>
      </p>
      {timer.taskId !== null && timer.taskContent !== null && (
        <p className="focus-task">正在专注：{timer.taskContent}</p>
      )}
      <div className="focus-buttons">
        {timer.phase === 'idle' ? (
          <button type="button" className="ui-button ui-button--primary" onClick={start}>
            <PlayIcon /> 开始专注
          </button>
        ) : (
          <>
            {running && (
              <button type="button" className="ui-button ui-button--primary" onClick={timer.pause}>
                暂停
              </button>
            )}
            {paused && (
              <button type="button" className="ui-button ui-button--primary" onClick={resume}>
                继续
              </button>
            )}
            <button type="button" className="ui-button" onClick={timer.skip}>
              跳过
            </button>
            <button type="button" className="ui-button" onClick={timer.reset}>
              重置
            </button>
          </>
        )}
      </div>
      <p className="focus-muted">关闭面板后计时继续，到点会通知你。</p>

      <section className="focus-section">
        <label className="focus-caption" htmlFor={linkId}>
          关联任务（可选，专注记录会带上）
        </label>
        <select
          id={linkId}
          className="ui-select focus-link"
          size={Math.min(openTasks.length + 1, 6)}
          value={timer.taskId ?? ''}
          onChange={(e) => link(e.target.value)}
        >
          <option value="">不关联</option>
          {openTasks.map((t) => (
            <option key={t.id} value={t.id}>
              {t.content}
            </option>
          ))}
        </select>
      </section>

      <section className="focus-section">
        <div className="focus-caption" id={`${linkId}-ambience`}>
          白噪音（专注时自动播放）
        </div>
        <div className="focus-chips" role="group" aria-labelledby={`${linkId}-ambience`}>
          {[null, ...AMBIENCE_IDS].map((id) => (
            <button
              key={id ?? 'off'}
              type="button"
              className={`focus-choice${ambience === id ? ' focus-choice--on' : ''}`}
              aria-pressed={ambience === id}
              onClick={() => chooseAmbience(id)}
            >
              {id === null ? '关闭' : AMBIENCE_LABELS[id]}
            </button>
          ))}
        </div>
        <Slider
          label="音量"
          min={0}
          max={100}
          value={Math.round(volume * 100)}
          onChange={(v) => player.setVolume(v / 100)}
        />
        <label className="focus-check">
          <input
            type="checkbox"
            checked={autoplay}
            onChange={(e) => setAutoplay(e.target.checked)}
          />
          专注开始自动播放
        </label>
      </section>

      <section className="focus-section">
        <div className="focus-caption">时长设置（分钟，下一阶段生效）</div>
        <div className="focus-durations">
          {DURATION_FIELDS.map((f) => (
            <DurationField
              key={f.key}
              label={f.label}
              value={timer.config[f.key]}
              onAccept={(minutes) => timer.setConfig({ [f.key]: minutes })}
            />
          ))}
        </div>
      </section>
    </Panel>
  );
}
