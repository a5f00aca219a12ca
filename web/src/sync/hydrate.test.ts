// Hydrate with a head start: the tasks of the first dates shown, then every store in full.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { LocalDatabase, LocalRepository, type Task } from '../store';
import { taskRecord } from '../tasks/testTasks';
import { hydrate, hydrateFirst } from './hydrate';
import { registerKindStore } from './kindRegistry';
import { syncContext, useSyncStore } from './syncState';

let db: LocalDatabase;
let repo: LocalRepository;
const defaults = { ...syncContext };
const defaultRange = hydrateFirst.range;
/** Each hydrate of the task store: the ids it was handed and `lastSyncAt` at that moment. */
let calls: { ids: string[]; lastSyncAt: number }[];

const stored: Task[] = [
  taskRecord('feb-28', { date: '2025-02-28' }),
  taskRecord('mar-01', { date: '2025-03-01' }),
  taskRecord('mar-15', { date: '2025-03-15' }),
  taskRecord('mar-15-gone', { date: '2025-03-15', deleted_at: 9, updated_at: 9 }),
  taskRecord('apr-06', { date: '2025-04-06' }),
  taskRecord('apr-07', { date: '2025-04-07' }),
];

beforeAll(initCoreForTests);

beforeEach(async () => {
  db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  repo = new LocalRepository(db);
  Object.assign(syncContext, {
    repository: () => repo,
    settings: () => ({ getItem: () => null, removeItem: () => undefined }),
  });
  calls = [];
  registerKindStore('task', {
    merge: () => undefined,
    hydrate: (records) =>
      calls.push({
        ids: records.map((r) => r.id).sort(),
        lastSyncAt: useSyncStore.getState().lastSyncAt,
      }),
  });
  useSyncStore.setState({ lastSyncAt: 0 });
  await repo.putTasks(stored);
  await repo.setMeta('lastSyncAt', '123');
});

afterEach(() => {
  Object.assign(syncContext, defaults);
  hydrateFirst.range = defaultRange;
  db.close();
});

const live = stored.filter((t) => t.deleted_at === null).map((t) => t.id);

describe('hydrate with the first dates', () => {
  it.each([
    {
      name: 'the range of a month grid, bounds included',
      range: () => ['2025-03-01', '2025-04-06'] as const,
      first: ['apr-06', 'mar-01', 'mar-15'],
    },
    {
      name: 'a range without tasks',
      range: () => ['2030-01-01', '2030-01-31'] as const,
      first: [],
    },
  ])('$name: those tasks and lastSyncAt first, then every live task', async ({ range, first }) => {
    hydrateFirst.range = range;
    await hydrate('u1');
    expect(calls).toEqual([
      { ids: first, lastSyncAt: 0 },
      { ids: [...live].sort(), lastSyncAt: 123 },
    ]);
    expect(useSyncStore.getState().lastSyncAt).toBe(123);
  });

  it.each([
    { name: 'no first dates', range: () => null },
    {
      name: 'first dates that cannot be worked out',
      range: (): never => {
        throw new Error('the core is not loaded yet');
      },
    },
  ])('$name: one hydrate with every live task', async ({ range }) => {
    hydrateFirst.range = range;
    await hydrate('u1');
    expect(calls).toEqual([{ ids: [...live].sort(), lastSyncAt: 123 }]);
  });

  it("reads the first dates from the account's own database only", async () => {
    await repo.setMeta('auth_user_id', 'someone-else');
    hydrateFirst.range = () => ['2025-03-01', '2025-03-31'];
    await hydrate('u1');
    expect(calls).toEqual([
      { ids: [], lastSyncAt: 0 },
      { ids: [], lastSyncAt: 0 },
    ]);
    expect(await repo.getMeta('auth_user_id')).toBe('u1');
  });
});
