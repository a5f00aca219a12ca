// ClassStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import type { ClassEntry } from '../../store';
import { useClassStore } from './classStore';
import { courseRecord, openTestTimetable, seedCourses, type TestTimetable } from './testTimetable';

let db: TestTimetable;
beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTimetable();
});
afterEach(() => db.close());

const store = () => useClassStore.getState();
const ids = () => store().classes.map((c) => c.id);

async function pendingFor(id: string) {
  return (await db.repo.pendingRows()).find((row) => row.key === `class:${id}`);
}

const input = {
  name: '  线性代数 ',
  weekday: 2,
  period: 3,
  start_time: '10:00',
  end_time: '10:45',
};

describe('ClassStore', () => {
  it('creates a course with its defaults at the front, written with a pending row and no base', async () => {
    await seedCourses(db, [courseRecord({ id: 'old', created_at: 10 })]);
    db.clock.now = 7_000;
    const created = await store().create(input);
    expect(created).toEqual({
      id: 'c-1',
      user_id: 'u1',
      name: '线性代数',
      weekday: 2,
      period: 3,
      start_time: '10:00',
      end_time: '10:45',
      location: '',
      teacher: '',
      color: '#0d9488',
      week_pattern: 'all',
      sub_account_id: null,
      created_at: 7_000,
      updated_at: 7_000,
      deleted_at: null,
    });
    expect(ids()).toEqual(['c-1', 'old']);
    expect(await db.repo.getRecord('class', 'c-1')).toEqual(created);
    expect(await pendingFor('c-1')).toMatchObject({ record: created, base: null });
  });

  it('updates by the member rules, keeping fields it does not know, with the old version as base', async () => {
    const old = {
      ...courseRecord({
        id: 'a',
        location: 'A101',
        teacher: '王老师',
        week_pattern: 'odd',
        sub_account_id: 'w1',
      }),
      extra: 'kept',
    };
    await seedCourses(db, [old]);
    db.clock.now = 9_000;
    const kept = await store().update('a', { ...input, color: '#4f46e5' });
    expect(kept).toMatchObject({
      name: '线性代数',
      weekday: 2,
      location: 'A101',
      teacher: '王老师',
      color: '#4f46e5',
      week_pattern: 'odd',
      sub_account_id: 'w1',
      updated_at: 9_000,
      created_at: 1_000,
      extra: 'kept',
    });
    // A workspace member that is present replaces the old one, even when null.
    const moved = await store().update('a', {
      ...input,
      sub_account_id: null,
      week_pattern: 'even',
      location: '',
    });
    expect(moved).toMatchObject({ sub_account_id: null, week_pattern: 'even', location: '' });
    expect(await db.repo.getRecord('class', 'a')).toEqual(moved);
    // The queued change still starts from the version the service knew.
    expect((await pendingFor('a'))?.base).toEqual(old);
  });

  it('removes by a tombstone that is written and queued; the list drops the course', async () => {
    await seedCourses(db, [
      courseRecord({ id: 'a' }),
      courseRecord({ id: 'b', created_at: 2_000 }),
    ]);
    db.clock.now = 9_500;
    await store().remove('a');
    expect(ids()).toEqual(['b']);
    expect(await db.repo.getRecord('class', 'a')).toMatchObject({
      deleted_at: 9_500,
      updated_at: 9_500,
    });
    expect((await pendingFor('a'))?.record).toMatchObject({ deleted_at: 9_500 });
    await expect(store().remove('a')).rejects.toThrow('no course with id a');
  });

  it('reports a failed write to the caller and keeps the change in memory', async () => {
    db.repo.putAndQueue = () => Promise.reject(new Error('disk full'));
    await expect(store().create(input)).rejects.toThrow('disk full');
    expect(ids()).toEqual(['c-1']);
  });

  it('loads the live courses once, newest first', async () => {
    await db.repo.putRecords('class', [
      courseRecord({ id: 'older', created_at: 1 }),
      courseRecord({ id: 'gone', created_at: 3, deleted_at: 4 }),
      courseRecord({ id: 'newer', created_at: 2 }),
    ]);
    await store().fetchAll();
    expect(ids()).toEqual(['newer', 'older']);
    await db.repo.putRecords('class', [courseRecord({ id: 'later', created_at: 9 })]);
    await store().fetchAll();
    expect(ids()).toEqual(['newer', 'older']);
    store().reset();
    expect(store()).toMatchObject({ classes: [], loaded: false });
  });

  it('merges: newer wins, a tombstone removes, replace overrides a newer local copy', () => {
    const held = courseRecord({ id: 'a', name: '本地', updated_at: 50 });
    store().hydrate([held]);
    const older: ClassEntry = { ...held, name: '旧', updated_at: 40 };
    store().merge([older, courseRecord({ id: 'b', created_at: 5_000 })]);
    expect(store().classes.map((c) => [c.id, c.name])).toEqual([
      ['b', '高等数学'],
      ['a', '本地'],
    ]);
    store().merge([older], true);
    expect(store().classes.find((c) => c.id === 'a')?.name).toBe('旧');
    store().merge([{ ...held, updated_at: 60, deleted_at: 60 }]);
    expect(ids()).toEqual(['b']);
  });
});
