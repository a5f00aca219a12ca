// For tests: the reminder store over a fresh in-memory database (see ../testModuleDatabase).
import type { Reminder } from '../../store';
import { openTestModuleDatabase, type TestModuleDatabase } from '../testModuleDatabase';
import { reminderContext, reminderKindStore, useReminderStore } from './reminderStore';

export type TestReminderDatabase = TestModuleDatabase<Reminder>;

export function openTestReminderDatabase(start = 5_000): TestReminderDatabase {
  return openTestModuleDatabase(
    {
      kind: 'reminder',
      context: reminderContext,
      kindStore: reminderKindStore,
      reset: () => useReminderStore.getState().reset(),
      idPrefix: 'r',
    },
    start,
  );
}

export function reminderRecord(fields: Partial<Reminder> & { id: string }): Reminder {
  return {
    user_id: 'u1',
    content: '',
    trigger_at: 0,
    recurrence: '',
    count: null,
    fired_count: 0,
    finished: false,
    advance_days: [],
    sub_account_id: null,
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    ...fields,
  };
}
