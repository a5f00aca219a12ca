import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalDatabase, TABLE_NAMES } from './database';
import { KINDS, kindOf } from './kinds';
import type {
  Anniversary,
  ClassConfig,
  ClassEntry,
  FocusDay,
  Habit,
  Note,
  RecordOfKind,
  Reminder,
  SubAccount,
  SyncKind,
  Task,
} from './records';
import { LocalRepository, SNAPSHOT_GONE } from './repository';

let db: LocalDatabase;
let repo: LocalRepository;

beforeEach(() => {
  db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  repo = new LocalRepository(db);
});

afterEach(() => {
  db.close();
});

const bookkeeping = {
  user_id: 'u1',
  created_at: 1_000,
  updated_at: 1_000,
  deleted_at: null,
  sub_account_id: null,
};

function task(id: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    ...bookkeeping,
    date: '2024-05-01',
    content: `任务 ${id}`,
    completed: false,
    sort_order: 0,
    postpone_count: 0,
    recurrence: '',
    count: null,
    finished: false,
    priority: '',
    time: '',
    subtasks: [],
    tags: [],
    ...fields,
  };
}

/** Raw rows of a table, bypassing the repository's filtering and normalisation. */
function rawRows(table: string): Promise<unknown[]> {
  return db.table(table).toArray();
}

interface KindCase<K extends SyncKind> {
  kind: K;
  make: (id: string, fields?: Record<string, unknown>) => RecordOfKind[K];
  one: (record: RecordOfKind[K]) => Promise<void>;
  many: (records: RecordOfKind[K][]) => Promise<void>;
  all: () => Promise<RecordOfKind[K][]>;
}

function kindCase<K extends SyncKind>(
  kind: K,
  fields: Record<string, unknown>,
  calls: (r: LocalRepository) => Pick<KindCase<K>, 'one' | 'many' | 'all'>,
): KindCase<K> {
  return {
    kind,
    make: (id, extra = {}) => ({ id, ...bookkeeping, ...fields, ...extra }) as RecordOfKind[K],
    one: (record) => calls(repo).one(record),
    many: (records) => calls(repo).many(records),
    all: () => calls(repo).all(),
  };
}

// Each kind's fixture misses a field its normaliser fills, so a read shows the normaliser ran.
const KIND_CASES = [
  kindCase('task', { date: '2024-05-01', content: 'x', priority: 'urgent' }, (r) => ({
    one: (x: Task) => r.putTask(x),
    many: (xs: Task[]) => r.putTasks(xs),
    all: () => r.allTasks(),
  })),
  kindCase('anniversary', { title: 'x', target_date: '2024-05-01', category: 'party' }, (r) => ({
    one: (x: Anniversary) => r.putAnniversary(x),
    many: (xs: Anniversary[]) => r.putAnniversaries(xs),
    all: () => r.allAnniversaries(),
  })),
  kindCase('reminder', { content: 'x', trigger_at: 5, advance_days: [3, 3, 0] }, (r) => ({
    one: (x: Reminder) => r.putReminder(x),
    many: (xs: Reminder[]) => r.putReminders(xs),
    all: () => r.allReminders(),
  })),
  kindCase('note', { title: 'x', content: 'y', sub_account_id: undefined }, (r) => ({
    one: (x: Note) => r.putNote(x),
    many: (xs: Note[]) => r.putNotes(xs),
    all: () => r.allNotes(),
  })),
  kindCase('class', { name: 'x', weekday: 1, period: 1 }, (r) => ({
    one: (x: ClassEntry) => r.putClass(x),
    many: (xs: ClassEntry[]) => r.putClasses(xs),
    all: () => r.allClasses(),
  })),
  kindCase('habit', { name: 'x', records: { '2024-1-1': 1 } }, (r) => ({
    one: (x: Habit) => r.putHabit(x),
    many: (xs: Habit[]) => r.putHabits(xs),
    all: () => r.allHabits(),
  })),
  kindCase('focus', { date: '2024-05-01', sessions: [{ s: 1, m: 0 }] }, (r) => ({
    one: (x: FocusDay) => r.putFocus(x),
    many: (xs: FocusDay[]) => r.putFocuses(xs),
    all: () => r.allFocusSessions(),
  })),
] as KindCase<SyncKind>[];

