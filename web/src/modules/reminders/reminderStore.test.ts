// ReminderStore over a real repository (fake-indexeddb) and the sync engine's local enqueue.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { useReminderStore } from './reminderStore';
import {
  openTestReminderDatabase,
  reminderRecord,
  type TestReminderDatabase,
} from './testReminders';

let t: TestReminderDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestReminderDatabase();
});
afterEach(() => t.close());

const store = () => useReminderStore.getState();

describe('ReminderStore', () => {
  it('creates with defaults, keeps only advance days 1..30, and writes with a pending row', async () => {
    const pending = store().create({
      content: '开会',
      trigger_at: 90_000,
      advance_days: [7, 3, 7, 0, 31, 2.5],
    });
    expect(store().reminders.map((r) => r.id)).toEqual(['r-1']); // before any storage work
    const reminder = await pending;
    expect(reminder).toEqual({
      id: 'r-1',
      user_id: 'u1',
      content: '开会',
      trigger_at: 90_000,
      recurrence: '',
      count: null,
      fired_count: 0,
      finished: false,
      advance_days: [3, 7],
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
    expect(await t.repo.getRecord('reminder', 'r-1')).toEqual(reminder);
    const [row] = await t.repo.pendingRows();
    expect(row).toMatchObject({ entity: 'reminder', record: reminder, base: null });
  });

  it.each([
    // [stored, patch, expected]
    [
      'a finished daily reminder given a larger count is active again',
      { recurrence: 'daily', count: 3, fired_count: 3, finished: true },
      { count: 5 },
      { recurrence: 'daily', count: 5, finished: false },
    ],
    [
      'a count no larger than the rings so far keeps it finished',
      { recurrence: 'daily', count: 3, fired_count: 3, finished: true },
      { count: 3 },
      { count: 3, finished: true },
    ],
    [
      'no count given keeps the old one, and unlimited is active',
      { recurrence: 'daily', count: null, fired_count: 9, finished: true },
      {},
      { count: null, finished: false },
    ],
    [
      'dropping the rule drops the count and keeps finished as it was',
      { recurrence: 'daily', count: 3, fired_count: 3, finished: true },
      { recurrence: '', count: 8 },
      { recurrence: '', count: null, finished: true },
    ],
  ] as const)('%s', async (_name, stored, patch, expected) => {
    store().hydrate([
      reminderRecord({ id: 'a', content: 'x', trigger_at: 10, advance_days: [1], ...stored }),
    ]);
    t.clock.now = 7_000;
    const next = await store().update('a', { content: '新', trigger_at: 20, ...patch });
    expect(next).toMatchObject({
      ...expected,
      content: '新',
      trigger_at: 20,
      advance_days: [1],
      updated_at: 7_000,
    });
    expect(await t.repo.getRecord('reminder', 'a')).toEqual(next);
    expect(await store().update('missing', { content: '', trigger_at: 0 })).toBeNull();
  });

  it('advances in place without waiting for the write', async () => {
    store().hydrate([reminderRecord({ id: 'a', recurrence: 'daily', trigger_at: 10 })]);
    t.clock.now = 8_000;
    store().advance('a', { trigger_at: 86_400_010, fired_count: 1 });
    expect(store().reminders[0]).toMatchObject({
      trigger_at: 86_400_010,
      fired_count: 1,
      updated_at: 8_000,
    });
    await t.written();
    expect(await t.repo.getRecord('reminder', 'a')).toMatchObject({
      trigger_at: 86_400_010,
      fired_count: 1,
    });
  });

  it('removes as a tombstone, and reads back only live reminders', async () => {
    store().hydrate([reminderRecord({ id: 'a' }), reminderRecord({ id: 'b' })]);
    t.clock.now = 9_000;
    await store().remove('a');
    expect(store().reminders.map((r) => r.id)).toEqual(['b']);
    expect(await t.repo.getRecord('reminder', 'a')).toMatchObject({
      deleted_at: 9_000,
      updated_at: 9_000,
    });
    store().reset();
    expect(store().loaded).toBe(false);
    await store().fetchAll();
    expect(store()).toMatchObject({ loaded: true, reminders: [] }); // "b" was only hydrated
  });
});
