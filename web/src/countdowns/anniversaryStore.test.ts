// AnniversaryStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { anniversaryContext, useAnniversaryStore } from './anniversaryStore';
import {
  anniversaryRecord,
  openTestAnniversaryDatabase,
  type TestAnniversaryDatabase,
} from './testAnniversaries';

let t: TestAnniversaryDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestAnniversaryDatabase();
});
afterEach(() => {
  anniversaryContext.currentWorkspace = () => 'all';
  t.close();
});

const store = () => useAnniversaryStore.getState();
const ids = () => store().anniversaries.map((a) => a.id);

describe('AnniversaryStore', () => {
  it('creates with the defaults, appends at once and queues the record without a base', async () => {
    store().hydrate([anniversaryRecord({ id: 'old' })]);
    const pending = store().create({
      title: '恋爱纪念',
      target_date: '2024-05-20',
      rules: ['yearly'],
    });
    expect(ids()).toEqual(['old', 'a-1']);
    const created = await pending;
    expect(created).toEqual({
      id: 'a-1',
      user_id: 'u1',
      title: '恋爱纪念',
      target_date: '2024-05-20',
      rules: ['yearly'],
      color: '#f43f5e',
      category: 'default',
      calendar: 'solar',
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
    expect(await t.repo.getRecord('anniversary', 'a-1')).toEqual(created);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'anniversary', record: created, base: null });
  });

  it.each([
    ['"all" shown, none given', 'all', {}, null],
    ['a workspace shown, none given', 'w1', {}, 'w1'],
    ['a workspace shown, the main one given', 'w1', { sub_account_id: null }, null],
    ['"all" shown, one given', 'all', { sub_account_id: 'w2' }, 'w2'],
  ])('puts a new one in its workspace: %s', async (_, current, input, want) => {
    anniversaryContext.currentWorkspace = () => current;
    const created = await store().create({
      title: 'x',
      target_date: '2025-01-01',
      rules: ['countup'],
      ...input,
    });
    expect(created.sub_account_id).toBe(want);
  });

  it('replaces title, date and rules, keeps what is not given, and removes softly', async () => {
    store().hydrate([
      anniversaryRecord({
        id: 'b',
        color: '#10b981',
        category: 'birthday',
        calendar: 'lunar',
        sub_account_id: 'w1',
      }),
    ]);
    t.clock.now = 9_000;
    const input = {
      title: '妈妈生日',
      target_date: '1965-09-01',
      rules: ['yearly', 'hundred_day'],
    };
    expect(await store().update('b', input)).toMatchObject({
      ...input,
      color: '#10b981',
      category: 'birthday',
      calendar: 'lunar',
      sub_account_id: 'w1',
      updated_at: 9_000,
    });
    expect(
      await store().update('b', { ...input, calendar: 'solar', sub_account_id: null }),
    ).toMatchObject({ calendar: 'solar', sub_account_id: null });
    expect(await store().update('gone', input)).toBeNull();

    await store().remove('b');
    expect(ids()).toEqual([]);
    expect(await t.repo.getRecord('anniversary', 'b')).toMatchObject({ deleted_at: 9_000 });
  });

  it('loads once, merges pulled versions in creation order and drops tombstones', async () => {
    await t.repo.putRecords('anniversary', [
      anniversaryRecord({ id: 'late', created_at: 3_000 }),
      anniversaryRecord({ id: 'early', created_at: 2_000 }),
      anniversaryRecord({ id: 'dead', deleted_at: 4_000 }),
    ]);
    await store().fetchAll();
    expect(ids()).toEqual(['early', 'late']);
    store().merge([
      anniversaryRecord({ id: 'first', created_at: 500 }),
      anniversaryRecord({ id: 'late', created_at: 3_000, deleted_at: 6_000, updated_at: 6_000 }),
    ]);
    expect(ids()).toEqual(['first', 'early']);
    store().reset();
    expect([ids(), store().loaded]).toEqual([[], false]);
  });
});
