// SyncStore over a real repository (fake-indexeddb), the real service client and a scripted
// service behind its transport.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { LocalDatabase, LocalRepository, type Habit, type Note, type Task } from '../store';
import { taskKindStore, useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { conflictSink, useConflictStore } from './conflictStore';
import { ServiceClient, TransportFailure } from './serviceClient';
import {
  applyRestoredFromServer,
  enqueueHabit,
  enqueueNote,
  enqueueTask,
  ensureSnapshotSubscription,
  hydrate,
  hydrateLocal,
  markHydrated,
  mergeRecordList,
  registerKindStore,
  mergeRecordsByDate,
  requestCycle,
  resetSession,
  restoreFromSnapshot,
  startLiveSync,
  stopSyncTimers,
  sync,
  SYNC_REFUSED,
  syncContext,
  useSyncStore,
  type LiveSocket,
  type LiveSocketConstructor,
} from './syncEngine';

type Body = Record<string, unknown>;
interface Answer {
  status: number;
  body: unknown;
}
type Handler = (path: string, body: Body) => Answer | Promise<Answer>;

const WIRE = [
  'tasks',
  'anniversaries',
  'reminders',
  'notes',
  'class_schedules',
  'habits',
  'focus_sessions',
];

/** The service's usual answers: every uploaded record accepted as sent, an empty pull. */
function echo(path: string, body: Body): Answer {
  if (path === '/sync/push') return { status: 200, body: { data: { ...body, rejected: [] } } };
  return { status: 200, body: { data: { server_time: 100 } } };
}

let db: LocalDatabase;
let repo: LocalRepository;
let handler: Handler;
let calls: { path: string; body: Body }[];
let settings: Map<string, string>;
const defaults = { ...syncContext };

beforeAll(initCoreForTests);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  db = new LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange });
  repo = new LocalRepository(db);
  calls = [];
  handler = echo;
  settings = new Map();
  const base = 'http://svc/api/v1';
  const client = new ServiceClient({
    baseUrl: () => base,
    transport: async (req) => {
      const path = req.url.slice(base.length);
      const body = JSON.parse(req.body ?? '{}') as Body;
      calls.push({ path, body });
      const answer = await handler(path, body);
      return { status: answer.status, text: JSON.stringify(answer.body) };
    },
    tokens: { accessToken: () => 'token', refresh: () => Promise.resolve(null) },
  });
  let ids = 0;
  Object.assign(syncContext, {
    repository: () => repo,
    service: () => client,
    now: () => 50_000,
    newId: () => `new-${++ids}`,
    settings: () => ({
      getItem: (k: string) => settings.get(k) ?? null,
      removeItem: (k: string) => settings.delete(k),
    }),
    conflicts: () => conflictSink,
  });
  registerKindStore('task', taskKindStore);
  useTaskStore.getState().reset();
  useConflictStore.getState().clear();
  resetSession();
});

afterEach(() => {
  stopSyncTimers();
  vi.useRealTimers();
  Object.assign(syncContext, defaults);
  db.close();
});

const pushes = () => calls.filter((c) => c.path === '/sync/push');
const pulls = () => calls.filter((c) => c.path === '/sync/pull');
const sentTasks = (i: number) => pushes()[i]!.body.tasks as Task[];
const storeTask = (id: string) =>
  Object.values(useTaskStore.getState().tasksByDate)
    .flat()
    .find((t) => t.id === id);

/** Lets a cycle started by a timer run to its end. */
async function cycleDone(requests: number): Promise<void> {
  await until(() => calls.length >= requests);
  await until(() => !useSyncStore.getState().syncing);
}

/**
 * Waits for IndexedDB (which runs on real timers) until the condition holds. Unlike vi.waitFor
 * it never moves the fake clock, so the timers under test fire only when a test says.
 */
