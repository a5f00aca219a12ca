// ReminderStore: the live reminders of the signed-in account in memory, in the order they were
// created or arrived, and the only way the interface changes a reminder. Each operation changes
// the list at once and hands the record to the sync engine's `enqueueReminder`, which writes it
// with its pending row and merges it back here. A failed write reaches the caller (except for
// `advance`, which the ringer does not wait for); the in-memory change stays.
import { create } from 'zustand';
import { normaliseAdvanceDays } from '../../core';
import { isTombstone, localRepository, type LocalRepository, type Reminder } from '../../store';
import {
  enqueueReminder,
  mergeRecordList,
  syncContext,
  type KindStore,
} from '../../sync/syncEngine';

export interface ReminderInput {
  content: string;
  trigger_at: number;
  /** Repeat rule text; '' (the default) rings once. */
  recurrence?: string;
  /** Rings of a repeating reminder; null (the default) = unlimited. */
  count?: number | null;
  /** Days before the trigger for advance notices; anything but integers 1..30 is dropped. */
  advance_days?: readonly number[];
  /** Present (null included) to choose the workspace; absent: the current one. */
  sub_account_id?: string | null;
}

/** What the ringer changes when a reminder rings. */
export type ReminderAdvancePatch = Partial<
  Pick<Reminder, 'trigger_at' | 'fired_count' | 'finished'>
>;

export interface ReminderState {
  reminders: Reminder[];
  loaded: boolean;

  /** Reads every live reminder from the local database, once. */
  fetchAll(): Promise<void>;
  create(input: ReminderInput): Promise<Reminder>;
  /** Resolves to the new version, or null when the reminder is no longer in the list. */
  update(id: string, input: ReminderInput): Promise<Reminder | null>;
  /** The ringer's move of a reminder; written in the background, failures unseen. */
  advance(id: string, patch: ReminderAdvancePatch): void;
  remove(id: string): Promise<void>;
  /** Store merge of records written by the sync engine (see `KindStore.merge`). */
  merge(records: readonly Reminder[], replace?: boolean): void;
  hydrate(records: readonly Reminder[]): void;
  reset(): void;
}

/** What the store needs from the rest of the interface; the shell fills it in at start. */
export const reminderContext = {
  userId: (): string => '',
  /** `currentId` of the workspaces: "all" or a workspace id. */
  currentWorkspace: (): string => 'all',
  repository: (): LocalRepository => localRepository(),
  enqueue: (record: Reminder, previous: Reminder | null): Promise<void> =>
    enqueueReminder(record, previous),
};

const live = (records: readonly Reminder[]) => records.filter((r) => !isTombstone(r));

export const useReminderStore = create<ReminderState>()((set, get) => ({
  reminders: [],
  loaded: false,

  async fetchAll() {
    if (get().loaded) return;
    const records = await reminderContext.repository().allRecords('reminder');
    // A hydrate or merge that landed while reading holds versions at least as new.
    if (get().loaded) return;
    set({ reminders: live(records), loaded: true });
  },

  async create(input) {
    const now = syncContext.now();
    const workspace = reminderContext.currentWorkspace();
    const reminder: Reminder = {
      id: syncContext.newId(),
      user_id: reminderContext.userId(),
      content: input.content,
      trigger_at: input.trigger_at,
      recurrence: input.recurrence ?? '',
      count: input.count ?? null,
      fired_count: 0,
      finished: false,
      advance_days: normaliseAdvanceDays(input.advance_days ?? []),
      sub_account_id:
        input.sub_account_id !== undefined
          ? input.sub_account_id
          : workspace === 'all'
            ? null
            : workspace,
      created_at: now,
      updated_at: now,
      deleted_at: null,
    };
    set((s) => ({ reminders: [...s.reminders, reminder] }));
    await reminderContext.enqueue(reminder, null);
    return reminder;
  },

  async update(id, input) {
    const old = get().reminders.find((r) => r.id === id);
    if (!old) return null;
    const recurrence = input.recurrence ?? old.recurrence;
    const count = recurrence === '' ? null : input.count !== undefined ? input.count : old.count;
    // A repeating reminder given room for more rings (or no limit) is active again.
    const active = recurrence !== '' && (count === null || count > old.fired_count);
    const next: Reminder = {
      ...old,
      content: input.content,
      trigger_at: input.trigger_at,
      recurrence,
      count,
      finished: active ? false : old.finished,
      advance_days:
        input.advance_days !== undefined
          ? normaliseAdvanceDays(input.advance_days)
          : old.advance_days,
      sub_account_id:
        input.sub_account_id !== undefined ? input.sub_account_id : old.sub_account_id,
      updated_at: syncContext.now(),
    };
    set((s) => ({ reminders: s.reminders.map((r) => (r.id === id ? next : r)) }));
    await reminderContext.enqueue(next, old);
    return next;
  },

  advance(id, patch) {
    const old = get().reminders.find((r) => r.id === id);
    if (!old) return;
    const next: Reminder = { ...old, ...patch, updated_at: syncContext.now() };
    set((s) => ({ reminders: s.reminders.map((r) => (r.id === id ? next : r)) }));
    // Ringing carries on whatever the write does; the next sync or ring repeats the move.
    reminderContext.enqueue(next, old).catch(() => undefined);
  },

  async remove(id) {
    const old = get().reminders.find((r) => r.id === id);
    if (!old) return;
    const at = syncContext.now();
    set((s) => ({ reminders: s.reminders.filter((r) => r.id !== id) }));
    await reminderContext.enqueue({ ...old, deleted_at: at, updated_at: at }, old);
  },

  merge(records, replace = false) {
    const reminders = get().reminders;
    const next = mergeRecordList(reminders, records, replace);
    if (next !== reminders) set({ reminders: next });
  },

  hydrate(records) {
    set({ reminders: live(records), loaded: true });
  },

  reset() {
    set({ reminders: [], loaded: false });
  },
}));

/** How the sync engine reaches this store. */
export const reminderKindStore: KindStore<'reminder'> = {
  merge: (records, replace) => useReminderStore.getState().merge(records, replace),
  hydrate: (records) => useReminderStore.getState().hydrate(records),
};
