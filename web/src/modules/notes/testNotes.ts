// For tests: the note store over a fresh in-memory database (fake-indexeddb) with the sync
// engine's local enqueue, a clock the test moves, predictable ids and a count of handed-over
// records.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { LocalDatabase, LocalRepository, type Note } from '../../store';
import {
  registerKindStore,
  stopSyncTimers,
  syncContext,
  // Not a React hook despite its name: it points the sync engine at a repository.
  useRepositoryForSync as pointSyncAt,
} from '../../sync/syncEngine';
import { noteContext, noteKindStore, useNoteStore } from './noteStore';

export interface TestNoteDatabase {
  repo: LocalRepository;
  clock: { now: number };
  /** Every record handed to the sync engine, in order. */
  handedOver: Note[];
  /** Settles once every hand-over so far has been written (or has failed). */
  written(): Promise<void>;
  close(): void;
}

export function openTestNoteDatabase(start = 5_000): TestNoteDatabase {
  const noteDefaults = { ...noteContext };
  const syncDefaults = { now: syncContext.now, newId: syncContext.newId };
  const db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  const repo = new LocalRepository(db);
  const clock = { now: start };
  const handedOver: Note[] = [];
  const writes: Promise<void>[] = [];
  let ids = 0;
  const previousRepository = pointSyncAt(() => repo);
  registerKindStore('note', noteKindStore);
  syncContext.now = () => clock.now;
  syncContext.newId = () => `n-${++ids}`;
  Object.assign(noteContext, {
    repository: () => repo,
    userId: () => 'u1',
    enqueue: (record: Note, previous: Note | null) => {
      handedOver.push(record);
      const write = noteDefaults.enqueue(record, previous);
      writes.push(write);
      return write;
    },
  });
  useNoteStore.getState().reset();
  return {
    repo,
    clock,
    handedOver,
    async written() {
      await Promise.allSettled(writes);
    },
    close() {
      Object.assign(noteContext, noteDefaults);
      Object.assign(syncContext, syncDefaults);
      pointSyncAt(previousRepository);
      stopSyncTimers();
      db.close();
    },
  };
}

export function noteRecord(fields: Partial<Note> & { id: string }): Note {
  return {
    user_id: 'u1',
    title: '',
    content: '',
    pinned: false,
    sub_account_id: null,
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    ...fields,
  };
}
