// FocusStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import type { FocusDay } from '../store';
import { openTestModuleDatabase, type TestModuleDatabase } from '../modules/testModuleDatabase';
import { focusContext, focusCountOn, focusKindStore, useFocusStore } from './focusStore';

let t: TestModuleDatabase<FocusDay>;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestModuleDatabase({
    kind: 'focus',
    context: focusContext,
    kindStore: focusKindStore,
    reset: () => useFocusStore.getState().reset(),
    idPrefix: 'f',
  });
});
afterEach(() => t.close());

const store = () => useFocusStore.getState();
const DATE = '2025-03-13';

function day(fields: Partial<FocusDay> & { id: string }): FocusDay {
  return {
    user_id: 'u1',
    date: DATE,
    sessions: [{ s: 100, m: 25, t: null }],
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    sub_account_id: null,
    ...fields,
  };
}

describe('FocusStore.appendSession', () => {
  it('starts a record for a date without one, in no workspace, written without a base', async () => {
    store().hydrate([]);
    const pending = store().appendSession(DATE, { s: 7, m: 25, t: 'task-1' });
    expect(focusCountOn(store().byDate, DATE)).toBe(1); // before any storage work
    const made = await pending;
    expect(made).toEqual({
      id: 'f-1',
      user_id: 'u1',
      date: DATE,
      sessions: [{ s: 7, m: 25, t: 'task-1' }],
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
      sub_account_id: null,
    });
    expect(await t.repo.getRecord('focus', 'f-1')).toEqual(made);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'focus', record: made, base: null });
  });

  it('appends to the signed-in user’s record of the date, with the old version as base', async () => {
    const mine = day({ id: 'mine' });
    // Another account's record and another date's record on this device are left alone.
    const theirs = day({ id: 'theirs', user_id: 'u2' });
    const yesterday = day({ id: 'yesterday', date: '2025-03-12' });
    for (const d of [mine, theirs, yesterday]) await t.repo.putFocus(d);
    store().hydrate([theirs, mine, yesterday]);
    t.clock.now = 9_000;

    const next = await store().appendSession(DATE, { s: 200, m: 50, t: null });
    expect(next).toEqual({
      ...mine,
      sessions: [...mine.sessions, { s: 200, m: 50, t: null }],
      updated_at: 9_000,
    });
    expect(store().byDate[DATE]!.map((d) => d.id)).toEqual(['theirs', 'mine']);
    expect(focusCountOn(store().byDate, DATE)).toBe(3);
    expect(focusCountOn(store().byDate, '2025-03-12')).toBe(1);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'focus', record: next, base: mine });
  });

  it('starts its own record when the only one of the date belongs to someone else', async () => {
    store().hydrate([day({ id: 'theirs', user_id: 'u2' })]);
    const made = await store().appendSession(DATE, { s: 300, m: 25, t: null });
    expect(made.id).toBe('f-1');
    expect(made.user_id).toBe('u1');
    expect(store().byDate[DATE]!.find((d) => d.id === 'theirs')!.sessions).toHaveLength(1);
  });

  it('reads the records first when none are loaded, so the day keeps one record', async () => {
    await t.repo.putFocus(day({ id: 'stored' }));
    const next = await store().appendSession(DATE, { s: 400, m: 25, t: null });
    expect(next.id).toBe('stored');
    expect(next.sessions.map((s) => s.s)).toEqual([100, 400]);
  });
});

describe('FocusStore merge and reset', () => {
  it('moves a record to its new version and drops tombstones', () => {
    store().hydrate([day({ id: 'a' }), day({ id: 'b', date: '2025-03-14' })]);
    store().merge([
      day({ id: 'a', updated_at: 2_000, sessions: [] }),
      day({ id: 'b', date: '2025-03-14', updated_at: 2_000, deleted_at: 2_000 }),
    ]);
    expect(store().byDate).toEqual({ [DATE]: [day({ id: 'a', updated_at: 2_000, sessions: [] })] });
    store().merge([day({ id: 'a', updated_at: 1_500 })]); // older: kept out
    expect(focusCountOn(store().byDate, DATE)).toBe(0);
    store().reset();
    expect(store()).toMatchObject({ byDate: {}, loaded: false });
  });
});
