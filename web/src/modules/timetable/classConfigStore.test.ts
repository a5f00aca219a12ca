// ClassConfigStore over a real repository (fake-indexeddb) and a stand-in for the service's
// "/class-config" that checks versions like the service.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { useClassConfigStore } from './classConfigStore';
import { openTestTimetable, type TestTimetable } from './testTimetable';

let db: TestTimetable;
beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTimetable();
});
afterEach(() => db.close());

const store = () => useClassConfigStore.getState();
const periods = [{ name: '早读', start: '07:30', end: '07:55' }];
const LOCAL = {
  id: 'cfg',
  user_id: 'u1',
  term_start: '2025-02-17',
  term_weeks: 18,
  periods,
  updated_at: 5,
};

describe('ClassConfigStore', () => {
  it('hydrates the default when nothing is stored and the service has none', async () => {
    await store().hydrate('u1');
    expect(store()).toMatchObject({
      loaded: true,
      config: { id: '', user_id: 'u1', term_start: '', term_weeks: 16, periods: [], updated_at: 0 },
    });
    expect(await db.repo.getClassConfig()).toBeNull();
  });

  it('hydrates the local copy; a service without one leaves it, a failing one too', async () => {
    await db.repo.putClassConfig(LOCAL);
    await store().hydrate('u1');
    expect(store().config).toEqual(LOCAL);
    store().reset();
    db.service.failNext();
    await store().hydrate('u1');
    expect(store()).toMatchObject({ config: LOCAL, loaded: true });
  });

  it('the service’s copy replaces the local one, normalised, here and on disk', async () => {
    await db.repo.putClassConfig(LOCAL);
    const theirs = db.service.saveElsewhere({
      term_start: '2025-09-01',
      periods: 'broken' as never,
    });
    await store().hydrate('u1');
    expect(store().config).toEqual({ ...theirs, periods: [] });
    expect(await db.repo.getClassConfig()).toEqual({ ...theirs, periods: [] });
  });

  it('saves: the answer becomes the configuration, and the edit starts from its version', async () => {
    await store().hydrate('u1');
    db.clock.now = 8_000;
    const conflict = await store().save({
      ...store().config!,
      term_start: '2025-09-01',
      term_weeks: 18,
      periods,
    });
    expect(conflict).toBe(false);
    expect(db.service.puts).toEqual([
      { term_start: '2025-09-01', term_weeks: 18, periods, updated_at: 0 },
    ]);
    expect(store().config).toEqual(db.service.stored);
    expect(await db.repo.getClassConfig()).toEqual(db.service.stored);
  });

  it('a 409 stores the service’s version and reports the conflict; saving again succeeds', async () => {
    await store().hydrate('u1');
    const theirs = db.service.saveElsewhere({ term_weeks: 20 });
    const edit = { ...store().config!, term_start: '2025-09-01' };
    expect(await store().save(edit)).toBe(true);
    expect(store().config).toEqual(theirs);
    expect(await db.repo.getClassConfig()).toEqual(theirs);
    expect(await store().save({ ...store().config!, term_start: '2025-09-01' })).toBe(false);
    expect(db.service.stored).toMatchObject({ term_start: '2025-09-01', term_weeks: 20 });
  });

  it('passes any other failure on and keeps the new version locally', async () => {
    await store().hydrate('u1');
    db.clock.now = 9_000;
    db.service.failNext();
    await expect(store().save({ ...store().config!, term_weeks: 12 })).rejects.toMatchObject({
      network: true,
    });
    expect(store().config).toMatchObject({ term_weeks: 12, updated_at: 9_000 });
    expect(await db.repo.getClassConfig()).toMatchObject({ term_weeks: 12, updated_at: 9_000 });
  });

  it('drops a refresh answer that arrives after a sign-out reset', async () => {
    await store().hydrate('u1');
    db.service.saveElsewhere({ term_weeks: 30 });
    const late = store().refresh();
    store().reset();
    await late;
    expect(store()).toMatchObject({ config: null, loaded: false });
  });
});
