// For tests: the reminder store over a fresh in-memory database (fake-indexeddb) with the sync
// engine's local enqueue, a clock the test moves and predictable ids.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { LocalDatabase, LocalRepository, type Reminder } from '../../store';
import {
  registerKindStore,
  stopSyncTimers,
  syncContext,
  // Not a React hook despite its name: it points the sync engine at a repository.
  useRepositoryForSync as pointSyncAt,
} from '../../sync/syncEngine';
import { reminderContext, reminderKindStore, useReminderStore } from './reminderStore';

export interface TestReminderDatabase {
  repo: LocalRepository;
  clock: { now: number };
  /** Settles once every hand-over so far has been written (or has failed). */
  written(): Promise<void>;
  close(): void;
}

export function openTestReminderDatabase(start = 5_000): TestReminderDatabase {
  const reminderDefaults = { ...reminderContext };
  const syncDefaults = { now: syncContext.now, newId: syncContext.newId };
  const db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  const repo = new LocalRepository(db);
  const clock = { now: start };
  const writes: Promise<void>[] = [];
  let ids = 0;
  const previousRepository = pointSyncAt(() => repo);
  registerKindStore('reminder', reminderKindStore);
  syncContext.now = () => clock.now;
  syncContext.newId = () => `r-${++ids}`;
  Object.assign(reminderContext, {
    repository: () => repo,
    userId: () => 'u1',
    enqueue: (record: Reminder, previous: Reminder | null) => {
      const write = reminderDefaults.enqueue(record, previous);
      writes.push(write);
      return write;
    },
  });
  useReminderStore.getState().reset();
  return {
    repo,
    clock,
    async written() {
      await Promise.allSettled(writes);
    },
    close() {
      Object.assign(reminderContext, reminderDefaults);
      Object.assign(syncContext, syncDefaults);
      pointSyncAt(previousRepository);
      stopSyncTimers();
      db.close();
    },
  };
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
