// The convergence run over the scaled-out arrangement (tools/scale-out/run.sh): three
// tessaly-server instances over one PostgreSQL database behind HAProxy. Some devices go through
// the balancer, others talk to one instance directly and move between instances; instances are
// killed with SIGKILL in the middle of a push and started again; two devices sometimes push at
// once through different instances. Afterwards every device must hold the service's live records
// and no acknowledged edit may be gone, as in convergence.test.ts.
//
// Beside the devices a watcher pulls incrementally, each pull through another instance, while
// the devices push: a pull that starts after a push was acknowledged must bring that push's
// version or a later one, whichever instance stored it. A cursor that skipped a change committed
// by another instance shows up there, with the pull's cursor and the instances involved.
//
// Also checked across instances: a captcha drawn through one instance is solved through another
// and used through a third, and sign-in failures counted by one instance refuse the next sign-in
// on another.
//
// The run needs PostgreSQL's server programs and haproxy; without them it is skipped and says so.
// TESSALY_CONVERGENCE_SEED repeats a run's decisions; a failure names its seed.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  sessionOf,
  TEST_PASSWORD,
  type ApiCall,
  type SavedSession,
} from '../../e2e/support/accounts';
import {
  captchaAnswerIn,
  missingScaleOutTools,
  stopArrangement,
  startArrangement,
  type Arrangement,
} from '../../e2e/support/scaleOut';
import { mailedCode } from '../../e2e/support/server';
import type { Task } from '../store';
import { taskRecord } from '../tasks/testTasks';
import {
  ConvergenceRun,
  apiAt,
  randomSource,
  seedFromEnvironment,
  waitUntilAnswers,
  type Acknowledgement,
  type Device,
} from './convergenceHarness';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const SERVER = process.env.TESSALY_SERVER ?? join(repoRoot, 'build/service/tessaly-server');
const INSTANCES = 3;
const DEVICES = 4; // d0 and d1 through the balancer, d2 and d3 straight to an instance
const RECORDS = 6;
const STEPS = 120;
// The live channel is checked once the service has it.
const LIVE = existsSync(join(repoRoot, 'service/modules/live_module.cpp'));

const missing = missingScaleOutTools();
if (missing) console.warn(`convergenceScaled.test.ts skipped: ${missing}`);
else if (!LIVE) console.warn('convergenceScaled.test.ts: the service has no live channel to check');

// ---- live channels (GET /api/v1/sync/live, through the `ws` package) ----

interface Socket {
  on(event: 'open', listener: () => void): void;
  on(event: 'message', listener: (data: Buffer) => void): void;
  on(event: 'close', listener: (code: number) => void): void;
  on(event: 'error', listener: (error: Error) => void): void;
  send(text: string): void;
  terminate(): void;
}
const { WebSocket } = createRequire(import.meta.url)('ws') as {
  WebSocket: new (url: string) => Socket;
};

const openChannels = new Set<LiveChannel>();

/** A device's channel: says hello with its access token and counts the notices. */
class LiveChannel {
  notices = 0;
  closed = false;
  readonly ready: Promise<void>;
  private readonly socket: Socket;
  private waiters: (() => void)[] = [];

  constructor(
    readonly origin: string,
    token: string,
    onNotice?: () => void,
  ) {
    this.socket = new WebSocket(`${origin.replace(/^http/, 'ws')}/api/v1/sync/live`);
    openChannels.add(this);
    this.ready = new Promise((done, fail) => {
      this.socket.on('open', () =>
        this.socket.send(JSON.stringify({ type: 'hello', access_token: token })),
      );
      this.socket.on('message', (data) => {
        const message = JSON.parse(String(data)) as { type?: string };
        if (message.type === 'ready') done();
        if (message.type !== 'changed') return;
        this.notices++;
        onNotice?.();
        for (const wake of this.waiters.splice(0)) wake();
      });
      this.socket.on('close', (code) => {
        this.closed = true;
        fail(new Error(`the live channel at ${origin} closed with ${code} before it was ready`));
      });
      this.socket.on('error', () => undefined); // a close follows
    });
    // A channel of the run may die with its instance before it is ready.
    this.ready.catch(() => undefined);
  }

