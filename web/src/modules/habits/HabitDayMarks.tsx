// What the calendar shows of habits: the badge at the bottom of a day cell and the day view's
// check-in chips. Both only draw what the core worked out for a whole grid or day in one call
// (`habitCountsByDate`, `habitsOnDay`); the page chooses the habits of the current workspace.
import { useEffect, useMemo } from 'react';
import { habitDayCounts, type HabitDayCount } from '../../core';
import type { Habit } from '../../store';
import { HabitGlyph } from './habitIcons';
import { useWorkspaceFilter, visibleRecords } from '../../workspaces/visibility';
import { useHabitStore } from './habitStore';
import './habits.css';

export type HabitCountsByDate = ReadonlyMap<string, HabitDayCount>;

/** Done and total of the active habits for every day of a grid, from one core call. */
export function habitCountsByDate(
  habits: readonly Habit[],
  dates: readonly string[],
): Map<string, HabitDayCount> {
  const counts = habitDayCounts(habits, dates);
  return new Map(dates.map((date, i) => [date, counts[i]!]));
}

/**
 * The check-in counts of a grid's days over the current workspace's habits while habits are on
 * (undefined while off); loads the habits when they are switched on.
 */
export function useHabitCountsByDate(
  days: readonly string[],
  enabled: boolean,
): HabitCountsByDate | undefined {
  const allHabits = useHabitStore((s) => s.habits);
  const visible = useWorkspaceFilter();
  const habits = useMemo(() => visibleRecords(allHabits, visible), [allHabits, visible]);
  useEffect(() => {
    if (enabled)
      useHabitStore
        .getState()
        .fetchAll()
        .catch(() => undefined);
  }, [enabled]);
  return useMemo(
    () => (enabled && habits.length > 0 ? habitCountsByDate(habits, days) : undefined),
    [enabled, habits, days],
  );
}

/** The cell badge "✓done/total", filled when every habit is done; nothing without habits. */
export function HabitCellLine({ count }: { count: HabitDayCount | undefined }) {
  if (!count || count.total === 0) return null;
  const { done, total } = count;
  return (
    <span
      className={`habit-cell-line${done === total ? ' habit-cell-line--all' : ''}`}
      title={`习惯打卡：今日 ${done}/${total}`}
    >
      ✓{done}/{total}
    </span>
  );
}

export interface HabitChipsProps {
  /** The day's date key. */
  date: string;
  /** `habitsOnDay` of the workspace's habits for `date`; no section when empty. */
  entries: readonly { habit: Habit; done: boolean }[];
  /** A failed check-in; ignored unless given. */
  onError?: (error: unknown) => void;
}

/** Section "今日习惯": one chip per active habit that checks the day in or out. */
export function HabitChips({ date, entries, onError }: HabitChipsProps) {
  if (entries.length === 0) return null;
  const toggle = (habit: Habit) => {
    // A short buzz confirms the tap on devices that have a vibration motor.
    navigator.vibrate?.(15);
    useHabitStore
      .getState()
      .toggle(habit.id, date)
      .catch((e: unknown) => onError?.(e));
  };
  return (
    <section className="habit-chips">
      <h3 className="habit-chips__title">
        今日习惯
        <span className="habit-chips__count">{entries.filter((e) => e.done).length}</span>
      </h3>
      <div className="habit-chips__list">
        {entries.map(({ habit, done }) => (
          <button
            key={habit.id}
            type="button"
            className={`habit-chip${done ? ' habit-chip--done' : ''}`}
            aria-label={`${done ? '撤销打卡' : '打卡'} ${habit.name}`}
            style={
              done
                ? { background: habit.color, borderColor: habit.color }
                : { color: habit.color, borderColor: habit.color }
            }
            onClick={() => toggle(habit)}
          >
            <HabitGlyph name={habit.icon} size={14} />
            <span className="habit-chip__name">{habit.name}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