describe.each(KIND_CASES)('records of kind $kind', ({ kind, make, one, many, all }) => {
  const table = KINDS[kind].table;

  it('stores records whole and reads the live ones back normalised', async () => {
    const first = make('b', { zz_unknown: { nested: [1, 'a'] } });
    const second = make('a');
    const tombstone = make('c', { deleted_at: 2_000 });
    await one(first);
    await many([second, tombstone]);

    const stored = await rawRows(table);
    expect(stored.map((row) => JSON.stringify(row)).sort()).toEqual(
      [first, second, tombstone].map((r) => JSON.stringify(r)).sort(),
    );
    const read = await all();
    const { normalise } = kindOf(kind);
    expect(read).toEqual([normalise(second), normalise(first)]);
    expect(read).not.toEqual([second, first]);
    const fieldOrder = Object.keys(first);
    expect(Object.keys(read[1]!).slice(0, fieldOrder.length)).toEqual(fieldOrder);
    expect(read[1]).toMatchObject({ zz_unknown: { nested: [1, 'a'] } });
  });

  it('keeps the replaced version as a snapshot of this kind', async () => {
    const v1 = make('a');
    await one(v1);
    await one({ ...v1, updated_at: 2_000 });
    const [snapshot, ...rest] = await repo.listSnapshots({ entity: kind });
    expect(rest).toEqual([]);
    expect(snapshot).toMatchObject({ entity: kind, recordId: 'a', snapshot: v1, reason: 'update' });
    expect(await repo.listSnapshots({ entity: kind === 'task' ? 'note' : 'task' })).toEqual([]);
  });

  it('does nothing for an empty bulk write', async () => {
    await many([]);
    expect(await rawRows(table)).toEqual([]);
  });
});

describe('task reads by date', () => {
  beforeEach(async () => {
    await repo.putTasks([
      task('before', { date: '2024-04-30' }),
      task('first', { date: '2024-05-01' }),
      task('middle', { date: '2024-05-15' }),
      task('gone', { date: '2024-05-15', deleted_at: 5 }),
      task('last', { date: '2024-05-31' }),
      task('after', { date: '2024-06-01' }),
    ]);
  });

  it.each([
    ['2024-05-01', '2024-05-31', ['first', 'middle', 'last']],
    ['2024-05-15', '2024-05-15', ['middle']],
    ['2024-05-31', '2024-05-01', []],
    ['2025-01-01', '2025-12-31', []],
  ])('from %s to %s', async (from, to, ids) => {
    expect((await repo.tasksByDateRange(from, to)).map((t) => t.id)).toEqual(ids);
  });

  it('normalises what it reads', async () => {
    await db.tasks.put({ ...task('raw', { date: '2024-05-02' }), priority: 'urgent' as 'high' });
    const [raw] = await repo.tasksByDateRange('2024-05-02', '2024-05-02');
    expect(raw?.priority).toBe('');
  });
});

describe('hard deletes by workspace', () => {
  it('removes every task of the workspace, tombstones too, and keeps no history', async () => {
    await repo.putTasks([
      task('w1', { sub_account_id: 'ws' }),
      task('w2', { sub_account_id: 'ws', deleted_at: 3 }),
      task('other', { sub_account_id: 'ws-2' }),
      task('main'),
    ]);
    await repo.deleteTasksBySubAccount('ws');
    expect((await db.tasks.toArray()).map((t) => t.id).sort()).toEqual(['main', 'other']);
    expect(await repo.listSnapshots()).toEqual([]);
  });

  it('removes every countdown day of the workspace', async () => {
    const ann = KIND_CASES[1]!.make;
    await repo.putAnniversaries([
      ann('a', { sub_account_id: 'ws' }) as Anniversary,
      ann('b', { sub_account_id: 'ws', deleted_at: 9 }) as Anniversary,
      ann('c') as Anniversary,
    ]);
    await repo.deleteAnniversariesBySubAccount('ws');
    expect((await db.anniversaries.toArray()).map((a) => a.id)).toEqual(['c']);
  });
});

