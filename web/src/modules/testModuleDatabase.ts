// For tests: a module's record store over a fresh in-memory database (fake-indexeddb) with the
// sync engine's local enqueue, a clock the test moves, predictable ids and a list of the records
// handed to the engine.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { LocalDatabase, LocalRepository, type RecordOfKind, type SyncKind } from '../store';
import {
  registerKindStore,
  stopSyncTimers,
  syncContext,
  // Not a React hook despite its name: it points the sync engine at a repository.
  useRepositoryForSync as pointSyncAt,
  type KindStore,
} from '../sync/syncEngine';

export interface TestModuleDatabase<R> {
  repo: LocalRepository;
  clock: { now: number };
  /** Every record handed to the sync engine, in order. */
  handedOver: R[];
  /** Settles once every hand-over so far has been written (or has failed). */
  written(): Promise<void>;
  close(): void;
}

/** The part of a module store's context that the test replaces. */
export interface ModuleContext<R> {
  repository: () => LocalRepository;
  userId: () => string;
  enqueue: (record: R, previous: R | null) => Promise<void>;
}

export interface ModuleUnderTest<K extends SyncKind> {
  kind: K;
  context: ModuleContext<RecordOfKind[K]>;
  kindStore: KindStore<K>;
  /** Empties the module's store. */
  reset: () => void;
  /** New ids are this prefix, a hyphen and a count from 1. */
  idPrefix: string;
}

export function openTestModuleDatabase<K extends SyncKind>(
  { kind, context, kindStore, reset, idPrefix }: ModuleUnderTest<K>,
  start = 5_000,
): TestModuleDatabase<RecordOfKind[K]> {
  type R = RecordOfKind[K];
  const contextDefaults = { ...context };
  const syncDefaults = { now: syncContext.now, newId: syncContext.newId };
  const db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  const repo = new LocalRepository(db);
  const clock = { now: start };
  const handedOver: R[] = [];
  const writes: Promise<void>[] = [];
  let ids = 0;
  const previousRepository = pointSyncAt(() => repo);
  registerKindStore(kind, kindStore);
  syncContext.now = () => clock.now;
  syncContext.newId = () => `${idPrefix}-${++ids}`;
  Object.assign(context, {
    repository: () => repo,
    userId: () => 'u1',
    enqueue: (record: R, previous: R | null) => {
      handedOver.push(record);
      const write = contextDefaults.enqueue(record, previous);
      writes.push(write);
      return write;
    },
  });
  reset();
  return {
    repo,
    clock,
    handedOver,
    async written() {
      await Promise.allSettled(writes);
    },
    close() {
      Object.assign(context, contextDefaults);
      Object.assign(syncContext, syncDefaults);
      pointSyncAt(previousRepository);
      stopSyncTimers();
      db.close();
    },
  };
}