async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 2_000 && !condition(); i++) await new Promise((r) => setImmediate(r));
  expect(condition()).toBe(true);
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('enqueue', () => {
  it('writes the record, queues it and shows it; a failed queue write stores nothing', async () => {
    const v1 = taskRecord('a', { content: '一', updated_at: 2_000 });
    await enqueueTask(v1, taskRecord('a'));
    expect(await db.tasks.get('a')).toEqual(v1);
    expect(await repo.pendingRows()).toEqual([
      { key: 'task:a', entity: 'task', record: v1, base: taskRecord('a') },
    ]);
    expect(storeTask('a')).toEqual(v1);

    vi.spyOn(db.pending, 'put').mockRejectedValueOnce(new Error('disk full'));
    await expect(enqueueTask(taskRecord('b'))).rejects.toThrow('disk full');
    expect(await db.tasks.get('b')).toBeUndefined();
  });

  it('writes a restored version back as a new change, and a service restore without queuing', async () => {
    const gone = taskRecord('a', { deleted_at: 4_000, updated_at: 4_000 });
    await enqueueTask(gone);
    await repo.clearPending('task', ['a']);
    await restoreFromSnapshot('task', taskRecord('a', { content: '早先' }));
    const restored = { ...taskRecord('a', { content: '早先' }), updated_at: 50_000 };
    expect(await db.tasks.get('a')).toEqual(restored);
    // Based on the tombstone it replaces here, so the service keeps a newer version it holds.
    expect(await repo.pendingRows()).toEqual([
      { key: 'task:a', entity: 'task', record: restored, base: gone },
    ]);
    expect(storeTask('a')).toEqual(restored);

    const fromService = taskRecord('b', { updated_at: 60_000 });
    await applyRestoredFromServer('task', fromService);
    expect(storeTask('b')).toEqual(fromService);
    expect(await repo.pendingRows()).toHaveLength(1);
  });

  it('sends a lone edit after 150 ms and the edits of a burst after it together, 3 s on', async () => {
    const v0 = taskRecord('a', { content: '原' });
    const v1 = { ...v0, content: '一', updated_at: 2_000 };
    const v2 = { ...v1, content: '二', updated_at: 3_000 };
    const v3 = { ...v2, priority: 'high' as const, updated_at: 4_000 };
    const v4 = { ...v3, content: '四', updated_at: 5_000 };
    await enqueueTask(v1, v0);
    await vi.advanceTimersByTimeAsync(149);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await cycleDone(2);
    expect(sentTasks(0)).toEqual([v1]);
    expect(pushes()[0]!.body.bases).toMatchObject({ tasks: { a: v0.updated_at } });

    // Two more edits within three seconds of the first: one upload of the last, 3 s after the
    // second, with the base the queued edits started from.
    await vi.advanceTimersByTimeAsync(850);
    await enqueueTask(v2, v1);
    await vi.advanceTimersByTimeAsync(1_000);
    await enqueueTask(v3, v2);
    expect((await repo.pendingRows())[0]!.base).toEqual(v1);
    await vi.advanceTimersByTimeAsync(1_999);
    expect(pushes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await cycleDone(4);
    expect(pushes()).toHaveLength(2);
    expect(sentTasks(1)).toEqual([v3]);
    expect(Object.keys(pushes()[1]!.body)).toEqual([...WIRE, 'bases']);
    // The upload names the version the edits started from, so a newer stored one is kept.
    expect(pushes()[1]!.body.bases).toMatchObject({ tasks: { a: v1.updated_at }, notes: {} });
    expect(await repo.pendingRows()).toEqual([]);

    // Three quiet seconds after the last edit, the next one is a lone edit again.
    await vi.advanceTimersByTimeAsync(2_000);
    await enqueueTask(v4, v3);
    await vi.advanceTimersByTimeAsync(150);
    await cycleDone(6);
    expect(sentTasks(2)).toEqual([v4]);
  });

  it('gives an edit a second before the quiet spell ends the three-second wait', async () => {
    await enqueueTask(taskRecord('a'));
    await vi.advanceTimersByTimeAsync(150);
    await cycleDone(2);
    await vi.advanceTimersByTimeAsync(1_850);
    await enqueueTask(taskRecord('b'));
    await vi.advanceTimersByTimeAsync(2_999);
    expect(pushes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await cycleDone(4);
    expect(sentTasks(1).map((t) => t.id)).toEqual(['b']);
  });

  it('sends an edit whose timer fires during a running cycle right after that cycle', async () => {
    await enqueueTask(taskRecord('a'));
    const answer = deferred<Answer>();
    handler = (path, body) => (path === '/sync/pull' ? answer.promise : echo(path, body));
    const running = sync();
    await until(() => pulls().length === 1);
    handler = echo;
    await enqueueTask(taskRecord('b'));
    await vi.advanceTimersByTimeAsync(150);
    expect(pushes()).toHaveLength(1);
    answer.resolve(echo('/sync/pull', {}));
    await running;
    await cycleDone(4);
    expect(sentTasks(1).map((t) => t.id)).toEqual(['b']);
    expect(await repo.pendingRows()).toEqual([]);
  });
});

describe('change notices', () => {
  it('runs a cycle at once on a notice', async () => {
    requestCycle();
    await cycleDone(1);
    expect(pulls()).toHaveLength(1);
  });

  it.each([
    { name: 'give one more cycle after it', fails: false, after: 2 },
    { name: 'are left to the retry when it fails', fails: true, after: 1 },
  ])('notices during a running cycle $name', async ({ fails, after }) => {
    const answer = deferred<Answer>();
    handler = () => answer.promise;
    requestCycle();
    await until(() => pulls().length === 1);
    for (let i = 0; i < 3; i++) requestCycle();
    handler = echo;
    answer.resolve(fails ? { status: 503, body: '' } : echo('/sync/pull', {}));
    await until(() => !useSyncStore.getState().syncing);
    for (let i = 0; i < 50; i++) await new Promise((r) => setImmediate(r));
    await until(() => !useSyncStore.getState().syncing);
    expect(pulls()).toHaveLength(after);
    if (fails) {
      await vi.advanceTimersByTimeAsync(10_000);
      await cycleDone(2);
      expect(pulls()).toHaveLength(2);
    }
  });
});

describe('push', () => {
  it('keeps an edit made during the upload and sends it in the next cycle', async () => {
    const v1 = taskRecord('a', { content: '一', updated_at: 2_000 });
    const v2 = { ...v1, content: '二', updated_at: 3_000 };
    await enqueueTask(v1, taskRecord('a'));
    const answer = deferred<Answer>();
    handler = (path, body) => (path === '/sync/push' ? answer.promise : echo(path, body));
    const cycle = sync();
    await until(() => pushes().length === 1);
    await enqueueTask(v2, v1);
    answer.resolve({ status: 200, body: { data: { tasks: [v1] } } });
    await cycle;

    // The service stored v1, so the later edit now goes up as an edit of v1.
    const [row] = await repo.pendingRows();
    expect(row?.record).toEqual(v2);
    expect(row?.base).toEqual(v1);
    expect(await db.tasks.get('a')).toEqual(v2);
    expect(storeTask('a')).toEqual(v2);

    handler = echo;
    await sync();
    expect(sentTasks(1)).toEqual([v2]);
    expect(pushes()[1]!.body.bases).toMatchObject({ tasks: { a: v1.updated_at } });
    expect(await repo.pendingRows()).toEqual([]);
  });

  it('takes its own upload whose answer was lost as the base of a later edit, not as a conflict', async () => {
    const v0 = taskRecord('a', { content: '原' });
    const v1 = { ...v0, content: '一', updated_at: 2_000 };
    const v2 = { ...v1, content: '二', updated_at: 3_000 };
    await enqueueTask(v1, v0);
    // The service stores v1, but its answer never arrives.
    let stored: Task = v0;
    handler = (path, body) => {
      if (path !== '/sync/push') return echo(path, body);
      const [sent] = body.tasks as Task[];
      const base = (body.bases as Record<string, Record<string, number>>).tasks!.a;
      // The service's rule: keep a newer stored version the upload was not edited from.
      if (sent!.updated_at > stored.updated_at && (base ?? 0) >= stored.updated_at) stored = sent!;
      return { status: 200, body: { data: { tasks: [stored], rejected: [] } } };
    };
    const lost = handler;
    handler = (path, body) => {
      lost(path, body);
      throw new TransportFailure('connection reset');
    };
    await expect(sync()).rejects.toThrow();
    expect(stored).toEqual(v1);

    await enqueueTask(v2, v1);
    handler = lost;
    await sync();
    expect(useConflictStore.getState().list).toEqual([]);
    await sync();
    expect(stored).toMatchObject({ content: '二' });
    expect(await repo.pendingRows()).toEqual([]);
  });

  it('sends 1,201 rows in requests of 500, 500 and 201; a failed batch keeps its rows', async () => {
    const tasks = Array.from({ length: 1_201 }, (_, i) =>
      taskRecord(`t${String(i).padStart(4, '0')}`),
    );
    // Three cycles over 1,201 rows in fake-indexeddb take seconds on a busy machine.
    await repo.putAndQueue(
      'task',
      tasks.map((record) => ({ record })),
    );
    handler = (path, body) =>
      path === '/sync/push' && pushes().length === 2
        ? { status: 500, body: 'down' }
        : echo(path, body);
    await expect(sync()).rejects.toThrow();
    expect(pushes().map((_, i) => sentTasks(i).length)).toEqual([500, 500]);
    expect(pulls()).toHaveLength(0);
    const left = await repo.pendingRows();
    expect(left).toHaveLength(701);
    expect(left[0]!.key).toBe('task:t0500');

    calls = [];
    handler = echo;
    await sync();
    expect(pushes().map((_, i) => sentTasks(i).length)).toEqual([500, 201]);
    expect(await repo.pendingRows()).toEqual([]);

    await repo.putAndQueue(
      'task',
      tasks.map((record) => ({ record: { ...record, updated_at: 9_000 } })),
    );
    calls = [];
    await sync();
    expect(pushes().map((_, i) => sentTasks(i).length)).toEqual([500, 500, 201]);
  }, 30_000);

  it.each([
    {
      name: 'changes to different fields are both kept and queued again',
      theirs: { content: '别处改的', updated_at: 4_000 },
      conflicts: [],
      want: { content: '别处改的', priority: 'high' },
      requeued: true,
    },
    {
      name: 'both sides changing content keep the service version and report one conflict',
      theirs: { content: '别处改的', priority: 'high', updated_at: 4_000 },
      ours: { content: '这里改的', priority: 'high' },
      conflicts: [{ field: 'content', ours: '这里改的', theirs: '别处改的' }],
      want: { content: '别处改的', priority: 'high' },
      requeued: false,
    },
    {
      name: 'the service version replaces the shown edit even when it is older than it',
      theirs: { content: '别处改的', priority: 'high', updated_at: 2_500 },
      ours: { content: '这里改的', priority: 'high' },
      conflicts: [{ field: 'content', ours: '这里改的', theirs: '别处改的' }],
      want: { content: '别处改的', priority: 'high', updated_at: 2_500 },
      requeued: false,
    },
  ] as const)('$name', async ({ theirs, ours, conflicts, want, requeued }) => {
    const base = taskRecord('a', { content: '原' });
    const mine = { ...base, ...(ours ?? { priority: 'high' as const }), updated_at: 3_000 };
    await enqueueTask(mine, base);
    handler = (path, body) =>
      path === '/sync/push'
        ? { status: 200, body: { data: { tasks: [{ ...base, ...theirs }] } } }
        : echo(path, body);
    await sync();
    expect(await db.tasks.get('a')).toMatchObject(want);
    expect(storeTask('a')).toMatchObject(want);
    const rows = await repo.pendingRows();
    expect(rows).toHaveLength(requeued ? 1 : 0);
    // The merge goes up again as an edit of the service's version it merged.
    if (requeued) expect(rows[0]).toMatchObject({ record: want, base: { ...base, ...theirs } });
    const list = useConflictStore.getState().list;
    expect(list.flatMap((e) => e.fields)).toEqual(conflicts);
    if (conflicts.length) expect(list[0]).toMatchObject({ id: 'task:a', summary: '别处改的' });
  });

  it('reports a deleted note that another device edited, and unites habit check-ins', async () => {
    const note: Note = {
      id: 'n',
      user_id: 'u1',
      title: '笔记',
      content: '',
      pinned: false,
      created_at: 1_000,
      updated_at: 1_000,
      deleted_at: null,
      sub_account_id: null,
    };
    const habit: Habit = {
      ...note,
      id: 'h',
      name: '跑步',
      color: '#0d9488',
      icon: '',
      schedule: 'daily',
      weekly_target: 7,
      records: {},
      archived: false,
    };
    await enqueueNote({ ...note, deleted_at: 2_000, updated_at: 2_000 }, note);
    await enqueueHabit({ ...habit, records: { '2024-03-01': 1 }, updated_at: 2_000 }, habit);
    handler = (path, body) =>
      path === '/sync/push'
        ? {
            status: 200,
            body: {
              data: {
                notes: [{ ...note, content: '改了', updated_at: 3_000 }],
                habits: [{ ...habit, records: { '2024-03-02': 1 }, updated_at: 3_000 }],
              },
            },
          }
        : echo(path, body);
    await sync();
    expect(useConflictStore.getState().list).toMatchObject([
      {
        id: 'note:n',
        fields: [{ field: '(删除)', ours: '我已删除', theirs: '另一设备修改了内容' }],
      },
    ]);
    expect(await db.notes.get('n')).toMatchObject({ content: '改了', deleted_at: null });
    const [row] = await repo.pendingRows();
    expect(row).toMatchObject({ key: 'habit:h' });
    expect(row!.record).toMatchObject({ records: { '2024-03-01': 1, '2024-03-02': 1 } });
  });

  it('keeps the rows of refused records and lists them', async () => {
    await enqueueTask(taskRecord('ok'));
    await enqueueTask(taskRecord('bad', { sub_account_id: 'w' }));
    const refusal = {
      entity: 'task',
      id: 'bad',
      error_code: 'workspace_forbidden',
      message: '无权写入该工作空间',
    };
    handler = (path, body) =>
      path === '/sync/push'
        ? { status: 200, body: { data: { tasks: [taskRecord('ok')], rejected: [refusal] } } }
        : echo(path, body);
    await sync();
    expect((await repo.pendingRows()).map((r) => r.key)).toEqual(['task:bad']);
    expect(useSyncStore.getState().rejected).toEqual([refusal]);
  });
});

describe('pull', () => {
  it('leaves records with pending rows alone and stores the rest with lastSyncAt', async () => {
    const mine = taskRecord('a', { content: '本地', updated_at: 2_000 });
    await enqueueTask(mine);
    const theirs = { ...mine, content: '服务器', updated_at: 9_000 };
    const other = taskRecord('b', { content: '新的' });
    // The row is still queued at the pull because the task changes again during the upload.
    const changed = { ...mine, updated_at: 2_500 };
    handler = async (path) => {
      if (path === '/sync/push') {
        await enqueueTask(changed, mine);
        return { status: 200, body: { data: { tasks: [mine] } } };
      }
      return { status: 200, body: { data: { tasks: [theirs, other], server_time: 777 } } };
    };
    await sync();
    expect(await db.tasks.get('a')).toEqual(changed);
    expect(storeTask('a')).toEqual(changed);
    expect(await db.tasks.get('b')).toEqual(other);
    expect(storeTask('b')).toEqual(other);
    expect(useSyncStore.getState().lastSyncAt).toBe(777);
    expect(await repo.getMeta('lastSyncAt')).toBe('777');
    await sync();
    expect(pulls().at(-1)!.body).toEqual({ since: 777 });
  });

  it('keeps an edit made while the pull is under way', async () => {
    const old = taskRecord('a', { content: '旧' });
    await repo.putTask(old);
    const mine = { ...old, content: '刚改的', updated_at: 3_000 };
    handler = async (path, body) => {
      if (path !== '/sync/pull') return echo(path, body);
      await enqueueTask(mine, old);
      const theirs = { ...old, content: '服务器', updated_at: 2_000 };
      return { status: 200, body: { data: { tasks: [theirs], server_time: 5 } } };
    };
    await sync();
    expect(await db.tasks.get('a')).toEqual(mine);
    expect(storeTask('a')).toEqual(mine);
    expect((await repo.pendingRows())[0]!.record).toEqual(mine);
  });

  it('writes nothing that arrives after the user signed out and another account hydrated', async () => {
    await hydrate('A');
    const answer = deferred<Answer>();
    handler = (path, body) => (path === '/sync/pull' ? answer.promise : echo(path, body));
    const cycle = sync();
    await until(() => pulls().length === 1);
    resetSession();
    await hydrate('B');
    answer.resolve({
      status: 200,
      body: { data: { tasks: [taskRecord('of-A')], server_time: 99 } },
    });
    await expect(cycle).resolves.toBeUndefined();
    expect(await db.tasks.count()).toBe(0);
    expect(storeTask('of-A')).toBeUndefined();
    expect(await repo.getMeta('lastSyncAt')).toBeNull();
    expect(useSyncStore.getState().lastSyncAt).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls).toHaveLength(1); // not retried
  });

  it('removes pulled tombstones from the store and keeps lastSyncAt after a failed pull', async () => {
    const t = taskRecord('a');
    handler = () => ({ status: 200, body: { data: { tasks: [t], server_time: 10 } } });
    await sync();
    expect(storeTask('a')).toEqual(t);
    handler = () => ({
      status: 200,
      body: { data: { tasks: [{ ...t, deleted_at: 5_000, updated_at: 5_000 }], server_time: 20 } },
    });
    await sync();
    expect(storeTask('a')).toBeUndefined();
    handler = () => ({ status: 200, body: { data: { tasks: [] } } }); // no server_time
    await expect(sync()).rejects.toThrow();
    expect(useSyncStore.getState().lastSyncAt).toBe(20);
  });
});

describe('triggers and back-off', () => {
  /** The retry armed by the last failure sends its request after exactly `ms`. */
  async function expectRetryAfter(ms: number): Promise<void> {
    const before = calls.length;
    await vi.advanceTimersByTimeAsync(ms - 1);
    for (let i = 0; i < 50; i++) await new Promise((r) => setImmediate(r));
    expect(calls).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(1);
    await cycleDone(before + 1);
  }

  it('retries after 10, 20 and 40 seconds, and after 10 again once a cycle succeeded', async () => {
    handler = () => ({ status: 503, body: '' });
    await expect(sync()).rejects.toThrow();
    await expectRetryAfter(10_000);
    await expectRetryAfter(20_000);
    await expectRetryAfter(40_000);
    handler = echo;
    await expectRetryAfter(60_000);
    handler = () => ({ status: 503, body: '' });
    await expect(sync()).rejects.toThrow();
    await expectRetryAfter(10_000);
  });

  it('shows a refusal in the banner state without retrying, until the session is reset', async () => {
    handler = () => ({ status: 403, body: { message: '账户未验证' } });
    await expect(sync()).resolves.toBeUndefined();
    expect(useSyncStore.getState()).toMatchObject({ syncReason: SYNC_REFUSED, syncing: false });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls).toHaveLength(1);
    handler = echo;
    await sync();
    expect(useSyncStore.getState().syncReason).toBe(SYNC_REFUSED);
    resetSession();
    expect(useSyncStore.getState().syncReason).toBe('');
  });

  it('drops a trigger while a cycle runs', async () => {
    const answer = deferred<Answer>();
    handler = () => answer.promise;
    const first = sync();
    await until(() => calls.length === 1);
    await sync();
    expect(calls).toHaveLength(1);
    answer.resolve(echo('/sync/pull', {}));
    await first;
  });

  it('follows the platform: offline only marks it, online resets the back-off and syncs', async () => {
    const target = new EventTarget();
    ensureSnapshotSubscription(target);
    handler = () => ({ status: 503, body: '' });
    await expect(sync()).rejects.toThrow();
    await expectRetryAfter(10_000);
    target.dispatchEvent(new Event('offline'));
    expect(useSyncStore.getState().online).toBe(false);
    await expectRetryAfter(20_000); // a retry armed for 40 s is pending now
    handler = echo;
    const before = calls.length;
    target.dispatchEvent(new Event('online'));
    expect(useSyncStore.getState().online).toBe(true);
    await cycleDone(before + 1);
    handler = () => ({ status: 503, body: '' });
    await expect(sync()).rejects.toThrow();
    await expectRetryAfter(10_000);
  });
});

