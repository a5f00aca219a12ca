// The start-up's migration check: which migrations run is decided from one joint read of their
// done marks, and a migration marked done leaves its legacy key alone.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { LocalDatabase, LocalRepository } from '../store';
import { runMigrations } from './migrations';
import { syncContext } from './syncState';

const LEGACY: Record<string, string> = {
  migrated_from_snapshot: 'calendar.snapshot.u1',
  migrated_notes: 'calendar.prototype.notes',
  migrated_classes: 'calendar.prototype.classes',
  migrated_focus: 'calendar.pomodoro.counts',
};
const MARKS = Object.keys(LEGACY);

let repo: LocalRepository;
let settings: Map<string, string>;
const defaults = { ...syncContext };

beforeAll(initCoreForTests);

beforeEach(() => {
  repo = new LocalRepository(new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange }));
  settings = new Map([
    ['calendar.snapshot.u1', '{}'],
    ['calendar.prototype.notes', '[]'],
    ['calendar.prototype.classes', '[]'],
    ['calendar.pomodoro.counts', '{}'],
  ]);
  Object.assign(syncContext, {
    repository: () => repo,
    settings: () => ({
      getItem: (key: string) => settings.get(key) ?? null,
      removeItem: (key: string) => void settings.delete(key),
    }),
  });
});

afterEach(() => {
  Object.assign(syncContext, defaults);
  vi.restoreAllMocks();
});

describe('runMigrations', () => {
  it.each([
    { name: 'a new database runs every migration', done: [] as string[] },
    { name: 'two done run the other two', done: ['migrated_notes', 'migrated_focus'] },
    { name: 'only the first done', done: ['migrated_from_snapshot'] },
    { name: 'all done runs none', done: MARKS },
  ])('$name', async ({ done }) => {
    for (const key of done) await repo.setMeta(key, '1');
    const writes = vi.spyOn(repo, 'setMeta');

    await runMigrations('u1');

    const pending = MARKS.filter((key) => !done.includes(key));
    expect([...settings.keys()].sort()).toEqual(done.map((key) => LEGACY[key]).sort());
    expect(writes.mock.calls.map(([key]) => key).sort()).toEqual([...pending].sort());
    for (const key of MARKS) expect(await repo.getMeta(key)).toBe('1');
  });

  it('reads the four done marks together, before any migration runs', async () => {
    let reading = 0;
    let most = 0;
    const read = repo.getMeta.bind(repo);
    vi.spyOn(repo, 'getMeta').mockImplementation(async (key) => {
      reading += 1;
      most = Math.max(most, reading);
      try {
        return await read(key);
      } finally {
        reading -= 1;
      }
    });
    const writes = vi.spyOn(repo, 'setMeta');

    await runMigrations('u1');

    expect(most).toBe(MARKS.length);
    expect(writes).toHaveBeenCalledTimes(MARKS.length);
  });
});
