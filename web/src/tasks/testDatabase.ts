// For tests: the task store over a fresh in-memory database (fake-indexeddb) with the sync
// engine's local enqueue, a clock the test moves and predictable ids.
import { cleanup } from '@testing-library/react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { LocalDatabase, LocalRepository } from '../store';
// Not a React hook despite its name: it points the sync engine at a repository.
import { registerKindStore, useRepositoryForSync as pointSyncAt } from '../sync/syncEngine';
import { taskContext, taskKindStore, useTaskStore } from './taskStore';

export interface TestTaskDatabase {
  repo: LocalRepository;
  clock: { now: number };
  close(): void;
}

export function openTestTaskDatabase(start = 5_000): TestTaskDatabase {
  const defaults = { ...taskContext };
  const db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  const repo = new LocalRepository(db);
  const clock = { now: start };
  let ids = 0;
  pointSyncAt(() => repo);
  registerKindStore('task', taskKindStore);
  Object.assign(taskContext, {
    repository: () => repo,
    now: () => clock.now,
    newId: () => `id-${++ids}`,
    userId: () => 'u1',
  });
  useTaskStore.getState().reset();
  return {
    repo,
    clock,
    close() {
      Object.assign(taskContext, defaults);
      db.close();
    },
  };
}

/**
 * For component tests: registers the hooks that give every test the core, a fresh task
 * database and a wide window, and cleans them up. Returns the current test's database.
 */
export function dialogTestEnvironment(): () => TestTaskDatabase {
  let db: TestTaskDatabase;
  let media: FakeWindowWidth;
  beforeAll(initCoreForTests);
  beforeEach(() => {
    db = openTestTaskDatabase();
    media = fakeWindowWidth(1280);
  });
  afterEach(() => {
    cleanup();
    media.restore();
    db.close();
  });
  return () => db;
}