describe('the live channel of a session', () => {
  /** Sockets the test answers as the service would. */
  function socketMaker() {
    const made: LiveSocket[] = [];
    const Socket = function () {
      const s: LiveSocket = {
        onopen: null,
        onmessage: null,
        onclose: null,
        onerror: null,
        send: () => undefined,
        close: () => s.onclose?.({ code: 1000 } as CloseEvent),
      };
      made.push(s);
      return s;
    } as unknown as LiveSocketConstructor;
    const say = (s: LiveSocket, type: string) =>
      s.onmessage?.({ data: `{"type":"${type}"}` } as MessageEvent);
    return { made, Socket, say };
  }

  it('opens once the stores are hydrated, runs cycles on its notices and closes', async () => {
    const { made, Socket, say } = socketMaker();
    let token = 'token';
    const stop = startLiveSync({
      userId: 'A',
      accessToken: () => token,
      renew: () => Promise.resolve(null),
      WebSocket: Socket,
    });
    markHydrated('B');
    expect(made).toHaveLength(0);
    await hydrateLocal('A');
    expect(made).toHaveLength(1);
    made[0]!.onopen?.(new Event('open'));
    say(made[0]!, 'ready');
    expect(useSyncStore.getState().live).toBe(true);
    await cycleDone(1);
    say(made[0]!, 'changed');
    await cycleDone(2);
    expect(pulls()).toHaveLength(2);

    token = '';
    stop();
    expect(useSyncStore.getState().live).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(made).toHaveLength(1);
    // Signed out: the next sign-in of the same account waits for its hydrate again.
    token = 'token';
    const again = startLiveSync({
      userId: 'A',
      accessToken: () => token,
      renew: () => Promise.resolve(null),
      WebSocket: Socket,
    });
    expect(made).toHaveLength(1);
    await hydrateLocal('A');
    expect(made).toHaveLength(2);
    again();
  });

  it('opens at once for an account already hydrated, and not after a sign-out reset', async () => {
    const { made, Socket } = socketMaker();
    const options = {
      userId: 'A',
      accessToken: () => 'token',
      renew: () => Promise.resolve(null),
      WebSocket: Socket,
    };
    await hydrateLocal('A');
    startLiveSync(options)();
    expect(made).toHaveLength(1);
    resetSession();
    const stop = startLiveSync(options);
    expect(made).toHaveLength(1);
    stop();
  });
});

