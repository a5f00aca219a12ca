// ConflictStore's resolve over the real sync engine and a fake-indexeddb repository: what a
// choice leaves in the list, and what "mine" queues for the next upload.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SyncRecord } from '../core/merge';
import { initCoreForTests } from '../core/testCases';
import type { SyncKind } from '../store';
import { openTestTaskDatabase, type TestTaskDatabase } from '../tasks/testDatabase';
import { useTaskStore } from '../tasks/taskStore';
import { resetConflictsForTests, useConflictStore, type ConflictEntry } from './conflictStore';
import { stopSyncTimers, syncContext } from './syncEngine';
import { conflictOf, sample, type ConflictSides } from './testConflicts';

const NOW = 1_714_600_000_000;
const EARLIER = 1_714_500_002_000;

let db: TestTaskDatabase;
const defaultNow = syncContext.now;
const store = () => useConflictStore.getState();
const ids = () => store().list.map((e) => e.id);

beforeAll(initCoreForTests);
beforeEach(() => {
  db = openTestTaskDatabase();
  syncContext.now = () => NOW;
  resetConflictsForTests();
});
afterEach(() => {
  stopSyncTimers();
  syncContext.now = defaultNow;
  db.close();
});

interface MineCase extends ConflictSides {
  name: string;
  kind: SyncKind;
  /** The version queued, as fields over the sample record. */
  want: SyncRecord;
}

const MINE: MineCase[] = [
  {
    name: 'a task keeps the service merge and takes both conflicting fields from this device',
    kind: 'task',
    base: {},
    ours: { content: '买菜和水果', priority: 'high' },
    theirs: { content: '买水果', priority: 'low', tags: ['周末'], updated_at: EARLIER },
    want: { content: '买菜和水果', priority: 'high', tags: ['周末'], updated_at: NOW },
  },
  {
    name: 'a reminder this device deleted goes up as its tombstone again',
    kind: 'reminder',
    base: {},
    ours: { deleted_at: 1_714_500_003_000 },
    theirs: { content: '交房租和水电', updated_at: EARLIER },
    want: { deleted_at: 1_714_500_003_000, updated_at: NOW },
  },
  {
    name: 'a note another device deleted comes back as edited here, without deleted_at',
    kind: 'note',
    base: {},
    ours: { content: '第二章' },
    theirs: { deleted_at: EARLIER, updated_at: EARLIER },
    want: { content: '第二章', updated_at: NOW },
  },
  {
    name: 'a focus day is queued as a focus day',
    kind: 'focus',
    base: {},
    ours: { date: '2024-05-02' },
    theirs: { date: '2024-05-03', updated_at: EARLIER },
    want: { date: '2024-05-02', updated_at: NOW },
  },
  {
    name: 'an anniversary without a base takes every differing field from this device',
    kind: 'anniversary',
    base: null,
    ours: { title: '相识纪念日' },
    theirs: { title: '初遇', color: '#0d9488', updated_at: EARLIER },
    want: { title: '相识纪念日', updated_at: NOW },
  },
  {
    name: 'a class',
    kind: 'class',
    base: {},
    ours: { location: 'B202' },
    theirs: { location: 'C303', updated_at: EARLIER },
    want: { location: 'B202', updated_at: NOW },
  },
  {
    name: 'a habit keeps the check-ins of both sides',
    kind: 'habit',
    base: {},
    ours: { name: '晨跑', records: { '2024-02-28': 1, '2024-02-29': 1 } },
    theirs: { name: '夜跑', updated_at: EARLIER },
    want: { name: '晨跑', records: { '2024-02-28': 1, '2024-02-29': 1 }, updated_at: NOW },
  },
];

describe('resolve with "mine"', () => {
  it.each(MINE)('$name', async ({ kind, base, ours, theirs, want }) => {
    const entry = conflictOf(kind, { base, ours, theirs });
    store().push(entry);
    await store().resolve(entry.id, 'mine');

    expect(store().list).toEqual([]);
    // Queued without a base, so the next upload overwrites the service's version.
    expect(await db.repo.pendingRows()).toEqual([
      { key: entry.id, entity: kind, record: sample(kind, want), base: null },
    ]);
  });

  it('writes the version locally and shows it in its store', async () => {
    const entry = conflictOf('task', MINE[0]!);
    store().push(entry);
    await store().resolve(entry.id, 'mine');
    const mine = sample('task', MINE[0]!.want);
    expect((await db.repo.allTasks()).find((t) => t.id === entry.recordId)).toEqual(mine);
    expect(useTaskStore.getState().tasksByDate[mine.date]).toEqual([mine]);
  });
});

describe('resolve', () => {
  const entries = (): ConflictEntry[] =>
    (['task', 'note', 'reminder'] as const).map((kind, i) =>
      conflictOf(
        kind,
        MINE.find((c) => c.kind === kind)!,
        i,
      ),
    );

  it('"theirs" drops the entry and queues nothing; an unknown id changes nothing', async () => {
    const [a, b, c] = entries();
    for (const e of [a!, b!, c!]) store().push(e);
    const put = vi.spyOn(db.repo, 'putAndQueue');
    await store().resolve(b!.id, 'theirs');
    expect(ids()).toEqual([a!.id, c!.id]);
    await store().resolve(b!.id, 'mine');
    await store().resolve('task:unknown', 'theirs');
    expect(ids()).toEqual([a!.id, c!.id]);
    expect(put).not.toHaveBeenCalled();
    expect(await db.repo.pendingRows()).toEqual([]);
  });

  it('puts an entry whose version cannot be queued back at the front and reports why', async () => {
    const [a, b, c] = entries();
    for (const e of [a!, b!, c!]) store().push(e);
    vi.spyOn(db.repo, 'putAndQueue').mockRejectedValueOnce(new Error('disk full'));
    await expect(store().resolve(c!.id, 'mine')).rejects.toThrow('disk full');
    expect(store().list).toEqual([c, a, b]);
    expect(await db.repo.pendingRows()).toEqual([]);
  });

  it('leaves a newer conflict on the record alone when the older one fails', async () => {
    const older = conflictOf('task', MINE[0]!);
    const newer = conflictOf('task', {
      base: {},
      ours: { time: '09:00' },
      theirs: { time: '10:00' },
    });
    store().push(older);
    let fail!: (error: Error) => void;
    vi.spyOn(db.repo, 'putAndQueue').mockReturnValueOnce(
      new Promise((_, reject) => (fail = reject)),
    );
    const resolving = store().resolve(older.id, 'mine');
    expect(store().list).toEqual([]);
    store().push(newer);
    fail(new Error('disk full'));
    await expect(resolving).rejects.toThrow('disk full');
    expect(store().list).toEqual([newer]);
  });

  it('push keeps one entry per record, the newest at the end', () => {
    const [a, b] = entries();
    const newer = conflictOf('task', {
      base: {},
      ours: { time: '09:00' },
      theirs: { time: '10:00' },
    });
    store().push(a!);
    store().push(b!);
    store().push(newer);
    expect(store().list).toEqual([b, newer]);
  });
});
