// NoteStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { useNoteStore } from './noteStore';
import { noteRecord, openTestNoteDatabase, type TestNoteDatabase } from './testNotes';

let t: TestNoteDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestNoteDatabase();
});
afterEach(() => t.close());

const store = () => useNoteStore.getState();
const ids = () => store().notes.map((n) => n.id);

describe('NoteStore', () => {
  it('creates a note, lists it at once, and writes it with a pending row without a base', async () => {
    const pending = store().create({ title: '想法', content: '正文' });
    expect(ids()).toEqual(['n-1']); // before any storage work
    const note = await pending;
    expect(note).toMatchObject({
      id: 'n-1',
      user_id: 'u1',
      title: '想法',
      content: '正文',
      pinned: false,
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
    expect(await t.repo.getRecord('note', 'n-1')).toEqual(note);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'note', record: note, base: null });
  });

  it('keeps pinned notes first and the latest change first among the rest', async () => {
    store().hydrate([
      noteRecord({ id: 'old', updated_at: 100 }),
      noteRecord({ id: 'pin', pinned: true, updated_at: 50 }),
      noteRecord({ id: 'gone', updated_at: 200, deleted_at: 200 }),
    ]);
    expect(ids()).toEqual(['pin', 'old']);
    await store().create({ title: 'new', content: '' });
    expect(ids()).toEqual(['pin', 'n-1', 'old']);
    t.clock.now = 6_000;
    await store().update('old', { title: 'x', content: '' });
    expect(ids()).toEqual(['pin', 'old', 'n-1']);
  });

  it('updates title and body, keeps the pin unless given, and moves workspaces only when asked', async () => {
    store().hydrate([noteRecord({ id: 'a', pinned: true, sub_account_id: 'w1' })]);
    t.clock.now = 7_000;
    const kept = await store().update('a', { title: 't', content: 'c' });
    expect(kept).toMatchObject({ pinned: true, sub_account_id: 'w1', updated_at: 7_000 });
    const moved = await store().update('a', {
      title: 't',
      content: 'c',
      pinned: false,
      sub_account_id: null,
    });
    expect(moved).toMatchObject({ pinned: false, sub_account_id: null });
    expect(await t.repo.getRecord('note', 'a')).toEqual(moved);
    // The first change's base is the hydrated version; later edits keep it.
    const [row] = await t.repo.pendingRows();
    expect(row?.base).toMatchObject({ id: 'a', updated_at: 1_000 });
    expect(await store().update('missing', { title: '', content: '' })).toBeNull();
  });

  it('removes a note as a tombstone and drops it from the list', async () => {
    store().hydrate([noteRecord({ id: 'a' }), noteRecord({ id: 'b' })]);
    t.clock.now = 8_000;
    await store().remove('a');
    expect(ids()).toEqual(['b']);
    expect(await t.repo.getRecord('note', 'a')).toMatchObject({
      deleted_at: 8_000,
      updated_at: 8_000,
    });
  });

  it('merges synchronised versions: newer wins unless the answer replaces, tombstones leave', () => {
    store().hydrate([noteRecord({ id: 'a', title: 'local', updated_at: 500 })]);
    store().merge([noteRecord({ id: 'a', title: 'older', updated_at: 400 })]);
    expect(store().notes[0]?.title).toBe('local');
    store().merge([noteRecord({ id: 'a', title: 'kept', updated_at: 400 })], true);
    expect(store().notes[0]?.title).toBe('kept');
    store().merge([noteRecord({ id: 'b', pinned: true, updated_at: 1 })]);
    expect(ids()).toEqual(['b', 'a']);
    store().merge([noteRecord({ id: 'b', updated_at: 900, deleted_at: 900 })]);
    expect(ids()).toEqual(['a']);
  });

  it('loads the live notes once, and reset forgets them', async () => {
    await t.repo.putRecords('note', [
      noteRecord({ id: 'a' }),
      noteRecord({ id: 'dead', deleted_at: 3 }),
    ]);
    await store().fetchAll();
    expect(ids()).toEqual(['a']);
    expect(store().loaded).toBe(true);
    await t.repo.putRecords('note', [noteRecord({ id: 'b' })]);
    await store().fetchAll();
    expect(ids()).toEqual(['a']);
    store().reset();
    expect(store()).toMatchObject({ notes: [], loaded: false });
  });
});
