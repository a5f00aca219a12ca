// NoteStore: the live notes of the signed-in account in memory, kept in display order (pinned
// first, then the latest change first), and the only way the interface changes a note. The list
// operations and their write rules are those of every module store (../recordList.ts).
import { create } from 'zustand';
import { sortNotes } from '../../core';
import type { Note } from '../../store';
import {
  kindStoreOf,
  newRecordFields,
  publicListOperations,
  recordContext,
  recordListOperations,
  workspaceAfter,
  type RecordListOperations,
  type WorkspaceInput,
} from '../recordList';
import { syncContext } from '../../sync/syncEngine';

export interface NoteInput extends WorkspaceInput {
  title: string;
  content: string;
  pinned?: boolean;
}

export interface NoteState extends Omit<RecordListOperations<Note>, 'save' | 'add'> {
  notes: Note[];
  loaded: boolean;

  create(input: NoteInput): Promise<Note>;
  /** Resolves to the new version, or null when the note is no longer in the list. */
  update(id: string, input: NoteInput): Promise<Note | null>;
}

export const noteContext = recordContext('note');

export const useNoteStore = create<NoteState>()((set, get) => {
  const list = recordListOperations({
    kind: 'note',
    field: 'notes',
    context: noteContext,
    order: sortNotes,
    get,
    set,
  });
  return {
    notes: [],
    loaded: false,
    ...publicListOperations(list),

    create(input) {
      return list.add({
        ...newRecordFields(noteContext, input),
        title: input.title,
        content: input.content,
        pinned: input.pinned ?? false,
      });
    },

    async update(id, input) {
      const old = get().notes.find((n) => n.id === id);
      if (!old) return null;
      return list.save(
        {
          ...old,
          title: input.title,
          content: input.content,
          pinned: input.pinned ?? old.pinned,
          sub_account_id: workspaceAfter(input, old),
          updated_at: syncContext.now(),
        },
        old,
      );
    },
  };
});

/** How the sync engine reaches this store. */
export const noteKindStore = kindStoreOf<'note'>(() => useNoteStore.getState());
