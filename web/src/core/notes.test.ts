// The wasm build answers the same note-order table as the native tests (core/testdata).
import { beforeAll, describe, expect, it } from 'vitest';
import { sortNotes, type NoteOrderFields } from './notes';
import { initCoreForTests, loadCases } from './testCases';

type Case = NoteOrderFields & { id: string };

const table = loadCases<{ noteOrder: { name: string; notes: Case[]; want: string[] }[] }>(
  'note_order_cases.json',
);

beforeAll(initCoreForTests);

describe('sortNotes', () => {
  it.each(table.noteOrder)('$name', ({ notes, want }) => {
    expect(sortNotes(notes).map((n) => n.id)).toEqual(want);
  });

  it('hands back the same objects and leaves the list alone', () => {
    const a = { id: 'a', pinned: false, updated_at: 1, title: 'x' };
    const b = { id: 'b', pinned: false, updated_at: 2, title: 'y' };
    const list = [a, b];
    const sorted = sortNotes(list);
    expect(sorted[0]).toBe(b);
    expect(list).toEqual([a, b]);
  });
});
