// Several devices of one account against a real tessaly-server: random edits, deletions and
// restores, with requests that fail before they are sent, answers lost after the service acted,
// and service restarts. Afterwards every device and the service must hold the same live records,
// and every edit a device saw acknowledged must still be there, or have been replaced by a later
// edit made on top of it, or have been reported as a conflict.
//
// Each device is a fresh copy of the interface's modules (sync engine, stores, core) over its own
// IndexedDB, speaking HTTP through the real service client. The run is driven by a seeded random
// source: TESSALY_CONVERGENCE_SEED repeats a run, and a failure names its seed.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { registerAccount, signInDevice, type ApiCall } from '../../e2e/support/accounts';
import type { Task } from '../store';
import { taskRecord } from '../tasks/testTasks';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const SERVER = process.env.TESSALY_SERVER ?? join(repoRoot, 'build/service/tessaly-server');
const SEED = Number(process.env.TESSALY_CONVERGENCE_SEED ?? Date.now() % 1_000_000);
const DEVICES = 3;
const RECORDS = 6;
const STEPS = 160;

/** mulberry32: a small seeded generator, so a failing run can be repeated. */
function randomSource(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = randomSource(SEED);
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;

// ---- the service process ----

let port = 0;
let dataDir = '';
let server: ChildProcess | null = null;

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address() as { port: number };
      probe.close(() => done(free));
    });
  });
}

