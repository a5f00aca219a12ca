// The order of the note list. Only the ordering fields cross the boundary, the whole list in one
// call.
import { wasm } from './module';
import { answerOrThrow } from './result';

export interface NoteOrderFields {
  pinned: boolean;
  updated_at: number;
}

/** The notes in display order: pinned first, then the latest change first. Not changed in place. */
export function sortNotes<T extends NoteOrderFields>(notes: readonly T[]): T[] {
  if (notes.length < 2) return [...notes];
  const order = answerOrThrow<number[]>(
    wasm().noteOrder(
      JSON.stringify(notes.map((n) => ({ pinned: n.pinned, updated_at: n.updated_at }))),
    ),
    'a note list',
  );
  return order.map((at) => notes[at]!);
}
