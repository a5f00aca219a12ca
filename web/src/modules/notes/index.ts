export { NotesPage } from './NotesPage';
export { noteContext, noteKindStore, useNoteStore, type NoteInput } from './noteStore';
