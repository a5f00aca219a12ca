// ReminderStore: the live reminders of the signed-in account in memory, in the order they were
// created or arrived, and the only way the interface changes a reminder. Each operation changes
// the list at once and hands the record to the sync engine's `enqueueReminder`, which writes it
// with its pending row and merges it back here. A failed write reaches the caller (except for
// `advance`, which the ringer does not wait for); the in-memory change stays.
import { create } from 'zustand';
import { normaliseAdvanceDays, reminderFinishedAfterEdit } from '../../core';
import type { Reminder } from '../../store';
import { syncContext } from '../../sync/syncEngine';
import {
  kindStoreOf,
  newRecordFields,
  publicListOperations,
  recordContext,
  recordListOperations,
  workspaceAfter,
  type RecordListOperations,
  type WorkspaceInput,
} from '../recordList';

export interface ReminderInput extends WorkspaceInput {
  content: string;
  trigger_at: number;
  /** Repeat rule text; '' (the default) rings once. */
  recurrence?: string;
  /** Rings of a repeating reminder; null (the default) = unlimited. */
  count?: number | null;
  /** Days before the trigger for advance notices; anything but integers 1..30 is dropped. */
  advance_days?: readonly number[];
}

/** What the ringer changes when a reminder rings. */
export type ReminderAdvancePatch = Partial<
  Pick<Reminder, 'trigger_at' | 'fired_count' | 'finished'>
>;

export interface ReminderState extends Omit<RecordListOperations<Reminder>, 'save' | 'add'> {
  reminders: Reminder[];
  loaded: boolean;

  create(input: ReminderInput): Promise<Reminder>;
  /** Resolves to the new version, or null when the reminder is no longer in the list. */
  update(id: string, input: ReminderInput): Promise<Reminder | null>;
  /** The ringer's move of a reminder; written in the background, failures unseen. */
  advance(id: string, patch: ReminderAdvancePatch): void;
}

export const reminderContext = recordContext('reminder');

const inArrivalOrder = (records: readonly Reminder[]) => [...records];

export const useReminderStore = create<ReminderState>()((set, get) => {
  const list = recordListOperations({
    kind: 'reminder',
    field: 'reminders',
    context: reminderContext,
    order: inArrivalOrder,
    get,
    set,
  });
  return {
    reminders: [],
    loaded: false,
    ...publicListOperations(list),

    create(input) {
      return list.add({
        ...newRecordFields(reminderContext, input),
        content: input.content,
        trigger_at: input.trigger_at,
        recurrence: input.recurrence ?? '',
        count: input.count ?? null,
        fired_count: 0,
        finished: false,
        advance_days: normaliseAdvanceDays(input.advance_days ?? []),
      });
    },

    async update(id, input) {
      const old = get().reminders.find((r) => r.id === id);
      if (!old) return null;
      const recurrence = input.recurrence ?? old.recurrence;
      const count = recurrence === '' ? null : input.count !== undefined ? input.count : old.count;
      return list.save(
        {
          ...old,
          content: input.content,
          trigger_at: input.trigger_at,
          recurrence,
          count,
          finished: reminderFinishedAfterEdit(recurrence, count, old.fired_count, old.finished),
          advance_days:
            input.advance_days !== undefined
              ? normaliseAdvanceDays(input.advance_days)
              : old.advance_days,
          sub_account_id: workspaceAfter(input, old),
          updated_at: syncContext.now(),
        },
        old,
      );
    },

    advance(id, patch) {
      const old = get().reminders.find((r) => r.id === id);
      if (!old) return;
      // Ringing carries on whatever the write does; the next sync or ring repeats the move.
      list.save({ ...old, ...patch, updated_at: syncContext.now() }, old).catch(() => undefined);
    },
  };
});

/** How the sync engine reaches this store. */
export const reminderKindStore = kindStoreOf<'reminder'>(() => useReminderStore.getState());
