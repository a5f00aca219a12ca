// HabitStore: the live habits of the signed-in account in memory, and the only way the interface
// changes a habit. Each operation changes the list at once and hands the record to the sync
// engine's `enqueueHabit`, which writes it with its pending row and merges it back here. A failed
// write reaches the caller; the in-memory change stays, as for the other kinds.
//
// The list is kept in creation order (then by id), so a habit keeps its row when it is checked
// in, edited or merged back from the queue, and every device lists the habits alike.
import { create } from 'zustand';
import { habitWeeklyTarget, isValidDateKey } from '../../core';
import { isTombstone, localRepository, type Habit, type LocalRepository } from '../../store';
import { enqueueHabit, mergeRecordList, syncContext, type KindStore } from '../../sync/syncEngine';

export const HABIT_COLOR = '#14b8a6';
/** The target a new weekly habit gets when none is given. */
export const DEFAULT_WEEKLY_TARGET = 3;

/** The fields a create or an update may give; each one left out keeps its default or old value. */
export interface HabitInput {
  name?: string;
  color?: string;
  icon?: string;
  schedule?: Habit['schedule'];
  weekly_target?: number;
  archived?: boolean;
  /** Present (null included) to put the habit in that workspace. */
  sub_account_id?: string | null;
}

export interface HabitState {
  habits: Habit[];
  loaded: boolean;

  /** Reads every live habit from the local database, once. */
  fetchAll(): Promise<void>;
  create(input?: HabitInput): Promise<Habit>;
  /** Resolves to the new version, or null when the habit is no longer in the list. */
  update(id: string, input: HabitInput): Promise<Habit | null>;
  /** Checks the day in, or takes its check-in back; null when the habit is gone. */
  toggle(id: string, date: string): Promise<Habit | null>;
  remove(id: string): Promise<void>;
  /** Store merge of records written by the sync engine (see `KindStore.merge`). */
  merge(records: readonly Habit[], replace?: boolean): void;
  hydrate(records: readonly Habit[]): void;
  reset(): void;
}

/** What the store needs from the rest of the interface; the shell fills it in at start. */
export const habitContext = {
  userId: (): string => '',
  /** `currentId` of the workspaces: "all" or a workspace id. */
  currentWorkspace: (): string => 'all',
  repository: (): LocalRepository => localRepository(),
  enqueue: (record: Habit, previous: Habit | null): Promise<void> => enqueueHabit(record, previous),
};

function inCreationOrder(habits: readonly Habit[]): Habit[] {
  return [...habits].sort(
    (a, b) => a.created_at - b.created_at || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

const live = (records: readonly Habit[]) => inCreationOrder(records.filter((h) => !isTombstone(h)));

export const useHabitStore = create<HabitState>()((set, get) => {
  /** Shows the new version at once, then hands it to the queue. */
  const save = async (next: Habit, old: Habit): Promise<Habit> => {
    set((s) => ({ habits: s.habits.map((h) => (h.id === next.id ? next : h)) }));
    await habitContext.enqueue(next, old);
    return next;
  };

  return {
    habits: [],
    loaded: false,

    async fetchAll() {
      if (get().loaded) return;
      const records = await habitContext.repository().allRecords('habit');
      // A hydrate or merge that landed while reading holds versions at least as new.
      if (get().loaded) return;
      set({ habits: live(records), loaded: true });
    },

    async create(input = {}) {
      const now = syncContext.now();
      const workspace = habitContext.currentWorkspace();
      const schedule = input.schedule ?? 'daily';
      const habit: Habit = {
        id: syncContext.newId(),
        user_id: habitContext.userId(),
        name: input.name ?? '',
        color: input.color ?? HABIT_COLOR,
        icon: input.icon ?? '',
        schedule,
        weekly_target: habitWeeklyTarget(schedule, input.weekly_target, DEFAULT_WEEKLY_TARGET),
        records: {},
        archived: input.archived ?? false,
        sub_account_id:
          'sub_account_id' in input
            ? (input.sub_account_id ?? null)
            : workspace === 'all'
              ? null
              : workspace,
        created_at: now,
        updated_at: now,
        deleted_at: null,
      };
      set((s) => ({ habits: [...s.habits, habit] }));
      await habitContext.enqueue(habit, null);
      return habit;
    },

    async update(id, input) {
      const old = get().habits.find((h) => h.id === id);
      if (!old) return null;
      const schedule = input.schedule ?? old.schedule;
      return save(
        {
          ...old,
          name: input.name ?? old.name,
          color: input.color ?? old.color,
          archived: input.archived ?? old.archived,
          icon: 'icon' in input ? (input.icon ?? '') : old.icon,
          sub_account_id:
            'sub_account_id' in input ? (input.sub_account_id ?? null) : old.sub_account_id,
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
      return save({ ...old, records, updated_at: syncContext.now() }, old);
    },

    async remove(id) {
      const old = get().habits.find((h) => h.id === id);
      if (!old) return;
      const at = syncContext.now();
      set((s) => ({ habits: s.habits.filter((h) => h.id !== id) }));
      await habitContext.enqueue({ ...old, deleted_at: at, updated_at: at }, old);
    },

    merge(records, replace = false) {
      const habits = get().habits;
      const next = mergeRecordList(habits, records, replace);
      if (next !== habits) set({ habits: inCreationOrder(next) });
    },

    hydrate(records) {
      set({ habits: live(records), loaded: true });
    },

    reset() {
      set({ habits: [], loaded: false });
    },
  };
});

/** How the sync engine reaches this store. */
export const habitKindStore: KindStore<'habit'> = {
  merge: (records, replace) => useHabitStore.getState().merge(records, replace),
  hydrate: (records) => useHabitStore.getState().hydrate(records),
};