describe('snapshots before writes', () => {
  it('takes none when the record is written back unchanged', async () => {
    const t = task('a', { tags: ['x'] });
    await repo.putTask(t);
    await repo.putTask(structuredClone(t));
    await repo.putTasks([structuredClone(t)]);
    expect(await repo.listSnapshots()).toEqual([]);
  });

  it('counts a different field order as a different version', async () => {
    const t = task('a');
    await repo.putTask(t);
    const { content, ...rest } = t;
    await repo.putTask({ ...rest, content });
    expect(await repo.listSnapshots()).toHaveLength(1);
  });

  it('marks a version replaced by a tombstone with the reason "delete"', async () => {
    const t = task('a');
    await repo.putTask(t);
    await repo.putTask({ ...t, deleted_at: 2_000, updated_at: 2_000 });
    const snapshots = await repo.listSnapshots();
    expect(snapshots).toHaveLength(1);
    expect(snapshots[0]).toMatchObject({ reason: 'delete', snapshot: t });
    expect(await repo.allTasks()).toEqual([]);
    expect(await db.tasks.count()).toBe(1);
  });

  it('gives one bulk write of three changed records three snapshots with one time', async () => {
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValue(10_000);
    const old = [task('a'), task('b'), task('c'), task('d')];
    await repo.putTasks(old);
    now.mockReturnValue(20_000);
    await repo.putTasks([
      { ...old[0]!, content: 'A' },
      old[1]!,
      { ...old[2]!, content: 'C' },
      { ...old[3]!, content: 'D' },
      task('new'),
    ]);
    const snapshots = await repo.listSnapshots();
    expect(snapshots.map((s) => s.recordId).sort()).toEqual(['a', 'c', 'd']);
    expect(new Set(snapshots.map((s) => s.createdAt))).toEqual(new Set([20_000]));
    expect(snapshots.find((s) => s.recordId === 'c')?.snapshot).toEqual(old[2]);
  });

  it('keeps each replaced version when one bulk write holds a record twice', async () => {
    const v1 = task('a');
    const v2 = { ...v1, content: 'v2' };
    const v3 = { ...v1, content: 'v3' };
    await repo.putTask(v1);
    await repo.putTasks([v2, v3]);
    const history = await repo.listSnapshots({ entity: 'task', recordId: 'a' });
    expect(history.map((s) => s.snapshot.content)).toEqual(['v2', v1.content]);
    expect((await repo.allTasks())[0]?.content).toBe('v3');
  });

  it('keeps the version between two overlapping writes of one record', async () => {
    await repo.putTask(task('a', { content: 'v0' }));
    await Promise.all([
      repo.putTask(task('a', { content: 'v1' })),
      repo.putTask(task('a', { content: 'v2' })),
    ]);
    const history = await repo.listSnapshots({ entity: 'task', recordId: 'a' });
    expect(history.map((s) => s.snapshot.content)).toEqual(['v1', 'v0']);
  });

  it('keeps the 20 newest versions of a record after 21 changes', async () => {
    // All writes inside one millisecond: the insertion order decides which is oldest.
    vi.spyOn(Date, 'now').mockReturnValue(50_000);
    await repo.putTask(task('other'));
    await repo.putTask({ ...task('other'), content: 'changed' });
    for (let i = 0; i <= 21; i++) await repo.putTask(task('a', { content: `v${i}` }));
    const history = await repo.listSnapshots({ entity: 'task', recordId: 'a' });
    expect(history.map((s) => s.snapshot.content)).toEqual(
      Array.from({ length: 20 }, (_, i) => `v${20 - i}`),
    );
    expect(await repo.listSnapshots({ entity: 'task', recordId: 'other' })).toHaveLength(1);
  });

  it('prunes by the time taken, not the order of insertion', async () => {
    const now = vi.spyOn(Date, 'now');
    // A clock set back after the first write: that snapshot is the newest by time.
    now.mockReturnValue(9_000_000);
    await repo.putTask(task('a', { content: 'v0' }));
    await repo.putTask(task('a', { content: 'v1' }));
    for (let i = 2; i <= 21; i++) {
      now.mockReturnValue(1_000 + i);
      await repo.putTask(task('a', { content: `v${i}` }));
    }
    const history = await repo.listSnapshots({ entity: 'task', recordId: 'a' });
    expect(history).toHaveLength(20);
    expect(history[0]?.snapshot.content).toBe('v0');
    expect(history.map((s) => s.snapshot.content)).not.toContain('v1');
  });
});

