// For tests: the habit store over a fresh in-memory database (see ../testModuleDatabase).
import type { Habit } from '../../store';
import { openTestModuleDatabase, type TestModuleDatabase } from '../testModuleDatabase';
import { habitContext, habitKindStore, useHabitStore } from './habitStore';

export type TestHabitDatabase = TestModuleDatabase<Habit>;

export function openTestHabitDatabase(start = 5_000): TestHabitDatabase {
  return openTestModuleDatabase(
    {
      kind: 'habit',
      context: habitContext,
      kindStore: habitKindStore,
      reset: () => useHabitStore.getState().reset(),
      idPrefix: 'h',
    },
    start,
  );
}

/** A habit with the given check-ins (date keys). */
export function habitRecord(
  fields: Partial<Habit> & { id: string },
  checkIns: readonly string[] = [],
): Habit {
  return {
    user_id: 'u1',
    name: fields.id,
    color: '#14b8a6',
    icon: '',
    schedule: 'daily',
    weekly_target: 0,
    archived: false,
    sub_account_id: null,
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    ...fields,
    records: { ...fields.records, ...Object.fromEntries(checkIns.map((d) => [d, 1 as const])) },
  };
}