describe('hydrate', () => {
  it('fills the stores and lastSyncAt, and clears everything when another account signs in', async () => {
    await hydrate('A');
    await enqueueTask(taskRecord('a'));
    await repo.setMeta('lastSyncAt', '123');
    useConflictStore.getState().push({
      id: 'task:a',
      entity: 'task',
      recordId: 'a',
      summary: 'a',
      ours: {},
      theirs: {},
      merged: {},
      base: null,
      fields: [],
    });
    useTaskStore.getState().reset();
    await hydrate('A');
    expect(storeTask('a')).toEqual(taskRecord('a'));
    expect(useSyncStore.getState().lastSyncAt).toBe(123);
    expect(await repo.pendingRows()).toHaveLength(1);

    await hydrate('B');
    expect(storeTask('a')).toBeUndefined();
    expect(useSyncStore.getState().lastSyncAt).toBe(0);
    expect(useConflictStore.getState().list).toEqual([]);
    expect(await repo.pendingRows()).toEqual([]);
    expect(await db.tasks.count()).toBe(0);
    expect(await repo.getMeta('auth_user_id')).toBe('B');
  });

  it('migrates legacy data once, queues it, and drops what does not parse', async () => {
    const legacyTask = taskRecord('old');
    settings.set(
      'calendar.snapshot.u1',
      JSON.stringify({
        tasksByDate: { '2025-03-10': [legacyTask] },
        pendingTasks: [legacyTask],
        lastSyncAt: 42,
      }),
    );
    settings.set(
      'calendar.prototype.notes',
      JSON.stringify([{ id: 'n1', title: '旧笔记', content: '内容', pinned: 1, updatedAt: 7 }]),
    );
    settings.set('calendar.prototype.classes', '{not json');
    settings.set(
      'calendar.pomodoro.counts',
      JSON.stringify({ '2024-05-01': 250, '2024-05-02': 0, '2024-02-30': 3, x: 1 }),
    );
    settings.set('calendar.pomodoro.config', JSON.stringify({ focusMin: 45 }));
    await hydrate('u1');

    expect([...settings.keys()]).toEqual(['calendar.pomodoro.config']);
    expect(storeTask('old')).toEqual(legacyTask);
    expect(useSyncStore.getState().lastSyncAt).toBe(42);
    expect(await db.notes.get('n1')).toEqual({
      id: 'n1',
      user_id: 'u1',
      title: '旧笔记',
      content: '内容',
      pinned: true,
      created_at: 7,
      updated_at: 7,
      deleted_at: null,
      sub_account_id: null,
    });
    const days = await db.focusSessions.toArray();
    expect(days).toHaveLength(1);
    const noon = new Date(2024, 4, 1, 12).getTime();
    expect(days[0]).toMatchObject({ date: '2024-05-01', user_id: 'u1' });
    expect(days[0]!.sessions).toHaveLength(200);
    expect(days[0]!.sessions[199]).toEqual({ s: noon + 199 * 60_000, m: 45, t: null });
    expect((await repo.pendingRows()).map((r) => r.key)).toEqual([
      `focus:${days[0]!.id}`,
      'note:n1',
      'task:old',
    ]);
    for (const key of [
      'migrated_from_snapshot',
      'migrated_notes',
      'migrated_classes',
      'migrated_focus',
    ]) {
      expect(await repo.getMeta(key)).toBe('1');
    }

    // Done once: data appearing under a legacy key later is left alone.
    settings.set('calendar.prototype.notes', JSON.stringify([{ id: 'n2' }]));
    await hydrate('u1');
    expect(await db.notes.get('n2')).toBeUndefined();
  });
});