describe('snapshot listing, restore and delete', () => {
  it('lists the 200 newest across records unless given another limit', async () => {
    const now = vi.spyOn(Date, 'now');
    const records = Array.from({ length: 15 }, (_, i) => task(`r${String(i).padStart(2, '0')}`));
    for (let round = 0; round <= 15; round++) {
      now.mockReturnValue(1_000 * (round + 1));
      await repo.putTasks(records.map((r) => ({ ...r, content: `round ${round}` })));
    }
    const listed = await repo.listSnapshots();
    expect(listed).toHaveLength(200);
    const times = listed.map((s) => s.createdAt);
    expect(times).toEqual([...times].sort((a, b) => b - a));
    // 225 snapshots were taken; the 25 oldest are the first round's 15 and ten of the second.
    expect(listed.filter((s) => (s.snapshot as Task).content === 'round 0')).toHaveLength(0);
    expect(listed.filter((s) => (s.snapshot as Task).content === 'round 1')).toHaveLength(5);
    expect(await repo.listSnapshots({ limit: 3 })).toEqual(listed.slice(0, 3));
    expect(await repo.listSnapshots({ entity: 'task', limit: 500 })).toHaveLength(225);
  });

  it('filters by kind, and by record only together with a kind', async () => {
    const note = KIND_CASES[3]!.make('n1') as Note;
    await repo.putNote(note);
    await repo.putNote({ ...note, title: 'changed' });
    await repo.putTask(task('t1'));
    await repo.putTask(task('t1', { content: 'changed' }));
    await repo.putTask(task('t2'));
    await repo.putTask(task('t2', { content: 'changed' }));
    const ids = async (filter: Parameters<LocalRepository['listSnapshots']>[0]) =>
      (await repo.listSnapshots(filter)).map((s) => `${s.entity}:${s.recordId}`).sort();
    expect(await ids({ entity: 'note' })).toEqual(['note:n1']);
    expect(await ids({ entity: 'task' })).toEqual(['task:t1', 'task:t2']);
    expect(await ids({ entity: 'task', recordId: 't2' })).toEqual(['task:t2']);
    expect(await ids({ recordId: 't2' })).toEqual(['note:n1', 'task:t1', 'task:t2']);
  });

  it('restores the stored version without writing, and deletes one snapshot', async () => {
    const v1 = task('a', { zz: 'kept' } as Partial<Task>);
    await repo.putTask(v1);
    await repo.putTask({ ...v1, content: 'v2' });
    const [snapshot] = await repo.listSnapshots();
    const restored = await repo.restoreSnapshot(snapshot!.id);
    expect(restored).toEqual({ entity: 'task', record: v1 });
    expect(JSON.stringify(restored.record)).toBe(JSON.stringify(v1));
    expect((await repo.allTasks())[0]?.content).toBe('v2');

    await repo.deleteSnapshot(snapshot!.id);
    await expect(repo.restoreSnapshot(snapshot!.id)).rejects.toThrow(SNAPSHOT_GONE);
  });

  it('fails to restore a pruned snapshot', async () => {
    await repo.putTask(task('a', { content: 'v0' }));
    await repo.putTask(task('a', { content: 'v1' }));
    const [first] = await repo.listSnapshots();
    for (let i = 2; i <= 21; i++) await repo.putTask(task('a', { content: `v${i}` }));
    await expect(repo.restoreSnapshot(first!.id)).rejects.toThrow('快照不存在或已被清理');
    await expect(repo.restoreSnapshot(NaN)).rejects.toThrow(SNAPSHOT_GONE);
  });
});

