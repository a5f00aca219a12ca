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
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
import { registerAccount, signInDevice } from '../../e2e/support/accounts';
import type { Task } from '../store';
import {
  ConvergenceRun,
  apiAt,
  freePort,
  seedFromEnvironment,
  waitUntilAnswers,
  type Device,
} from './convergenceHarness';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const SERVER = process.env.TESSALY_SERVER ?? join(repoRoot, 'build/service/tessaly-server');
const DEVICES = 3;
const RECORDS = 6;
const STEPS = 160;

const run = new ConvergenceRun(seedFromEnvironment());

// ---- the service process ----

let port = 0;
let dataDir = '';
let server: ChildProcess | null = null;
const origin = () => `http://127.0.0.1:${port}`;

async function startServer(): Promise<void> {
  const child = spawn(
    SERVER,
    ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--rate-limit-scale', '100'],
    { stdio: ['ignore', 'ignore', 'ignore'] },
  );
  server = child;
  await waitUntilAnswers(origin(), SERVER, child, 200);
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

const api = apiAt(origin);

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
  for (const [i, session] of sessions.entries()) {
    devices.push(await run.newDevice(`d${i}`, session, { origin }));
  }

  const ids = await run.seedRecords(devices[0]!, first.userId, RECORDS);
  for (const device of devices) await run.syncOnce(device);

  for (const device of devices) device.fail = { before: 0.12, after: 0.12 };
  let restarts = 0;
  for (let step = 0; step < STEPS; step++) {
    if (run.random() < 0.03) {
      // The service goes away for a few steps; what the devices do meanwhile must survive it.
      await stopServer();
      restarts++;
      for (let k = 0; k < 3; k++) await run.randomStep(run.pick(devices), ids);
      await startServer();
    }
    await run.randomStep(run.pick(devices), ids);
  }

  const rounds = await run.drain(devices);
  const context = `seed ${run.seed}, ${restarts} restarts, ${rounds + 1} rounds to drain the queues`;
  const stored = await apiAt(origin, first.accessToken)<{ tasks: Task[] }>('POST', '/sync/pull', {
    since: 0,
  });
  await run.expectConverged(devices, rounds, stored.tasks, context, RECORDS);
}, 120_000);