describe('store merge of list stores', () => {
  const rec = (id: string, updated_at: number, extra: object = {}) => ({
    id,
    updated_at,
    deleted_at: null as number | null,
    date: '2024-01-01',
    ...extra,
  });

  it.each([
    {
      name: 'a newer version replaces and moves to the end',
      held: [rec('a', 1), rec('b', 1)],
      incoming: [rec('a', 2)],
      want: ['b', 'a'],
    },
    {
      name: 'an older version is ignored',
      held: [rec('a', 5)],
      incoming: [rec('a', 2)],
      want: ['a'],
    },
    {
      name: 'a tombstone removes',
      held: [rec('a', 1)],
      incoming: [rec('a', 2, { deleted_at: 2 })],
      want: [],
    },
    {
      name: 'a new record is appended',
      held: [rec('a', 1)],
      incoming: [rec('c', 1)],
      want: ['a', 'c'],
    },
  ])('$name', ({ held, incoming, want }) => {
    expect(mergeRecordList(held, incoming).map((r) => r.id)).toEqual(want);
  });

  it('moves a record kept per date to its new date and keeps lists untouched when nothing changes', () => {
    const byDate = { '2024-01-01': [rec('a', 1), rec('b', 1)] };
    const out = mergeRecordsByDate(byDate, [rec('a', 2, { date: '2024-01-02' })]);
    expect(out).toEqual({
      '2024-01-01': [rec('b', 1)],
      '2024-01-02': [rec('a', 2, { date: '2024-01-02' })],
    });
    expect(mergeRecordsByDate(byDate, [])).toBe(byDate);
    expect(mergeRecordList(byDate['2024-01-01'], [rec('a', 0)])).toBe(byDate['2024-01-01']);
  });
});