describe('pending-change queue', () => {
  const v = (content: string) => task('a', { content });

  it.each([
    [
      'an edit queued twice keeps the first base',
      [
        [v('1'), v('0')],
        [v('2'), v('1')],
      ],
      v('0'),
    ],
    ['a new record has no base', [[v('1'), undefined]], null],
    ['an edit of a new record takes its previous', [[v('1')], [v('2'), v('1')]], v('1')],
    ['an explicit null previous gives no base', [[v('1'), null]], null],
  ] as const)('%s', async (_name, changes, base) => {
    for (const [record, previous] of changes) await repo.enqueuePending('task', record, previous);
    const rows = await repo.pendingRows();
    expect(rows).toEqual([{ key: 'task:a', entity: 'task', record: changes.at(-1)![0], base }]);
  });

  it('lists rows by key and clears only the named ids of the kind', async () => {
    const note = KIND_CASES[3]!.make('a') as Note;
    await repo.enqueuePending('task', task('b'));
    await repo.enqueuePending('note', note);
    await repo.enqueuePending('task', task('a'));
    await repo.enqueuePending('task', task('c'));
    expect((await repo.pendingRows()).map((r) => r.key)).toEqual([
      'note:a',
      'task:a',
      'task:b',
      'task:c',
    ]);
    await repo.clearPending('task', []);
    await repo.clearPending('task', ['a', 'c', 'missing']);
    expect((await repo.pendingRows()).map((r) => r.key)).toEqual(['note:a', 'task:b']);
  });

  it('stores a record with its pending row or neither', async () => {
    await repo.putAndQueue('task', [{ record: v('1'), previous: v('0') }, { record: task('b') }]);
    expect(await db.tasks.count()).toBe(2);
    expect((await repo.pendingRows()).map((r) => [r.key, r.base])).toEqual([
      ['task:a', v('0')],
      ['task:b', null],
    ]);
    vi.spyOn(db.pending, 'put').mockRejectedValueOnce(new Error('quota'));
    await expect(repo.putAndQueue('task', [{ record: task('c') }])).rejects.toThrow('quota');
    expect(await db.tasks.get('c')).toBeUndefined();
  });

  it('writes incoming versions around queued changes and clears acknowledged rows', async () => {
    const sent = task('a', { updated_at: 2_000 });
    await repo.putAndQueue('task', [
      { record: sent },
      { record: task('b', { updated_at: 3_000 }) },
    ]);
    const incoming = [
      task('a', { content: '服务器' }),
      task('b', { content: '服务器' }),
      task('c'),
    ];
    // A pull leaves every queued record alone.
    expect((await repo.putIncoming('task', incoming)).map((r) => r.id)).toEqual(['c']);
    // An answer to an upload replaces what was sent, not what changed since.
    const acked = new Map([
      ['a', 2_000],
      ['b', 2_000],
    ]);
    const requeue = new Map([['a', v('0')]]);
    const written = await repo.putIncoming('task', incoming, { sent: acked, requeue });
    expect(written.map((r) => r.id)).toEqual(['a', 'c']);
    expect(await db.tasks.get('a')).toMatchObject({ content: '服务器' });
    expect(await db.tasks.get('b')).toMatchObject({ content: '任务 b' });
    await repo.acknowledgePending('task', acked);
    // "a" was queued again by the answer with an older time than sent: still acknowledged.
    expect((await repo.pendingRows()).map((r) => r.key)).toEqual(['task:b']);
  });
});

