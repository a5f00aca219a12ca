// For tests: the countdown-day store over a fresh in-memory database (see
// ../modules/testModuleDatabase).
import type { Anniversary } from '../store';
import { openTestModuleDatabase, type TestModuleDatabase } from '../modules/testModuleDatabase';
import { anniversaryContext, anniversaryKindStore, useAnniversaryStore } from './anniversaryStore';

export type TestAnniversaryDatabase = TestModuleDatabase<Anniversary>;

export function openTestAnniversaryDatabase(start = 5_000): TestAnniversaryDatabase {
  return openTestModuleDatabase(
    {
      kind: 'anniversary',
      context: anniversaryContext,
      kindStore: anniversaryKindStore,
      reset: () => useAnniversaryStore.getState().reset(),
      idPrefix: 'a',
    },
    start,
  );
}

export function anniversaryRecord(fields: Partial<Anniversary> & { id: string }): Anniversary {
  return {
    user_id: 'u1',
    title: fields.id,
    target_date: '2025-03-13',
    rules: ['yearly'],
    color: '#f43f5e',
    category: 'default',
    calendar: 'solar',
    sub_account_id: null,
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    ...fields,
  };
}
