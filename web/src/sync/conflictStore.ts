// ConflictStore: the conflicts the sync engine found while applying push answers, in order of
// arrival, at most one per record. Memory only: lost when the program ends, emptied at sign-out
// and when another account signs in.
import { create } from 'zustand';
import { mineVersion, type ConflictEntry } from '../core/merge';
import { isSyncKind, type RecordOfKind, type SyncKind } from '../store';
import { enqueueRecord, syncContext, type ConflictSink } from './syncEngine';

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

function enqueueOwnKind<K extends SyncKind>(kind: K, record: RecordOfKind[K]): Promise<void> {
  if (!isSyncKind(kind)) return Promise.reject(new Error(`unknown record kind "${String(kind)}"`));
  // No previous version: the pending row keeps no base, so the next upload replaces the
  // service's version instead of being merged against it again.
  return enqueueRecord(kind, record);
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

/** The sink through which the sync engine hands this store the conflicts it finds. */
export const conflictSink: ConflictSink = {
  push: (entry) => useConflictStore.getState().push(entry),
  clear: () => useConflictStore.getState().clear(),
};

/** No entries, for a clean start in tests. */
export function resetConflictsForTests(): void {
  useConflictStore.setState(initialState);
}
