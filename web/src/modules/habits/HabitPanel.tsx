// "习惯打卡": creating habits, today's check-ins with the streaks and the last four weeks of each
// active habit of the current workspace, and its archived habits. The streaks and the grid come
// from the core in one call per render over the whole list.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { habitBoard, toDateKey, type HabitStats } from '../../core';
import type { Habit } from '../../store';
import { Panel, useConfirm } from '../../shell/ui';
import { serviceErrorText } from '../../sync/serviceClient';
import { HABIT_COLORS, HABIT_ICONS, HabitGlyph } from './habitIcons';
import { useWorkspaceChoice, WorkspaceSelect } from '../../workspaces/WorkspaceSelect';
import { DEFAULT_WEEKLY_TARGET, HABIT_COLOR, useHabitStore } from './habitStore';
import './habits.css';

export const MAX_HABIT_NAME = 30;
const TARGETS = [1, 2, 3, 4, 5, 6, 7];

export interface HabitPanelProps {
  onClose: () => void;
  /** Today's date key unless given; read on every render, so the panel follows midnight. */
  today?: string;
}

/** "连续 5 天 · 最长 9", and for a weekly habit " · 本周 1/3" after it. */
export function streakLine(habit: Pick<Habit, 'schedule'>, stats: HabitStats): string {
  const weekly = habit.schedule === 'weekly';
  let line = `连续 ${stats.current} ${weekly ? '周' : '天'}`;
  if (stats.longest > stats.current) line += ` · 最长 ${stats.longest}`;
  if (weekly) line += ` · 本周 ${stats.weekCount}/${stats.target}`;
  return line;
}

const choiceClass = (on: boolean, base = 'habit-choice') => `${base}${on ? ` ${base}--on` : ''}`;

function CreationBox({ onError }: { onError: (text: string) => void }) {
  const [name, setName] = useState('');
  const [icon, setIcon] = useState('');
  const [color, setColor] = useState(HABIT_COLOR);
  const [schedule, setSchedule] = useState<Habit['schedule']>('daily');
  const [target, setTarget] = useState(DEFAULT_WEEKLY_TARGET);
  const [creating, setCreating] = useState(false);
  const workspace = useWorkspaceChoice();

  const createHabit = async () => {
    if (creating) return;
    const trimmed = name.trim();
    if (!trimmed) {
      onError('请填写习惯名称');
      return;
    }
    setCreating(true);
    onError('');
    try {
      await useHabitStore.getState().create({
        name: trimmed,
        icon,
        color,
        schedule,
        weekly_target: schedule === 'weekly' ? target : undefined,
        ...workspace.chosen,
      });
      setName('');
    } catch {
      onError('创建失败，请重试');
    } finally {
      setCreating(false);
    }
  };

  return (
    <section className="habit-create">
      <div className="habit-create__line">
        <input
          className="habit-input"
          value={name}
          maxLength={MAX_HABIT_NAME}
          placeholder="新习惯名称，如：每天读书"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) void createHabit();
          }}
        />
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={creating}
          onClick={() => void createHabit()}
        >
          {creating ? '创建中…' : '创建'}
        </button>
      </div>
      <div className="habit-create__choices">
        {HABIT_ICONS.map((choice) => (
          <button
            key={choice.name}
            type="button"
            className={choiceClass(icon === choice.name, 'habit-icon-choice')}
            title={choice.label}
            aria-label={choice.label}
            aria-pressed={icon === choice.name}
            style={{ color }}
            onClick={() => setIcon(choice.name)}
          >
            <HabitGlyph name={choice.name} />
          </button>
        ))}
      </div>
      <div className="habit-create__choices">
        {HABIT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            className={choiceClass(color === c, 'habit-swatch')}
            aria-label={c}
            aria-pressed={color === c}
            style={{ background: c }}
            onClick={() => setColor(c)}
          />
        ))}
      </div>
      <div className="habit-create__choices">
        {(['daily', 'weekly'] as const).map((s) => (
          <button
            key={s}
            type="button"
            className={choiceClass(schedule === s)}
            aria-pressed={schedule === s}
            onClick={() => setSchedule(s)}
          >
            {s === 'daily' ? '每天' : '每周'}
          </button>
        ))}
        {schedule === 'weekly' && (
          <span className="habit-targets">
            {TARGETS.map((n) => (
              <button
                key={n}
                type="button"
                className={choiceClass(target === n, 'habit-target')}
                aria-pressed={target === n}
                onClick={() => setTarget(n)}
              >
                {n}
              </button>
            ))}
            <span className="habit-muted">天 / 周</span>
          </span>
        )}
      </div>
      <WorkspaceSelect value={workspace.value} onChange={workspace.setValue} />
    </section>
  );
}

/** The habit's name, turned into a field by a click: Enter or leaving the field saves, Escape
 * cancels; an empty or unchanged name just closes the field. */
function HabitName({ habit, onError }: { habit: Habit; onError: (text: string) => void }) {
  const [editing, setEditing] = useState(false);
  // Set once the field has been answered, so the blur that follows its removal does nothing.
  const done = useRef(false);

  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    setEditing(false);
    const trimmed = value?.trim() ?? '';
    if (!trimmed || trimmed === habit.name) return;
    useHabitStore
      .getState()
      .update(habit.id, { name: trimmed })
      .catch(() => onError('重命名失败，请重试'));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') finish(e.currentTarget.value);
    if (e.key === 'Escape') {
      // The field's own Escape: the panel around it stays open.
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    }
  };

  if (!editing) {
    return (
      <button
        type="button"
        className="habit-name"
        title="点击改名"
        onClick={() => {
          done.current = false;
          setEditing(true);
        }}
      >
        {habit.name}
      </button>
    );
  }
  return (
    <input
      className="habit-input habit-name-input"
      aria-label="修改习惯名称"
      defaultValue={habit.name}
      maxLength={MAX_HABIT_NAME}
      // The field appears because the user asked for it; focus belongs there.
      autoFocus
      onKeyDown={onKeyDown}
      onBlur={(e) => finish(e.currentTarget.value)}
    />
  );
}

