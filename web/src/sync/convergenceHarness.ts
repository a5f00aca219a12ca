// What the randomised convergence runs share: simulated devices (each a fresh copy of the
// interface's modules over its own IndexedDB, speaking HTTP through the real service client),
// the random edits they make, the record of what the service acknowledged, and the final checks:
// every device holds the service's live records, and every edit a device saw acknowledged is
// still there, or was replaced by a later edit made on top of it, or was reported as a conflict.
//
// A run is driven by one seeded random source, so TESSALY_CONVERGENCE_SEED repeats its decisions.
import type { ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { expect, vi } from 'vitest';
import type { ApiCall } from '../../e2e/support/accounts';
import type { Task } from '../store';
import { taskRecord } from '../tasks/testTasks';

/** mulberry32: a small seeded generator, so a failing run can be repeated. */
export function randomSource(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function seedFromEnvironment(): number {
  return Number(process.env.TESSALY_CONVERGENCE_SEED ?? Date.now() % 1_000_000);
}

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address() as { port: number };
      probe.close(() => done(free));
    });
  });
}

/** Resolves once `origin` answers the public settings; rejects when `child` exits first. */
export async function waitUntilAnswers(
  origin: string,
  what: string,
  child?: ChildProcess,
  attempts = 400,
): Promise<void> {
  for (let i = 0; i < attempts; i++) {
    if (child && child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    try {
      if ((await fetch(`${origin}/api/v1/settings/public`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${what} did not start`);
}

/** API calls at `origin` as a signed-out client, or with `token` as a signed-in device. */
export function apiAt(origin: string | (() => string), token?: string): ApiCall {
  return async <T>(method: 'GET' | 'POST', path: string, body?: object) => {
    const headers: Record<string, string> = body ? { 'content-type': 'application/json' } : {};
    if (token) headers.authorization = `Bearer ${token}`;
    const base = typeof origin === 'string' ? origin : origin();
    const response = await fetch(`${base}/api/v1${path}`, {
      method,
      headers,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = (await response.json()) as { data: T; message?: string };
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${json.message}`);
    return json.data;
  };
}

// ---- what a run observed ----

const FIELDS = ['content', 'tags', 'deleted_at'] as const;
type Field = (typeof FIELDS)[number];
const valueOf = (t: Task, field: Field) => JSON.stringify(t[field] ?? null);
const slot = (id: string, field: Field) => `${id} ${field}`;

function note(into: Map<string, Set<string>>, key: string, value: string) {
  let set = into.get(key);
  if (!set) into.set(key, (set = new Set()));
  set.add(value);
}

/** One JSON text per record whatever the order of its members. */
export function canonical(value: unknown): string {
  return JSON.stringify(value, (_, v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => a.localeCompare(b)))
      : v,
  );
}

export interface Device {
  name: string;
  fail: { before: number; after: number };
  engine: typeof import('./syncEngine');
  repo: import('../store').LocalRepository;
  now(): number;
}

export interface Session {
  accessToken: string;
  userId: string;
}

/** A push the service answered with 200, as the device's transport saw it. */
export interface Acknowledgement {
  device: string;
  url: string;
  /** Each task the service stored exactly as sent. */
  stored: Task[];
  /** performance.now() when the answer arrived, so after the push committed. */
  at: number;
}

export interface DeviceOptions {
  /** Where the device's requests go, asked at every request (a device may move). */
  origin: () => string;
  /** Draws the injected failures; the run's own source when not given. */
  faults?: () => number;
  onAcknowledged?: (ack: Acknowledgement) => void;
}

export class ConvergenceRun {
  readonly random: () => number;
  /** Field values some upload carried that the service stored and the device was told so. */
  private readonly acknowledged = new Map<string, Set<string>>();
  /** Field values a device had when it changed the field: later edits legitimately replace them. */
  private readonly replaced = new Map<string, Set<string>>();
  /** Field values a conflict shown to a user named, on either side. */
  private readonly conflicted = new Set<string>();
  private edits = 0;

  constructor(readonly seed: number) {
    this.random = randomSource(seed);
  }

  pick<T>(list: readonly T[]): T {
    return list[Math.floor(this.random() * list.length)]!;
  }

  async newDevice(name: string, session: Session, options: DeviceOptions): Promise<Device> {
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
    const skew = Math.round((this.random() - 0.5) * 3_000);
    const faults = options.faults ?? this.random;
    let last = 0;
    const device: Device = {
      name,
      fail: { before: 0, after: 0 },
      engine,
      repo,
      // A device clock that runs off the service's by up to 1.5 s either way.
      now: () => (last = Math.max(Date.now() + skew, last + 1)),
    };
    const transport = fetchTransport();
    const client = new ServiceClient({
      baseUrl: () => `${options.origin()}/api/v1`,
      tokens: { accessToken: () => session.accessToken, refresh: () => Promise.resolve(null) },
      transport: async (request) => {
        if (faults() < device.fail.before) throw new TransportFailure('injected: never sent');
        const response = await transport(request);
        if (faults() < device.fail.after) throw new TransportFailure('injected: answer lost');
        if (request.url.endsWith('/sync/push') && response.status === 200) {
          const stored = this.noteAcknowledged(
            JSON.parse(request.body!),
            JSON.parse(response.text).data,
          );
          options.onAcknowledged?.({
            device: name,
            url: request.url,
            stored,
            at: performance.now(),
          });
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
            this.conflicted.add(`${slot(entry.recordId, field)} ${valueOf(side, field)}`);
        }
      }
    });
    await engine.hydrate(session.userId);
    return device;
  }

  private noteAcknowledged(sent: { tasks: Task[] }, answer: { tasks: Task[] }): Task[] {
    const stored = new Map(answer.tasks.map((t) => [t.id, canonical(t)]));
    const kept: Task[] = [];
    for (const task of sent.tasks) {
      if (stored.get(task.id) !== canonical(task)) continue;
      kept.push(task);
      for (const field of FIELDS)
        note(this.acknowledged, slot(task.id, field), valueOf(task, field));
    }
    return kept;
  }

  /** The records a run edits, `count` of them, made by `device` and not yet pushed. */
  async seedRecords(device: Device, userId: string, count: number): Promise<string[]> {
    const ids = Array.from({ length: count }, (_, i) => `00000000-0000-4000-8000-00000000000${i}`);
    for (const id of ids) {
      await device.engine.enqueueTask(
        taskRecord(id, { user_id: userId, content: `起始 ${id.slice(-1)}`, updated_at: 1 }),
      );
    }
    return ids;
  }

  /** Runs one cycle; injected failures make it reject, which the run expects. */
  async syncOnce(device: Device): Promise<void> {
    await device.engine.sync().catch(() => undefined);
    // The run decides when cycles happen: timers armed by edits or failures are dropped.
    device.engine.stopSyncTimers();
  }

  /** A device changing `current` into `next` has seen, and replaces, each value it changes. */
  private noteReplaced(current: Task, next: Task) {
    for (const field of FIELDS) {
      if (valueOf(next, field) !== valueOf(current, field)) {
        note(this.replaced, slot(current.id, field), valueOf(current, field));
      }
    }
  }

  private async change(device: Device, id: string, make: (t: Task) => Task | null) {
    const current = await device.repo.getRecord('task', id);
    if (!current) return;
    const next = make(current);
    if (!next) return;
    this.noteReplaced(current, next);
    await device.engine.enqueueTask({ ...next, updated_at: device.now() }, current);
    device.engine.stopSyncTimers();
  }

  /** One local edit of a random kind, or (`withSync`) sometimes a sync cycle instead. */
  async randomStep(device: Device, ids: readonly string[], withSync = true): Promise<void> {
    const id = this.pick(ids);
    const token = `${device.name}-${++this.edits}`;
    const roll = withSync ? this.random() : this.random() * 0.66;
    if (roll < 0.3) {
      await this.change(device, id, (t) => (t.deleted_at ? null : { ...t, content: token }));
    } else if (roll < 0.5) {
      await this.change(device, id, (t) => (t.deleted_at ? null : { ...t, tags: [token] }));
    } else if (roll < 0.58) {
      await this.change(device, id, (t) =>
        t.deleted_at ? null : { ...t, deleted_at: device.now() },
      );
    } else if (roll < 0.66) {
      // A restore of the newest kept local version, deleted or not.
      const [snapshot] = await device.repo.listSnapshots({ entity: 'task', recordId: id });
      const current = await device.repo.getRecord('task', id);
      if (!snapshot || !current) return;
      const old = snapshot.snapshot as Task;
      this.noteReplaced(current, { ...old, deleted_at: null });
      await device.engine.restoreFromSnapshot('task', old);
      device.engine.stopSyncTimers();
    } else {
      await this.syncOnce(device);
    }
  }

  /**
   * The network heals: every device synchronises until a whole round leaves nothing queued,
   * then twice more. Resolves to the number of rounds the queues took to drain.
   */
  async drain(devices: readonly Device[]): Promise<number> {
    for (const device of devices) device.fail = { before: 0, after: 0 };
    let rounds = 0;
    for (; rounds < 2 * devices.length; rounds++) {
      for (const device of devices) await this.syncOnce(device);
      const queued = await Promise.all(devices.map((d) => d.repo.pendingRows()));
      if (queued.every((rows) => rows.length === 0)) break;
    }
    for (let extra = 0; extra < 2; extra++) {
      for (const device of devices) await this.syncOnce(device);
    }
    return rounds;
  }

  /** Every device holds the service's live records and no acknowledged edit vanished. */
  async expectConverged(
    devices: readonly Device[],
    rounds: number,
    stored: readonly Task[],
    context: string,
    records: number,
  ): Promise<void> {
    expect(rounds, context).toBeLessThan(2 * devices.length);
    const service = new Map(stored.map((t) => [t.id, t]));
    const live = [...service.values()].filter((t) => !t.deleted_at);
    for (const device of devices) {
      const mine = await device.repo.allRecords('task');
      expect(
        mine.map(canonical).sort(),
        `${device.name} holds the service's live records (${context})`,
      ).toEqual(live.map(canonical).sort());
    }

    const lost: string[] = [];
    for (const [key, values] of this.acknowledged) {
      const [id, field] = key.split(' ') as [string, Field];
      const final = service.get(id);
      for (const value of values) {
        if (final && valueOf(final, field) === value) continue;
        if (this.replaced.get(key)?.has(value) || this.conflicted.has(`${key} ${value}`)) continue;
        lost.push(`${key} = ${value}`);
      }
    }
    expect(lost, `acknowledged edits that vanished (${context})`).toEqual([]);
    const count = [...this.acknowledged.values()].reduce((n, values) => n + values.size, 0);
    expect(count, 'the run acknowledged edits at all').toBeGreaterThan(3 * records);
  }
}
