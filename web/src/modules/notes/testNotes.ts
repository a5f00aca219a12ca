// For tests: the note store over a fresh in-memory database (see ../testModuleDatabase).
import type { Note } from '../../store';
import { openTestModuleDatabase, type TestModuleDatabase } from '../testModuleDatabase';
import { noteContext, noteKindStore, useNoteStore } from './noteStore';

export type TestNoteDatabase = TestModuleDatabase<Note>;

export function openTestNoteDatabase(start = 5_000): TestNoteDatabase {
  return openTestModuleDatabase(
    {
      kind: 'note',
      context: noteContext,
      kindStore: noteKindStore,
      reset: () => useNoteStore.getState().reset(),
      idPrefix: 'n',
    },
    start,
  );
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
