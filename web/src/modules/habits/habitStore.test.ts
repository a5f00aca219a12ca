// HabitStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { useHabitStore } from './habitStore';
import { habitRecord, openTestHabitDatabase, type TestHabitDatabase } from './testHabits';

let t: TestHabitDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestHabitDatabase();
});
afterEach(() => t.close());

const store = () => useHabitStore.getState();
const ids = () => store().habits.map((h) => h.id);

describe('HabitStore', () => {
  it('creates with the defaults, appends at once and writes a pending row without a base', async () => {
    store().hydrate([habitRecord({ id: 'old' })]);
    const pending = store().create({ name: '读书' });
    expect(ids()).toEqual(['old', 'h-1']); // before any storage work
    const habit = await pending;
    expect(habit).toEqual({
      id: 'h-1',
      user_id: 'u1',
      name: '读书',
      color: '#14b8a6',
      icon: '',
      schedule: 'daily',
      weekly_target: 0,
      records: {},
      archived: false,
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
    expect(await t.repo.getRecord('habit', 'h-1')).toEqual(habit);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'habit', record: habit, base: null });
  });

  it.each([
    ['no target', {}, 3],
    ['a target', { weekly_target: 5 }, 5],
    ['a target of 0', { weekly_target: 0 }, 1],
    ['a target above 7', { weekly_target: 9 }, 7],
  ])('creates a weekly habit with %s', async (_, input, want) => {
    const habit = await store().create({ schedule: 'weekly', ...input });
    expect(habit.weekly_target).toBe(want);
  });

  it('saves a daily habit with target 0 whatever is given', async () => {
    expect((await store().create({ weekly_target: 4 })).weekly_target).toBe(0);
  });

  it('updates only what is given and applies the target rule to the schedule', async () => {
    store().hydrate([
      habitRecord({ id: 'd', icon: 'book', sub_account_id: 'w1' }),
      habitRecord({ id: 'w', schedule: 'weekly', weekly_target: 4, created_at: 2_000 }),
    ]);
    t.clock.now = 7_000;
    // A daily habit turned weekly without a target: its stored 0 is limited to 1.
    expect(await store().update('d', { schedule: 'weekly' })).toMatchObject({
      schedule: 'weekly',
      weekly_target: 1,
      name: 'd',
      icon: 'book',
      sub_account_id: 'w1',
      updated_at: 7_000,
    });
    expect(await store().update('w', { name: '跑步' })).toMatchObject({
      name: '跑步',
      weekly_target: 4,
    });
    expect(await store().update('w', { schedule: 'daily' })).toMatchObject({ weekly_target: 0 });
    // An icon or workspace member present in the input is taken even when empty.
    expect(await store().update('d', { icon: '', sub_account_id: null })).toMatchObject({
      icon: '',
      sub_account_id: null,
    });
    expect(ids()).toEqual(['d', 'w']);
    expect(await t.repo.getRecord('habit', 'd')).toEqual(store().habits[0]);
    // The first change's base is the hydrated version; later edits keep it.
    const rows = await t.repo.pendingRows();
    expect(rows.find((r) => r.record.id === 'd')?.base).toMatchObject({ updated_at: 1_000 });
    expect(await store().update('missing', { name: 'x' })).toBeNull();
  });

  it('toggles a day on and off again, keeping the other days and the row', async () => {
    store().hydrate([
      habitRecord({ id: 'a' }, ['2025-03-10']),
      habitRecord({ id: 'b', created_at: 2_000 }),
    ]);
    t.clock.now = 6_000;
    await store().toggle('a', '2025-03-12');
    expect(store().habits[0]?.records).toEqual({ '2025-03-10': 1, '2025-03-12': 1 });
    t.clock.now = 6_500;
    await store().toggle('a', '2025-03-12');
    const stored = await t.repo.getRecord('habit', 'a');
    expect(stored).toMatchObject({ records: { '2025-03-10': 1 }, updated_at: 6_500 });
    expect(ids()).toEqual(['a', 'b']);
    await expect(store().toggle('a', '2025-3-12')).rejects.toThrow(/date key/);
    expect(await store().toggle('missing', '2025-03-12')).toBeNull();
  });

  it('keeps the check-ins through archiving and restoring', async () => {
    store().hydrate([habitRecord({ id: 'a' }, ['2025-03-10', '2025-03-11'])]);
    await store().update('a', { archived: true });
    const restored = await store().update('a', { archived: false });
    expect(restored?.records).toEqual({ '2025-03-10': 1, '2025-03-11': 1 });
  });

  it('removes a habit as a tombstone and drops it from the list', async () => {
    store().hydrate([habitRecord({ id: 'a' }, ['2025-03-10']), habitRecord({ id: 'b' })]);
    t.clock.now = 8_000;
    await store().remove('a');
    expect(ids()).toEqual(['b']);
    expect(await t.repo.getRecord('habit', 'a')).toMatchObject({
      deleted_at: 8_000,
      updated_at: 8_000,
      records: { '2025-03-10': 1 },
    });
  });

  it('merges synchronised versions in creation order: newer wins unless replacing, tombstones leave', () => {
    store().hydrate([
      habitRecord({ id: 'b', name: 'local', created_at: 2_000, updated_at: 500 }),
      habitRecord({ id: 'a', created_at: 1_000 }),
      habitRecord({ id: 'gone', deleted_at: 3 }),
    ]);
    expect(ids()).toEqual(['a', 'b']);
    store().merge([habitRecord({ id: 'b', name: 'older', created_at: 2_000, updated_at: 400 })]);
    expect(store().habits[1]?.name).toBe('local');
    store().merge(
      [habitRecord({ id: 'b', name: 'kept', created_at: 2_000, updated_at: 400 })],
      true,
    );
    expect(store().habits[1]?.name).toBe('kept');
    // A newer version replaces the whole record, check-ins included.
    store().merge([habitRecord({ id: 'a', updated_at: 1_500 }, ['2025-01-01'])]);
    expect(ids()).toEqual(['a', 'b']);
    expect(store().habits[0]?.records).toEqual({ '2025-01-01': 1 });
    store().merge([habitRecord({ id: 'a', updated_at: 1_600, deleted_at: 1_600 })]);
    expect(ids()).toEqual(['b']);
  });

  it('loads the live habits once, and reset forgets them', async () => {
    await t.repo.putRecords('habit', [
      habitRecord({ id: 'b', created_at: 2_000 }),
      habitRecord({ id: 'a', created_at: 3_000 }),
      habitRecord({ id: 'dead', deleted_at: 3 }),
    ]);
    await store().fetchAll();
    expect(ids()).toEqual(['b', 'a']);
    expect(store().loaded).toBe(true);
    await t.repo.putRecords('habit', [habitRecord({ id: 'c' })]);
    await store().fetchAll();
    expect(ids()).toEqual(['b', 'a']);
    store().reset();
    expect(store()).toMatchObject({ habits: [], loaded: false });
  });
});