  notice(ms: number, what: string): Promise<void> {
    if (this.notices > 0) return Promise.resolve();
    return new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`no notice on ${what} within ${ms} ms`)), ms);
      this.waiters.push(() => {
        clearTimeout(timer);
        done();
      });
    });
  }

  close() {
    this.closed = true;
    openChannels.delete(this);
    this.socket.terminate();
  }
}

// ---- the arrangement ----

interface Instance {
  name: string;
  url: string;
  argv: string[];
  log: string;
  pid: number;
  /** Set once this run started the instance again itself. */
  child: ChildProcess | null;
  up: boolean;
}

let dir = '';
let arrangement: Arrangement;
let instances: Instance[] = [];

async function killInstance(instance: Instance): Promise<void> {
  instance.up = false;
  if (instance.child) {
    const child = instance.child;
    instance.child = null;
    if (child.exitCode === null && child.signalCode === null) {
      await new Promise<void>((done) => {
        child.once('exit', () => done());
        child.kill('SIGKILL');
      });
    }
    return;
  }
  try {
    process.kill(instance.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

async function restartInstance(instance: Instance): Promise<void> {
  const log = openSync(instance.log, 'a');
  const child = spawn(instance.argv[0]!, instance.argv.slice(1), { stdio: ['ignore', log, log] });
  instance.child = child;
  instance.pid = child.pid!;
  await waitUntilAnswers(instance.url, `${instance.name} (${instance.log})`, child);
  instance.up = true;
}

const at = (i: number): ApiCall => apiAt(instances[i % INSTANCES]!.url);

/** A captcha drawn through instance `i`, solved through the next one. */
async function crossCaptcha(i: number): Promise<string> {
  const { id } = await at(i)<{ id: string }>('GET', '/captcha/challenge');
  await at(i + 1)('POST', '/captcha/verify', { id, x: captchaAnswerIn(arrangement, id) });
  return id;
}

let accounts = 0;

/** A new verified account, its captcha, registration and mailed code each through another instance. */
async function registerAccount(i = 0): Promise<SavedSession> {
  const email = `扩展用户${Date.now()}${++accounts}@example.cn`;
  const captcha = await crossCaptcha(i);
  await at(i + 1)('POST', '/auth/register', {
    email,
    password: TEST_PASSWORD,
    captcha_id: captcha,
  });
  const result = await at(i + 2)<Record<string, string>>('POST', '/auth/verify-email', {
    email,
    code: mailedCode(email, arrangement.data),
    device_id: crypto.randomUUID(),
    device_name: 'scaled',
    device_type: 'web',
  });
  return sessionOf(result);
}

function signIn(i: number, email: string, password = TEST_PASSWORD) {
  return crossCaptcha(i).then((captcha) =>
    at(i + 2)<Record<string, string>>('POST', '/auth/login', {
      email,
      password,
      captcha_id: captcha,
      device_id: crypto.randomUUID(),
      device_name: 'scaled',
      device_type: 'web',
    }),
  );
}

beforeAll(async () => {
  if (missing) return;
  dir = mkdtempSync(join(tmpdir(), 'tessaly-scaled-'));
  chmodSync(dir, 0o755); // PostgreSQL runs as the user postgres when the tests run as root
  arrangement = await startArrangement(dir, SERVER, [
    '--instances',
    String(INSTANCES),
    '--no-fsync',
    '--no-web',
  ]);
  instances = arrangement.instances.map((i) => ({ ...i, child: null, up: true }));
}, 120_000);

afterAll(async () => {
  for (const channel of openChannels) channel.close();
  if (!dir) return;
  for (const instance of instances) if (instance.child) await killInstance(instance);
  stopArrangement(dir);
}, 60_000);

describe.skipIf(missing !== null)(
  `several instances over PostgreSQL behind HAProxy${missing ? ` (skipped: ${missing})` : ''}`,
  () => {
    it('captchas and sign-in failures count the same on every instance', async () => {
      const account = await registerAccount();
      // The per-address limit of sign-in failures is 50 and the per-account one 10: ten wrong
      // passwords spread over three instances lock the account on all of them.
      for (let i = 0; i < 10; i++) {
        await expect(
          signIn(i, account.email, 'wrong-password-1'),
          `attempt ${i + 1}`,
        ).rejects.toThrow(/POST \/auth\/login: 400/);
      }
      for (let i = 0; i < INSTANCES; i++) {
        await expect(
          signIn(i, account.email),
          `through ${instances[(i + 2) % INSTANCES]!.name}`,
        ).rejects.toThrow(/POST \/auth\/login: 429/);
      }
      // A captcha answered through one instance is spent everywhere.
      const captcha = await crossCaptcha(1);
      await at(0)('POST', '/auth/register', {
        email: `扩展测试${Date.now()}@example.cn`,
        password: TEST_PASSWORD,
        captcha_id: captcha,
      });
      await expect(
        at(1)('POST', '/auth/register', {
          email: `扩展测试${Date.now()}b@example.cn`,
          password: TEST_PASSWORD,
          captcha_id: captcha,
        }),
      ).rejects.toThrow(/POST \/auth\/register: 4\d\d/);
    }, 120_000);

    it('devices moved between instances that are killed mid-push converge', async () => {
      const run = new ConvergenceRun(seedFromEnvironment());
      const first = await registerAccount();
      const sessions: { accessToken: string; userId: string }[] = [first];
      for (let i = 1; i < DEVICES; i++) {
        const result = await signIn(i, first.email);
        sessions.push({ accessToken: result.access_token!, userId: result.user_id! });
      }

      // Where each device sends its requests: the balancer, or one instance by index.
      const targets: ('balancer' | number)[] = ['balancer', 'balancer', 0, 1];
      const originOf = (d: number) => () => {
        const target = targets[d]!;
        return target === 'balancer' ? arrangement.balancer.url : instances[target]!.url;
      };
      const acks: Acknowledgement[] = [];
      const devices: Device[] = [];
      for (const [i, session] of sessions.entries()) {
        devices.push(
          await run.newDevice(`d${i}`, session, {
            origin: originOf(i),
            // Faults drawn per device, so two devices pushing at once leave the schedule alone.
            faults: randomSource(run.seed * 31 + i),
            onAcknowledged: (ack) => acks.push(ack),
          }),
        );
      }
      const ids = await run.seedRecords(devices[0]!, first.userId, RECORDS);
      for (const device of devices) await run.syncOnce(device);

      // The watcher: incremental pulls, each through the next instance that is up.
      const skipped: string[] = [];
      const replica = new Map<string, Task>();
      let watching = true;
      let pulls = 0;
      const through = (url: string) =>
        url.startsWith(arrangement.balancer.url)
          ? 'the balancer'
          : (instances.find((i) => url.startsWith(i.url))?.name ?? url);
      const watcher = (async () => {
        let since = 0;
        // Acknowledgements arrive in time order; each is checked by the first pull after it.
        let checked = 0;
        for (let turn = 0; watching; turn++) {
          const instance = instances[turn % INSTANCES]!;
          const startedAt = performance.now();
          let answer: { tasks: Task[]; server_time: number } | null = null;
          if (instance.up) {
            try {
              answer = await apiAt(instance.url, first.accessToken)('POST', '/sync/pull', {
                since,
              });
            } catch {
              // The instance went down under the pull.
            }
          }
          if (!answer) {
            await new Promise((r) => setTimeout(r, 5));
            continue;
          }
          pulls++;
          for (const task of answer.tasks) replica.set(task.id, task);
          for (; checked < acks.length && acks[checked]!.at < startedAt; checked++) {
            const ack = acks[checked]!;
            for (const task of ack.stored) {
              const seen = replica.get(task.id);
              if (!seen || seen.updated_at < task.updated_at) {
                skipped.push(
                  `${task.id} updated_at ${task.updated_at} stored for ${ack.device} through ` +
                    `${through(ack.url)}, missing from the pull through ${instance.name} since ` +
                    `${since} (server_time ${answer.server_time}; the watcher held ` +
                    `${seen?.updated_at ?? 'nothing'})`,
                );
              }
            }
          }
          since = answer.server_time;
          await new Promise((r) => setTimeout(r, 5));
        }
      })();

      // Each device holds a channel where it sends its requests, opened again when it closed or
      // the device moved.
      let heard = 0;
      let reopened = 0;
      const channels: LiveChannel[] = [];
      const keepChannels = () => {
        if (!LIVE) return;
        for (const [d, session] of sessions.entries()) {
          const origin = originOf(d)();
          const channel = channels[d];
          if (channel && !channel.closed && channel.origin === origin) continue;
          channel?.close();
          if (channel) reopened++;
          channels[d] = new LiveChannel(origin, session.accessToken, () => heard++);
        }
      };
      keepChannels();

      for (const device of devices) device.fail = { before: 0.08, after: 0.08 };
      let kills = 0;
      let moves = 0;
      let together = 0;
      let down: { instance: Instance; steps: number } | null = null;
      // One kill in each quarter of the run, at a random step of it.
      const killAt = new Set([0, 1, 2, 3].map((q) => Math.floor(((q + run.random()) * STEPS) / 4)));
      for (let step = 0; step < STEPS; step++) {
        const roll = run.random();
        keepChannels();
        if (down && (--down.steps <= 0 || killAt.has(step))) {
          await restartInstance(down.instance);
          down = null;
        }
        if (killAt.has(step)) {
          // A device with an edit queued pushes straight to an instance, which dies under it.
          const d = run.pick([2, 3]);
          const device = devices[d]!;
          const instance = instances[targets[d] as number]!;
          await run.randomStep(device, ids, false);
          const push = run.syncOnce(device);
          await new Promise((r) => setTimeout(r, run.random() * 40));
          await killInstance(instance);
          await push;
          kills++;
          down = { instance, steps: 2 + Math.floor(run.random() * 3) };
        } else if (roll < 0.06) {
          const d = run.pick([2, 3]);
          targets[d] = ((targets[d] as number) + 1 + Math.floor(run.random() * 2)) % INSTANCES;
          moves++;
        } else if (roll < 0.16) {
          // Two devices at once, one through the balancer and one straight to an instance.
          const a = devices[run.pick([0, 1])]!;
          const b = devices[run.pick([2, 3])]!;
          await run.randomStep(a, ids, false);
          await run.randomStep(b, ids, false);
          await Promise.all([run.syncOnce(a), run.syncOnce(b)]);
          together++;
        } else {
          await run.randomStep(run.pick(devices), ids);
        }
      }
      if (down) await restartInstance(down.instance);

      const rounds = await run.drain(devices);
      watching = false;
      await watcher;
      const context =
        `seed ${run.seed}, ${kills} kills mid-push, ${moves} moves, ${together} concurrent ` +
        `pushes, ${pulls} watcher pulls, ${heard} live notices, ${reopened} channels opened ` +
        `again, ${rounds + 1} rounds to drain the queues`;
      expect(skipped, `pulls that skipped an acknowledged change (${context})`).toEqual([]);
      expect(pulls, context).toBeGreaterThan(STEPS / 4);
      const stored = await apiAt(arrangement.balancer.url, first.accessToken)<{ tasks: Task[] }>(
        'POST',
        '/sync/pull',
        { since: 0 },
      );
      await run.expectConverged(devices, rounds, stored.tasks, context, RECORDS);
      expect(kills, context).toBeGreaterThan(0);
      if (!LIVE) return;

      for (const channel of channels) channel.close();
      expect(heard, `notices on the devices' channels (${context})`).toBeGreaterThan(0);
      // A push through the first instance is told on channels held on the others and through
      // the balancer, but not on the pushing device's own.
      const pusher = sessions[2]!;
      const listeners: [LiveChannel, string][] = [
        [new LiveChannel(instances[1]!.url, sessions[3]!.accessToken), 'i2'],
        [new LiveChannel(instances[2]!.url, sessions[1]!.accessToken), 'i3'],
        [new LiveChannel(arrangement.balancer.url, sessions[0]!.accessToken), 'the balancer'],
      ];
      const own = new LiveChannel(instances[1]!.url, pusher.accessToken);
      try {
        await Promise.all([...listeners.map(([c]) => c.ready), own.ready]);
        await apiAt(instances[0]!.url, pusher.accessToken)('POST', '/sync/push', {
          tasks: [
            taskRecord(crypto.randomUUID(), {
              user_id: first.userId,
              content: '实时',
              updated_at: Date.now(),
            }),
          ],
        });
        await Promise.all(listeners.map(([c, where]) => c.notice(10_000, `a channel on ${where}`)));
        await new Promise((r) => setTimeout(r, 500));
        expect(own.notices, "the pushing device's own channel").toBe(0);
      } finally {
        for (const [channel] of listeners) channel.close();
        own.close();
      }
    }, 180_000);
  },
);
