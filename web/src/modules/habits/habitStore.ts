// HabitStore: the live habits of the signed-in account in memory, and the only way the interface
// changes a habit. Each operation changes the list at once and hands the record to the sync
// engine's `enqueueHabit`, which writes it with its pending row and merges it back here. A failed
// write reaches the caller; the in-memory change stays, as for the other kinds.
//
// The list is kept in creation order (then by id), so a habit keeps its row when it is checked
// in, edited or merged back from the queue, and every device lists the habits alike.
import { create } from 'zustand';
import { habitWeeklyTarget, isValidDateKey } from '../../core';
import type { Habit } from '../../store';
import { syncContext } from '../../sync/syncEngine';
import {
  inCreationOrder,
  kindStoreOf,
  newRecordFields,
  publicListOperations,
  recordContext,
  recordListOperations,
  workspaceAfter,
  type RecordListOperations,
  type WorkspaceInput,
} from '../recordList';

export const HABIT_COLOR = '#14b8a6';
/** The target a new weekly habit gets when none is given. */
export const DEFAULT_WEEKLY_TARGET = 3;

/** The fields a create or an update may give; each one left out keeps its default or old value. */
export interface HabitInput extends WorkspaceInput {
  name?: string;
  color?: string;
  icon?: string;
  schedule?: Habit['schedule'];
  weekly_target?: number;
  archived?: boolean;
}

export interface HabitState extends Omit<RecordListOperations<Habit>, 'save' | 'add'> {
  habits: Habit[];
  loaded: boolean;

  create(input?: HabitInput): Promise<Habit>;
  /** Resolves to the new version, or null when the habit is no longer in the list. */
  update(id: string, input: HabitInput): Promise<Habit | null>;
  /** Checks the day in, or takes its check-in back; null when the habit is gone. */
  toggle(id: string, date: string): Promise<Habit | null>;
}

export const habitContext = recordContext('habit');

export const useHabitStore = create<HabitState>()((set, get) => {
  const list = recordListOperations({
    kind: 'habit',
    field: 'habits',
    context: habitContext,
    order: inCreationOrder,
    get,
    set,
  });
  return {
    habits: [],
    loaded: false,
    ...publicListOperations(list),

    create(input = {}) {
      const schedule = input.schedule ?? 'daily';
      return list.add({
        ...newRecordFields(habitContext, input),
        name: input.name ?? '',
        color: input.color ?? HABIT_COLOR,
        icon: input.icon ?? '',
        schedule,
        weekly_target: habitWeeklyTarget(schedule, input.weekly_target, DEFAULT_WEEKLY_TARGET),
        records: {},
        archived: input.archived ?? false,
      });
    },

    async update(id, input) {
      const old = get().habits.find((h) => h.id === id);
      if (!old) return null;
      const schedule = input.schedule ?? old.schedule;
      return list.save(
        {
          ...old,
          name: input.name ?? old.name,
          color: input.color ?? old.color,
          archived: input.archived ?? old.archived,
          icon: 'icon' in input ? (input.icon ?? '') : old.icon,
          sub_account_id: workspaceAfter(input, old),
          schedule,
          weekly_target: habitWeeklyTarget(schedule, input.weekly_target, old.weekly_target),
          updated_at: syncContext.now(),
        },
        old,
      );
    },

    async toggle(id, date) {
      // A malformed key would be stored and then dropped by every later read of the record.
      if (!isValidDateKey(date)) throw new Error(`not a date key: ${date}`);
      const old = get().habits.find((h) => h.id === id);
      if (!old) return null;
      const records = { ...old.records };
      if (records[date] === 1) delete records[date];
      else records[date] = 1;
      return list.save({ ...old, records, updated_at: syncContext.now() }, old);
    },
  };
});

/** How the sync engine reaches this store. */
export const habitKindStore = kindStoreOf<'habit'>(() => useHabitStore.getState());
