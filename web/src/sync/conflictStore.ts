// ConflictStore: the conflicts the sync engine found while applying push answers, in order of
// arrival, at most one per record. Memory only: lost when the program ends, emptied at sign-out
// and when another account signs in.
import { create } from 'zustand';
import type { ConflictEntry } from '../core/merge';

export type { ConflictEntry };

export interface ConflictState {
  list: ConflictEntry[];
  /** Replaces any entry of the same record and appends the new one. */
  push(entry: ConflictEntry): void;
  clear(): void;
}

export const useConflictStore = create<ConflictState>()((set) => ({
  list: [],
  push(entry) {
    set((s) => ({
      list: [
        ...s.list.filter((e) => !(e.entity === entry.entity && e.recordId === entry.recordId)),
        entry,
      ],
    }));
  },
  clear() {
    set({ list: [] });
  },
}));
