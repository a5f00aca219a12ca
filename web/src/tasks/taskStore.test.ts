// TaskStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { LocalDatabase, LocalRepository, type Task } from '../store';
import {
  hydrateLocal,
  registerKindStore,
  useRepositoryForSync,
  useSyncStore,
} from '../sync/syncEngine';
import { taskContext, taskKindStore, useTaskStore } from './taskStore';
import { taskRecord } from './testTasks';

let db: LocalDatabase;
let repo: LocalRepository;
let clock: number;
let ids: number;
const defaults = { ...taskContext };

beforeAll(initCoreForTests);

beforeEach(() => {
  db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  repo = new LocalRepository(db);
  useRepositoryForSync(() => repo);
  registerKindStore('task', taskKindStore);
  clock = 5_000;
  ids = 0;
  Object.assign(taskContext, {
    repository: () => repo,
    now: () => clock,
    newId: () => `id-${++ids}`,
    userId: () => 'u1',
  });
  useTaskStore.getState().reset();
});

afterEach(() => {
  Object.assign(taskContext, defaults);
  db.close();
});

const task = taskRecord;

const store = () => useTaskStore.getState();
const day = (date: string) => store().tasksByDate[date]?.map((t) => t.id);

async function stored(id: string): Promise<Task | undefined> {
  return (await db.tasks.get(id)) as Task | undefined;
}

