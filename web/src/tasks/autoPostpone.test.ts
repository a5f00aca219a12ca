// The day's postponing over the real task store and a fake-indexeddb database.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import type { Task } from '../store';
import { autoPostpone, LAST_POSTPONE_KEY } from './autoPostpone';
import { useTaskStore } from './taskStore';
import { openTestTaskDatabase, type TestTaskDatabase } from './testDatabase';
import { taskRecord } from './testTasks';

const NOW = new Date(2025, 2, 13, 8, 0).getTime(); // 13 March 2025, local time
let db: TestTaskDatabase;

beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTaskDatabase(NOW);
});
afterEach(() => db.close());

async function seed(tasks: Task[]) {
  for (const t of tasks) await db.repo.putTask(t);
  useTaskStore.getState().hydrate(tasks);
}

const where = () =>
  Object.fromEntries(
    Object.entries(useTaskStore.getState().tasksByDate).map(([d, l]) => [d, l.map((t) => t.id)]),
  );

describe('autoPostpone', () => {
  const tasks = () => [
    taskRecord('daily-open', { date: '2025-03-12', recurrence: 'daily' }),
    taskRecord('daily-done', { date: '2025-03-10', recurrence: 'daily', completed: true }),
    taskRecord('last-of-count', {
      date: '2025-03-12',
      recurrence: 'daily',
      completed: true,
      count: 1,
    }),
    taskRecord('one-off', { date: '2025-03-12', postpone_count: 5 }),
    taskRecord('one-off-tired', { date: '2025-03-11', postpone_count: 6 }),
    taskRecord('one-off-done', { date: '2025-03-12', completed: true }),
    taskRecord('too-old', { date: '2025-03-09', recurrence: 'daily' }),
  ];

  it('rolls repeating tasks always and open one-off tasks only with the setting on', async () => {
    await seed(tasks());
    expect(await autoPostpone(NOW, false)).toBe(3);
    expect(where()).toEqual({
      '2025-03-09': ['too-old'],
      '2025-03-11': ['one-off-tired', 'daily-done'],
      '2025-03-12': ['one-off', 'one-off-done', 'last-of-count'],
      '2025-03-13': ['daily-open'],
    });
    const stored = Object.fromEntries((await db.repo.allTasks()).map((t) => [t.id, t]));
    expect(stored['daily-open']).toMatchObject({ date: '2025-03-13', updated_at: NOW });
    expect(stored['daily-done']).toMatchObject({ date: '2025-03-11', completed: false });
    expect(stored['last-of-count']).toMatchObject({ finished: true, count: 0 });
    expect(stored['one-off']).toMatchObject({ date: '2025-03-12', postpone_count: 5 });
    expect(await db.repo.getMeta(LAST_POSTPONE_KEY)).toBe('2025-03-13');

    // A second start the same day changes nothing, whatever the setting says by then.
    expect(await autoPostpone(NOW + 60_000, true)).toBe(0);
    expect(where()['2025-03-12']).toContain('one-off');
  });

  it('moves open one-off tasks below the limit to today with the setting on', async () => {
    await seed(tasks());
    await autoPostpone(NOW, true);
    const stored = Object.fromEntries((await db.repo.allTasks()).map((t) => [t.id, t]));
    expect(stored['one-off']).toMatchObject({ date: '2025-03-13', postpone_count: 6 });
    expect(stored['one-off-tired']).toMatchObject({ date: '2025-03-11', postpone_count: 6 });
    expect(stored['one-off-done']!.date).toBe('2025-03-12');
    expect(where()['2025-03-13']).toEqual(['daily-open', 'one-off']);
  });

  it('records the run with nothing to do, and not after a failed write', async () => {
    expect(await autoPostpone(NOW, true)).toBe(0);
    expect(await db.repo.getMeta(LAST_POSTPONE_KEY)).toBe('2025-03-13');

    await db.repo.setMeta(LAST_POSTPONE_KEY, '2025-03-12');
    await seed([taskRecord('daily-open', { date: '2025-03-12', recurrence: 'daily' })]);
    vi.spyOn(db.repo, 'putAndQueue').mockRejectedValue(new Error('disk full'));
    await expect(autoPostpone(NOW, false)).rejects.toThrow('disk full');
    expect(await db.repo.getMeta(LAST_POSTPONE_KEY)).toBe('2025-03-12');
    // The store keeps what was applied.
    expect(where()['2025-03-13']).toEqual(['daily-open']);
  });
});