async function startServer(): Promise<void> {
  const child = spawn(
    SERVER,
    ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--rate-limit-scale', '100'],
    { stdio: ['ignore', 'ignore', 'ignore'] },
  );
  server = child;
  for (let i = 0; i < 200; i++) {
    if (child.exitCode !== null) throw new Error(`${SERVER} exited with ${child.exitCode}`);
    try {
      if ((await fetch(`http://127.0.0.1:${port}/api/v1/settings/public`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${SERVER} did not start`);
}

async function stopServer(): Promise<void> {
  const child = server;
  server = null;
  if (!child || child.exitCode !== null) return;
  await new Promise<void>((done) => {
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
}

/** API calls as a signed-out client, or with `token` as a signed-in device. */
function apiAs(token?: string): ApiCall {
  return async <T>(method: 'GET' | 'POST', path: string, body?: object) => {
    const headers: Record<string, string> = body ? { 'content-type': 'application/json' } : {};
    if (token) headers.authorization = `Bearer ${token}`;
    const response = await fetch(`http://127.0.0.1:${port}/api/v1${path}`, {
      method,
      headers,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = (await response.json()) as { data: T; message?: string };
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${json.message}`);
    return json.data;
  };
}
const api = apiAs();

// ---- what the run observed ----

const FIELDS = ['content', 'tags', 'deleted_at'] as const;
type Field = (typeof FIELDS)[number];
const valueOf = (t: Task, field: Field) => JSON.stringify(t[field] ?? null);
const slot = (id: string, field: Field) => `${id} ${field}`;

/** Field values some upload carried that the service stored and the device was told so. */
const acknowledged = new Map<string, Set<string>>();
/** Field values a device had when it changed the field: later edits legitimately replace them. */
const replaced = new Map<string, Set<string>>();
/** Field values a conflict shown to a user named, on either side. */
const conflicted = new Set<string>();

function note(into: Map<string, Set<string>>, key: string, value: string) {
  let set = into.get(key);
  if (!set) into.set(key, (set = new Set()));
  set.add(value);
}

/** One JSON text per record whatever the order of its members. */
function canonical(value: unknown): string {
  return JSON.stringify(value, (_, v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => a.localeCompare(b)))
      : v,
  );
}

// ---- devices ----

interface Device {
  name: string;
  fail: { before: number; after: number };
  engine: typeof import('./syncEngine');
  repo: import('../store').LocalRepository;
  now(): number;
}

async function newDevice(name: string, session: { accessToken: string; userId: string }) {
  // A fresh module graph per device: its own engine, stores and core instance.
  vi.resetModules();
  const { initCoreForTests } = await import('../core/testCases');
  await initCoreForTests();
  const store = await import('../store');
  const engine = await import('./syncEngine');
  const { ServiceClient, TransportFailure, fetchTransport } = await import('./serviceClient');
  const { conflictSink, useConflictStore } = await import('./conflictStore');
  const { taskKindStore } = await import('../tasks/taskStore');
  engine.registerKindStore('task', taskKindStore);

  const repo = new store.LocalRepository(
    new store.LocalDatabase({ indexedDB: new IDBFactory(), IDBKeyRange }),
  );
  const skew = Math.round((random() - 0.5) * 3_000);
  let last = 0;
  const device: Device = {
    name,
    fail: { before: 0, after: 0 },
    engine,
    repo,
    // A device clock that runs off the service's by up to 1.5 s either way.
    now: () => (last = Math.max(Date.now() + skew, last + 1)),
  };
  const base = () => `http://127.0.0.1:${port}/api/v1`;
  const transport = fetchTransport();
  const client = new ServiceClient({
    baseUrl: base,
    tokens: { accessToken: () => session.accessToken, refresh: () => Promise.resolve(null) },
    transport: async (request) => {
      if (random() < device.fail.before) throw new TransportFailure('injected: never sent');
      const response = await transport(request);
      if (random() < device.fail.after) throw new TransportFailure('injected: answer lost');
      if (request.url.endsWith('/sync/push') && response.status === 200) {
        noteAcknowledged(JSON.parse(request.body!), JSON.parse(response.text).data);
      }
      return response;
    },
  });
  Object.assign(engine.syncContext, {
    repository: () => repo,
    service: () => client,
    now: device.now,
    settings: () => undefined,
    conflicts: () => conflictSink,
  });
  useConflictStore.subscribe((state) => {
    for (const entry of state.list) {
      for (const side of [entry.ours, entry.theirs] as Task[]) {
        for (const field of FIELDS)
          conflicted.add(`${slot(entry.recordId, field)} ${valueOf(side, field)}`);
      }
    }
  });
  await engine.hydrate(session.userId);
  return device;
}

function noteAcknowledged(sent: { tasks: Task[] }, answer: { tasks: Task[] }) {
  const stored = new Map(answer.tasks.map((t) => [t.id, canonical(t)]));
  for (const task of sent.tasks) {
    if (stored.get(task.id) !== canonical(task)) continue;
    for (const field of FIELDS) note(acknowledged, slot(task.id, field), valueOf(task, field));
  }
}

async function localTasks(device: Device): Promise<Map<string, Task>> {
  const all = await device.repo.allRecords('task');
  return new Map(all.map((t) => [t.id, t]));
}

/** Runs one cycle; injected failures make it reject, which the run expects. */
async function syncOnce(device: Device): Promise<void> {
  await device.engine.sync().catch(() => undefined);
  // The run decides when cycles happen: timers armed by edits or failures are dropped.
  device.engine.stopSyncTimers();
}

let edits = 0;

/** A device changing `current` into `next` has seen, and replaces, each value it changes. */
function noteReplaced(current: Task, next: Task) {
  for (const field of FIELDS) {
    if (valueOf(next, field) !== valueOf(current, field)) {
      note(replaced, slot(current.id, field), valueOf(current, field));
    }
  }
}

async function change(device: Device, id: string, make: (t: Task) => Task | null) {
  const current = await device.repo.getRecord('task', id);
  if (!current) return;
  const next = make(current);
  if (!next) return;
  noteReplaced(current, next);
  await device.engine.enqueueTask({ ...next, updated_at: device.now() }, current);
  device.engine.stopSyncTimers();
}

async function randomStep(device: Device, ids: readonly string[]): Promise<void> {
  const id = pick(ids);
  const token = `${device.name}-${++edits}`;
  const roll = random();
  if (roll < 0.3) {
    await change(device, id, (t) => (t.deleted_at ? null : { ...t, content: token }));
  } else if (roll < 0.5) {
    await change(device, id, (t) => (t.deleted_at ? null : { ...t, tags: [token] }));
  } else if (roll < 0.58) {
    await change(device, id, (t) => (t.deleted_at ? null : { ...t, deleted_at: device.now() }));
  } else if (roll < 0.66) {
    // A restore of the newest kept local version, deleted or not.
    const [snapshot] = await device.repo.listSnapshots({ entity: 'task', recordId: id });
    const current = await device.repo.getRecord('task', id);
    if (!snapshot || !current) return;
    const old = snapshot.snapshot as Task;
    noteReplaced(current, { ...old, deleted_at: null });
    await device.engine.restoreFromSnapshot('task', old);
    device.engine.stopSyncTimers();
  } else {
    await syncOnce(device);
  }
}

// ---- the run ----

beforeAll(async () => {
  port = await freePort();
  dataDir = mkdtempSync(join(tmpdir(), 'tessaly-convergence-'));
  await startServer();
});

afterAll(async () => {
  await stopServer();
  rmSync(dataDir, { recursive: true, force: true });
});

it('devices that edit, delete and restore through failures and restarts converge', async () => {
  const first = await registerAccount(api, crypto.randomUUID(), dataDir);
  const sessions = [first];
  for (let i = 1; i < DEVICES; i++) {
    sessions.push(await signInDevice(api, first.email, crypto.randomUUID(), dataDir));
  }
  const devices: Device[] = [];
  for (const [i, session] of sessions.entries()) devices.push(await newDevice(`d${i}`, session));

  const ids = Array.from({ length: RECORDS }, (_, i) => `00000000-0000-4000-8000-00000000000${i}`);
  for (const id of ids) {
    await devices[0]!.engine.enqueueTask(
      taskRecord(id, { user_id: first.userId, content: `起始 ${id.slice(-1)}`, updated_at: 1 }),
    );
  }
  for (const device of devices) await syncOnce(device);

  for (const device of devices) device.fail = { before: 0.12, after: 0.12 };
  let restarts = 0;
  for (let step = 0; step < STEPS; step++) {
    if (random() < 0.03) {
      // The service goes away for a few steps; what the devices do meanwhile must survive it.
      await stopServer();
      restarts++;
      for (let k = 0; k < 3; k++) await randomStep(pick(devices), ids);
      await startServer();
    }
    await randomStep(pick(devices), ids);
  }

  // The network heals: every device synchronises until a whole round leaves nothing queued,
  // then twice more.
  for (const device of devices) device.fail = { before: 0, after: 0 };
  let rounds = 0;
  for (; rounds < 2 * DEVICES; rounds++) {
    for (const device of devices) await syncOnce(device);
    const queued = await Promise.all(devices.map((d) => d.repo.pendingRows()));
    if (queued.every((rows) => rows.length === 0)) break;
  }
  for (let extra = 0; extra < 2; extra++) {
    for (const device of devices) await syncOnce(device);
  }

  const context = `seed ${SEED}, ${restarts} restarts, ${rounds + 1} rounds to drain the queues`;
  expect(rounds, context).toBeLessThan(2 * DEVICES);
  const stored = await apiAs(first.accessToken)<{ tasks: Task[] }>('POST', '/sync/pull', {
    since: 0,
  });
  const service = new Map(stored.tasks.map((t) => [t.id, t]));
  const live = [...service.values()].filter((t) => !t.deleted_at);
  for (const device of devices) {
    const mine = await localTasks(device);
    expect(
      [...mine.values()].map(canonical).sort(),
      `${device.name} holds the service's live records (${context})`,
    ).toEqual(live.map(canonical).sort());
  }

  const lost: string[] = [];
  for (const [key, values] of acknowledged) {
    const [id, field] = key.split(' ') as [string, Field];
    const final = service.get(id);
    for (const value of values) {
      if (final && valueOf(final, field) === value) continue;
      if (replaced.get(key)?.has(value) || conflicted.has(`${key} ${value}`)) continue;
      lost.push(`${key} = ${value}`);
    }
  }
  expect(lost, `acknowledged edits that vanished (${context})`).toEqual([]);
  const count = [...acknowledged.values()].reduce((n, values) => n + values.size, 0);
  expect(count, 'the run acknowledged edits at all').toBeGreaterThan(3 * RECORDS);
}, 120_000);
