// ConflictStore: the conflicts the sync engine found while applying push answers, in order of
// arrival, at most one per record. Memory only: lost when the program ends, emptied at sign-out
// and when another account signs in.
import { create } from 'zustand';
import { mineVersion, type ConflictEntry } from '../core/merge';
import { KINDS, type EnqueueOperation, type RecordOfKind, type SyncKind } from '../store';
import {
  enqueueAnn,
  enqueueClass,
  enqueueFocus,
  enqueueHabit,
  enqueueNote,
  enqueueReminder,
  enqueueTask,
  syncContext,
} from './syncEngine';

export type { ConflictEntry };

export type ConflictChoice = 'mine' | 'theirs';

export interface ConflictState {
  list: ConflictEntry[];
  /** Replaces any entry of the same record and appends the new one. */
  push(entry: ConflictEntry): void;
  /**
   * Settles one entry. "theirs" only drops it: the service's version is already stored and
   * shown. "mine" queues this device's version as a new change that overwrites the service's
   * at the next cycle; if that fails the entry returns to the top and the failure is thrown.
   */
  resolve(id: string, choice: ConflictChoice): Promise<void>;
  clear(): void;
}

const initialState = { list: [] as ConflictEntry[] };

type Enqueue = (record: never) => Promise<void>;

// Keyed by the operation name each kind declares, so a kind always reaches its own store.
const ENQUEUE: Record<EnqueueOperation, Enqueue> = {
  enqueueTask,
  enqueueAnn,
  enqueueReminder,
  enqueueNote,
  enqueueClass,
  enqueueHabit,
  enqueueFocus,
};

function enqueueOwnKind<K extends SyncKind>(kind: K, record: RecordOfKind[K]): Promise<void> {
  const operation = Object.hasOwn(KINDS, kind) ? ENQUEUE[KINDS[kind].enqueue] : undefined;
  if (!operation) return Promise.reject(new Error(`no enqueue operation for kind "${kind}"`));
  // No previous version: the pending row keeps no base, so the next upload replaces the
  // service's version instead of being merged against it again.
  return (operation as (record: RecordOfKind[K]) => Promise<void>)(record);
}

const sameRecord = (a: ConflictEntry, b: ConflictEntry) =>
  a.entity === b.entity && a.recordId === b.recordId;

export const useConflictStore = create<ConflictState>()((set, get) => ({
  ...initialState,
  push(entry) {
    set((s) => ({ list: [...s.list.filter((e) => !sameRecord(e, entry)), entry] }));
  },
  async resolve(id, choice) {
    const entry = get().list.find((e) => e.id === id);
    if (!entry) return;
    set((s) => ({ list: s.list.filter((e) => e !== entry) }));
    if (choice === 'theirs') return;
    try {
      const record = mineVersion(entry, syncContext.now()) as RecordOfKind[SyncKind];
      await enqueueOwnKind(entry.entity, record);
    } catch (error) {
      // A newer conflict on the record that arrived meanwhile supersedes this one.
      set((s) => (s.list.some((e) => sameRecord(e, entry)) ? s : { list: [entry, ...s.list] }));
      throw error;
    }
  },
  clear() {
    set(initialState);
  },
}));

/** No entries, for a clean start in tests. */
export function resetConflictsForTests(): void {
  useConflictStore.setState(initialState);
}