describe('createTask', () => {
  it('builds the record, shows it at once, then writes and queues it without a base', async () => {
    const pending = store().createTask('2025-03-10', '写周报', {
      priority: 'high',
      time: '09:30',
      tags: [' a ', 'a', 'abcdefghijklm'],
    });
    expect(day('2025-03-10')).toEqual(['id-1']); // before any storage work
    const created = await pending;
    expect(created).toMatchObject({
      id: 'id-1',
      user_id: 'u1',
      content: '写周报',
      completed: false,
      sort_order: 0,
      postpone_count: 0,
      recurrence: '',
      count: null,
      finished: false,
      priority: 'high',
      time: '09:30',
      subtasks: [],
      tags: ['a', 'abcdefghij'],
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
    expect(await stored('id-1')).toEqual(created);
    const [row] = await repo.pendingRows();
    expect(row).toMatchObject({ key: 'task:id-1', entity: 'task', base: null });
  });

  it('belongs to the current workspace unless "all" is current', async () => {
    taskContext.currentWorkspace = () => 'ws-1';
    expect((await store().createTask('2025-03-10', 'x')).sub_account_id).toBe('ws-1');
    taskContext.currentWorkspace = () => 'all';
    expect((await store().createTask('2025-03-10', 'y')).sub_account_id).toBeNull();
  });
});

describe('moveTask', () => {
  it('writes nothing when the day is the same', async () => {
    const t = task('a');
    store().hydrate([t]);
    await store().moveTask(t, '2025-03-10');
    expect(await repo.pendingRows()).toEqual([]);
    expect(await stored('a')).toBeUndefined();
    expect(store().tasksByDate['2025-03-10']![0]).toBe(t);
  });

  it('moves the task between days and queues the old version as base', async () => {
    const a = task('a');
    store().hydrate([a, task('b')]);
    await store().moveTask(a, '2025-03-12');
    expect(day('2025-03-10')).toEqual(['b']);
    expect(day('2025-03-12')).toEqual(['a']);
    expect((await stored('a'))!.date).toBe('2025-03-12');
    const [row] = await repo.pendingRows();
    expect(row!.base).toEqual(a);
  });

  it('leaves the lists of other days untouched, so their views do not re-render', async () => {
    const a = task('a');
    const other = task('o', { date: '2025-03-20' });
    store().hydrate([a, other]);
    const before = store().tasksByDate['2025-03-20'];
    await store().moveTask(a, '2025-03-11');
    expect(store().tasksByDate['2025-03-20']).toBe(before);
  });
});

describe('completeMany and deleteMany', () => {
  it('completing marks every subtask done; un-completing leaves them done', async () => {
    const t = task('a', {
      subtasks: [
        { text: '1', done: false },
        { text: '2', done: true },
        { text: '3', done: false },
      ],
    });
    store().hydrate([t]);
    await store().completeMany([t], true);
    const done = store().tasksByDate['2025-03-10']![0]!;
    expect(done.completed).toBe(true);
    expect(done.subtasks.every((s) => s.done)).toBe(true);
    clock = 6_000;
    await store().completeMany([done], false);
    const undone = (await stored('a'))!;
    expect(undone).toMatchObject({ completed: false, updated_at: 6_000 });
    expect(undone.subtasks.every((s) => s.done)).toBe(true);
  });

  it('one time stamp per batch; date, finished and count stay', async () => {
    const a = task('a', { recurrence: 'daily', count: 3 });
    const b = task('b', { date: '2025-03-11' });
    store().hydrate([a, b]);
    await store().completeMany([a, b], true);
    const [sa, sb] = [await stored('a'), await stored('b')];
    expect(sa).toMatchObject({ updated_at: 5_000, date: '2025-03-10', count: 3, finished: false });
    expect(sb!.updated_at).toBe(5_000);
  });

  it('deleting removes the task from every day and stores a tombstone', async () => {
    const a = task('a');
    store().hydrate([a, task('b')]);
    await store().deleteMany([a]);
    expect(day('2025-03-10')).toEqual(['b']);
    expect(await stored('a')).toMatchObject({ deleted_at: 5_000, updated_at: 5_000 });
    expect(await repo.allTasks()).toEqual([]); // reads leave tombstones out
  });

  it('a failed write stops the batch and keeps the in-memory change', async () => {
    const [a, b] = [task('a'), task('b')];
    store().hydrate([a, b]);
    const written: string[] = [];
    taskContext.enqueue = async (record) => {
      if (record.id === 'b') throw new Error('disk full');
      written.push(record.id);
    };
    const third = task('c');
    await expect(store().completeMany([a, b, third], true)).rejects.toThrow('disk full');
    expect(written).toEqual(['a']);
    expect(store().tasksByDate['2025-03-10']!.every((t) => t.completed)).toBe(true);
  });
});

describe('mergeTasks', () => {
  it.each([
    ['an older copy is ignored', 900, 'stored'],
    ['an equal updated_at replaces', 1_000, 'incoming'],
    ['a newer copy replaces', 2_000, 'incoming'],
  ])('%s', (_, updatedAt, want) => {
    store().hydrate([task('a', { content: 'stored' })]);
    store().mergeTasks([task('a', { content: 'incoming', updated_at: updatedAt })]);
    expect(store().tasksByDate['2025-03-10']!.map((t) => t.content)).toEqual([want]);
  });

  it('moves a record whose date changed and drops a day left empty', () => {
    store().hydrate([task('a')]);
    store().mergeTasks([task('a', { date: '2025-04-01', updated_at: 2_000 })]);
    expect(store().tasksByDate['2025-03-10']).toBeUndefined();
    expect(day('2025-04-01')).toEqual(['a']);
  });

  it('a tombstone removes the record; the touched day is in stored order', () => {
    store().hydrate([task('z', { sort_order: 2 }), task('y', { created_at: 50 }), task('x')]);
    store().mergeTasks([
      task('z', { deleted_at: 3_000, updated_at: 3_000 }),
      task('w', { sort_order: 1 }),
      task('v', { created_at: 10 }),
    ]);
    expect(day('2025-03-10')).toEqual(['v', 'y', 'x', 'w']);
  });

  it('an empty batch changes nothing', () => {
    store().hydrate([task('a')]);
    const before = store().tasksByDate;
    store().mergeTasks([]);
    expect(store().tasksByDate).toBe(before);
  });
});

describe('fetchMonth and hydrate', () => {
  it('re-reads a month once per hydrate, replacing only that month', async () => {
    await repo.putTasks([
      task('m1', { date: '2025-03-02' }),
      task('other', { date: '2025-04-02' }),
    ]);
    store().hydrate([task('gone', { date: '2025-03-05' }), task('april', { date: '2025-04-09' })]);
    await store().fetchMonth('2025-03-20');
    expect(Object.keys(store().tasksByDate).sort()).toEqual(['2025-03-02', '2025-04-09']);
    await repo.putTask(task('late', { date: '2025-03-03' }));
    await store().fetchMonth('2025-03-31');
    expect(store().tasksByDate['2025-03-03']).toBeUndefined();
    store().hydrate([]);
    await store().fetchMonth('2025-03-01');
    expect(day('2025-03-03')).toEqual(['late']);
  });

  it('hydrateLocal fills the store and lastSyncAt, and clears another account’s data', async () => {
    await repo.setMeta('auth_user_id', 'u1');
    await repo.setMeta('lastSyncAt', '1700');
    await repo.putTask(task('mine'));
    await hydrateLocal('u1');
    expect(day('2025-03-10')).toEqual(['mine']);
    expect(useSyncStore.getState().lastSyncAt).toBe(1700);
    await hydrateLocal('u2');
    expect(store().tasksByDate).toEqual({});
    expect(useSyncStore.getState().lastSyncAt).toBe(0);
    expect(await repo.getMeta('auth_user_id')).toBe('u2');
  });
});

describe('updateTask', () => {
  it('replaces in place with a new updated_at; a date change moves it through the merge', async () => {
    const a = task('a');
    store().hydrate([a]);
    const next = await store().updateTask(a, { content: '改', date: '2025-03-15' });
    expect(next).toMatchObject({ content: '改', updated_at: 5_000 });
    expect(day('2025-03-15')).toEqual(['a']);
    expect(store().tasksByDate['2025-03-10']).toBeUndefined();
    expect((await repo.pendingRows())[0]!.base).toEqual(a);
  });
});