function HabitGrid({ habit, days, marks }: { habit: Habit; days: string[]; marks: boolean[] }) {
  return (
    <div className="habit-grid">
      {days.map((day, i) => (
        <span
          key={day}
          className="habit-grid__day"
          title={marks[i] ? `${day} · 已打卡` : day}
          style={marks[i] ? { background: habit.color } : undefined}
          data-done={marks[i] || undefined}
        />
      ))}
    </div>
  );
}

export function HabitPanel({ onClose, today: fixedToday }: HabitPanelProps) {
  const today = fixedToday ?? toDateKey(new Date());
  // Every workspace's habits are checked in here; the calendar's counts keep the current one's.
  const habits = useHabitStore((s) => s.habits);
  const loaded = useHabitStore((s) => s.loaded);
  const [error, setError] = useState('');
  const [archivedOpen, setArchivedOpen] = useState(false);

  useEffect(() => {
    useHabitStore
      .getState()
      .fetchAll()
      .catch((e: unknown) => setError(serviceErrorText(e)));
  }, []);

  const board = useMemo(() => habitBoard(habits, today), [habits, today]);
  const rows = habits.map((habit, i) => ({ habit, stats: board.stats[i]! }));
  const active = rows.filter((r) => r.stats.active);
  const archived = rows.filter((r) => !r.stats.active);

  const run = (work: Promise<unknown>, failure?: string) => {
    setError('');
    work.catch((e: unknown) => setError(failure ?? serviceErrorText(e)));
  };

  const toggleToday = (habit: Habit) => run(useHabitStore.getState().toggle(habit.id, today));
  const setArchived = (habit: Habit, value: boolean) =>
    run(
      useHabitStore.getState().update(habit.id, { archived: value }),
      value ? '归档失败，请重试' : undefined,
    );

  const remove = async (habit: Habit) => {
    const confirmed = await useConfirm.getState().confirm({
      title: '删除习惯',
      message: `确定删除「${habit.name}」？打卡历史将一并删除（可在历史记录中回溯）。`,
      confirmText: '删除',
      destructive: true,
    });
    if (confirmed) run(useHabitStore.getState().remove(habit.id));
  };

  /** "归档" (or "恢复" for an archived habit) and "删除". */
  const actions = (habit: Habit, archive: boolean) => (
    <>
      <button
        type="button"
        className="ui-button habit-action"
        title={archive ? '归档（不再显示，保留历史）' : undefined}
        onClick={() => setArchived(habit, archive)}
      >
        {archive ? '归档' : '恢复'}
      </button>
      <button
        type="button"
        className="ui-button habit-action habit-action--danger"
        onClick={() => void remove(habit)}
      >
        删除
      </button>
    </>
  );

  return (
    <Panel title="习惯打卡" onClose={onClose} className="habit-panel">
      <CreationBox onError={setError} />
      {error && (
        <p className="habit-error" role="alert">
          {error}
        </p>
      )}
      {loaded && active.length === 0 && (
        <div className="habit-empty">
          <p className="habit-empty__title">还没有习惯</p>
          <p className="habit-muted">创建第一个习惯，在月历与日程里一键打卡。</p>
        </div>
      )}
      {active.length > 0 && (
        <ul className="habit-list">
          {active.map(({ habit, stats }) => (
            <li key={habit.id} className="habit-row">
              <div className="habit-row__main">
                <button
                  type="button"
                  className={`habit-check${stats.todayDone ? ' habit-check--done' : ''}`}
                  aria-label={stats.todayDone ? '撤销今日打卡' : '今日打卡'}
                  style={
                    stats.todayDone
                      ? { background: habit.color, borderColor: habit.color }
                      : { color: habit.color, borderColor: habit.color }
                  }
                  onClick={() => toggleToday(habit)}
                >
                  <HabitGlyph name={habit.icon} />
                </button>
                <div className="habit-row__text">
                  <HabitName habit={habit} onError={setError} />
                  <span className="habit-muted">{streakLine(habit, stats)}</span>
                </div>
                {actions(habit, true)}
              </div>
              <HabitGrid habit={habit} days={board.days} marks={stats.grid} />
            </li>
          ))}
        </ul>
      )}
      {archived.length > 0 && (
        <section className="habit-archived">
          <button
            type="button"
            className="habit-archived__toggle"
            aria-expanded={archivedOpen}
            onClick={() => setArchivedOpen((o) => !o)}
          >
            已归档（{archived.length}）
          </button>
          {archivedOpen && (
            <ul className="habit-list">
              {archived.map(({ habit }) => (
                <li key={habit.id} className="habit-row habit-row__main">
                  <span className="habit-archived__icon" style={{ color: habit.color }}>
                    <HabitGlyph name={habit.icon} />
                  </span>
                  <span className="habit-row__text habit-archived__name">{habit.name}</span>
                  {actions(habit, false)}
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </Panel>
  );
}