describe('meta, workspaces, timetable configuration and pictures', () => {
  it('stores and replaces meta values', async () => {
    expect(await repo.getMeta('lastSyncAt')).toBeNull();
    await repo.setMeta('lastSyncAt', '1700000000000');
    await repo.setMeta('lastSyncAt', '1700000000001');
    await repo.setMeta('auth_user_id', 'u1');
    expect(await repo.getMeta('lastSyncAt')).toBe('1700000000001');
    expect(await db.meta.count()).toBe(2);
  });

  it('keeps one timetable configuration', async () => {
    expect(await repo.getClassConfig()).toBeNull();
    const config: ClassConfig = {
      id: 'c1',
      user_id: 'u1',
      term_start: '2024-09-02',
      term_weeks: 18,
      periods: [{ name: '第1节', start: '08:00', end: '08:45' }],
      updated_at: 5,
    };
    await repo.putClassConfig(config);
    await repo.putClassConfig({ ...config, id: 'c2', term_weeks: 20 });
    expect(await db.classConfig.count()).toBe(1);
    expect(await repo.getClassConfig()).toEqual({ ...config, id: 'c2', term_weeks: 20 });
    await db.classConfig.put({ ...config, periods: 'bad' as unknown as [] });
    await db.classConfig.delete('c2');
    expect((await repo.getClassConfig())?.periods).toEqual([]);
    await repo.clearClassConfig();
    expect(await repo.getClassConfig()).toBeNull();
  });

  it('stores workspaces', async () => {
    const ws = (id: string): SubAccount => ({
      id,
      user_id: 'u1',
      name: id,
      color: '#0d9488',
      created_at: 1,
      updated_at: 1,
    });
    await repo.putSubAccount(ws('a'));
    await repo.putSubAccounts([]);
    await repo.putSubAccounts([ws('b'), { ...ws('a'), name: 'renamed' }]);
    expect(await repo.allSubAccounts()).toEqual([{ ...ws('a'), name: 'renamed' }, ws('b')]);
    await repo.clearSubAccounts();
    expect(await repo.allSubAccounts()).toEqual([]);
  });

  it('stores countdown pictures by countdown id', async () => {
    expect(await repo.getAnnImage('a')).toBeNull();
    await repo.putAnnImage('a', 'data:image/jpeg;base64,AAA');
    await repo.putAnnImage('b', 'data:image/jpeg;base64,BBB');
    expect(await repo.getAnnImage('a')).toBe('data:image/jpeg;base64,AAA');
    await repo.deleteAnnImage('a');
    expect(await repo.getAnnImage('a')).toBeNull();
    expect(await repo.getAnnImage('b')).toBe('data:image/jpeg;base64,BBB');
  });
});

describe('whole database', () => {
  it('clearAll empties all thirteen tables', async () => {
    await repo.putTask(task('a'));
    await repo.putTask(task('a', { content: 'b' }));
    await repo.enqueuePending('task', task('a'));
    await repo.setMeta('auth_user_id', 'u1');
    for (const c of KIND_CASES) await c.one(c.make('x'));
    await repo.putClassConfig({
      id: 'c',
      user_id: 'u1',
      term_start: '',
      term_weeks: 16,
      periods: [],
      updated_at: 0,
    });
    await repo.putSubAccount({
      id: 'w',
      user_id: 'u1',
      name: 'w',
      color: '#000000',
      created_at: 1,
      updated_at: 1,
    });
    await repo.putAnnImage('x', 'data:');
    const counts = () => Promise.all(TABLE_NAMES.map((name) => db.table(name).count()));
    expect((await counts()).every((n) => n > 0)).toBe(true);
    await repo.clearAll();
    expect(await counts()).toEqual(TABLE_NAMES.map(() => 0));
  });

  it('reads malformed rows without failing', async () => {
    await db.table('tasks').bulkPut([
      { id: 'a', subtasks: 'x', tags: null, date: 20240501, postpone_count: {} },
      { id: 'b', deleted_at: 0, date: '2024-05-01' },
    ]);
    await db.table('habits').put({ id: 'h', records: [1, 2], weekly_target: 'x' });
    await db.table('focusSessions').put({ id: 'f', sessions: [null, 5, { s: null }] });
    await db.table('reminders').put({ id: 'r', advance_days: 'x' });
    await db.table('pending').put({ key: 'task:z', entity: 'task' });
    expect((await repo.allTasks()).map((t) => t.id)).toEqual(['a', 'b']);
    expect((await repo.tasksByDateRange('2024-05-01', '2024-05-01')).map((t) => t.id)).toEqual([
      'b',
    ]);
    expect((await repo.allHabits())[0]?.records).toEqual({});
    expect((await repo.allFocusSessions())[0]?.sessions).toEqual([]);
    expect((await repo.allReminders())[0]?.advance_days).toEqual([]);
    await repo.enqueuePending('task', task('z'), task('z', { content: 'old' }));
    expect(((await repo.pendingRows())[0]?.base as Task).content).toBe('old');
  });
});
