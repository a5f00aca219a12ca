// NoteStore: the live notes of the signed-in account in memory, kept in display order (pinned
// first, then the latest change first), and the only way the interface changes a note. Each
// operation changes the list at once and hands the record to the sync engine's `enqueueNote`,
// which writes it with its pending row and merges it back here. A failed write reaches the
// caller; the in-memory change stays, as for tasks.
import { create } from 'zustand';
import { sortNotes } from '../../core';
import { isTombstone, localRepository, type LocalRepository, type Note } from '../../store';
import { enqueueNote, mergeRecordList, syncContext, type KindStore } from '../../sync/syncEngine';

export interface NoteInput {
  title: string;
  content: string;
  pinned?: boolean;
  /** Present (null included) to move the note to that workspace. */
  sub_account_id?: string | null;
}

export interface NoteState {
  notes: Note[];
  loaded: boolean;

  /** Reads every live note from the local database, once. */
  fetchAll(): Promise<void>;
  create(input: NoteInput): Promise<Note>;
  /** Resolves to the new version, or null when the note is no longer in the list. */
  update(id: string, input: NoteInput): Promise<Note | null>;
  remove(id: string): Promise<void>;
  /** Store merge of records written by the sync engine (see `KindStore.merge`). */
  merge(records: readonly Note[], replace?: boolean): void;
  hydrate(records: readonly Note[]): void;
  reset(): void;
}

/** What the store needs from the rest of the interface; the shell fills it in at start. */
export const noteContext = {
  userId: (): string => '',
  /** `currentId` of the workspaces: "all" or a workspace id. */
  currentWorkspace: (): string => 'all',
  repository: (): LocalRepository => localRepository(),
  enqueue: (record: Note, previous: Note | null): Promise<void> => enqueueNote(record, previous),
};

const live = (records: readonly Note[]) => records.filter((n) => !isTombstone(n));

export const useNoteStore = create<NoteState>()((set, get) => ({
  notes: [],
  loaded: false,

  async fetchAll() {
    if (get().loaded) return;
    const records = await noteContext.repository().allRecords('note');
    // A hydrate or merge that landed while reading holds versions at least as new.
    if (get().loaded) return;
    set({ notes: sortNotes(live(records)), loaded: true });
  },

  async create(input) {
    const now = syncContext.now();
    const workspace = noteContext.currentWorkspace();
    const note: Note = {
      id: syncContext.newId(),
      user_id: noteContext.userId(),
      title: input.title,
      content: input.content,
      pinned: input.pinned ?? false,
      sub_account_id:
        input.sub_account_id !== undefined
          ? input.sub_account_id
          : workspace === 'all'
            ? null
            : workspace,
      created_at: now,
      updated_at: now,
      deleted_at: null,
    };
    set((s) => ({ notes: sortNotes([note, ...s.notes]) }));
    await noteContext.enqueue(note, null);
    return note;
  },

  async update(id, input) {
    const old = get().notes.find((n) => n.id === id);
    if (!old) return null;
    const next: Note = {
      ...old,
      title: input.title,
      content: input.content,
      pinned: input.pinned ?? old.pinned,
      sub_account_id:
        'sub_account_id' in input ? (input.sub_account_id ?? null) : old.sub_account_id,
      updated_at: syncContext.now(),
    };
    set((s) => ({ notes: sortNotes(s.notes.map((n) => (n.id === id ? next : n))) }));
    await noteContext.enqueue(next, old);
    return next;
  },

  async remove(id) {
    const old = get().notes.find((n) => n.id === id);
    if (!old) return;
    const at = syncContext.now();
    set((s) => ({ notes: s.notes.filter((n) => n.id !== id) }));
    await noteContext.enqueue({ ...old, deleted_at: at, updated_at: at }, old);
  },

  merge(records, replace = false) {
    const notes = get().notes;
    const next = mergeRecordList(notes, records, replace);
    if (next !== notes) set({ notes: sortNotes(next) });
  },

  hydrate(records) {
    set({ notes: sortNotes(live(records)), loaded: true });
  },

  reset() {
    set({ notes: [], loaded: false });
  },
}));

/** How the sync engine reaches this store. */
export const noteKindStore: KindStore<'note'> = {
  merge: (records, replace) => useNoteStore.getState().merge(records, replace),
  hydrate: (records) => useNoteStore.getState().hydrate(records),
};
