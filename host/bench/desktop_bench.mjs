// The desktop program's benchmarks, run by host/bench/run.sh on a private display, session bus and
// loopback. Prints figures; no target fails anything.
//
//   startup  the real `tessaly` signed in, median of several starts: first contentful paint and the
//            frame that shows the month grid, from navigation start, read from the page's own
//            Performance API by a page probe (host/linux/page_probe.h); an empty local database
//            beside 10,000 tasks
//   memory   PSS of the program and every process below it (WebKit's web and network processes,
//            whatever else WebKit starts) at the sign-in page and signed in with 10,000 tasks after
//            an idle time, beside tessaly-bare-webview on the same page and data
//   leak     the program signed in against a local tessaly-server polling every second: PSS of the
//            tree sampled during the run, and its slope per synchronisation cycle
//
// Options (all optional but --program):
//   --program PATH   the tessaly program          --bare PATH     tessaly-bare-webview
//   --server PATH    tessaly-server (no leak check without it)
//   --runs N         starts per database (7; the first, which fills the caches, is not counted)
//   --tasks N        tasks of the seeded database (10000)
//   --idle S         idle seconds before the signed-in memory figure (20; 60 is the full minute)
//   --leak S         seconds of synchronisation in the leak check (600; 0 skips it)
//   --sample S       seconds between the leak check's samples (3)
//   --leak-limit K   growth warned about, in KiB per synchronisation cycle (1)
//   --floor-window S the leak check's window for the floor after collections (180)
//   --only LIST      some of startup,memory,leak
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { createConnection, createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { randomUUID } from 'node:crypto';

const here = dirname(fileURLToPath(import.meta.url));

function parseOptions(argv) {
  const options = {
    program: '',
    bare: '',
    server: '',
    runs: 7,
    tasks: 10000,
    idle: 20,
    leak: 600,
    sample: 3,
    leakLimit: 1,
    floorWindow: 180,
    only: 'startup,memory,leak',
  };
  const numeric = new Set(['runs', 'tasks', 'idle', 'leak', 'sample', 'leakLimit', 'floorWindow']);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '').replace(/-(\w)/g, (_, c) => c.toUpperCase());
    const value = argv[i + 1];
    if (!(name in options) || value === undefined) throw new Error(`unknown option ${argv[i]}`);
    options[name] = numeric.has(name) ? Number(value) : value;
    if (numeric.has(name) && !(options[name] >= 0)) throw new Error(`${argv[i]} needs a number`);
  }
  if (!options.program) throw new Error('--program is required');
  return options;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : 'n/a');
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

// ---- processes ----

/** A started program whose probe lines are collected; `probe()` waits for the next one. */
function start(command, args, env) {
  const child = spawn(command, args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiters = [];
  let buffered = '';
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let at;
    while ((at = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, at);
      buffered = buffered.slice(at + 1);
      if (!line.startsWith('tessaly-probe')) continue;
      lines.push(line);
      waiters.shift()?.();
    }
  });
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors = (errors + chunk).slice(-4000);
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  return {
    pid: child.pid,
    exited,
    errors: () => errors,
    async probe(timeoutMs) {
      const deadline = Date.now() + timeoutMs;
      while (lines.length === 0) {
        const left = deadline - Date.now();
        const ended = await Promise.race([
          new Promise((r) => waiters.push(r)).then(() => false),
          exited.then(() => true),
          sleep(Math.max(0, left)).then(() => null),
        ]);
        if (ended === true && lines.length === 0) {
          throw new Error(`${command} ended before its probe answered:\n${errors}`);
        }
        if (ended === null)
          throw new Error(`${command}: no probe answer in ${timeoutMs} ms\n${errors}`);
      }
      const line = lines.shift();
      if (line.startsWith('tessaly-probe-error: '))
        throw new Error(`probe failed: ${line.slice(21)}`);
      return JSON.parse(line.slice('tessaly-probe: '.length));
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const done = await Promise.race([exited, sleep(10000).then(() => null)]);
      if (done === null) {
        child.kill('SIGKILL');
        await exited;
      }
      // WebKit's helper processes end after their parent; the next program must not meet them
      // (one instance per session bus, and a data directory in use).
      await sleep(500);
    },
  };
}

/** PSS in KiB of `root` and every process below it, with the sum per process name. */
function treePss(root) {
  const parent = new Map();
  const name = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      // The program's file name; the kernel's own name is cut at 15 characters.
      const program = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      name.set(Number(entry), basename(program) || stat.slice(stat.indexOf('(') + 1, close));
      parent.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // the process ended while the table was read
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parent) if (ppid === tree[i]) tree.push(pid);
  }
  const byName = {};
  let total = 0;
  for (const pid of tree) {
    let pss = 0;
    try {
      pss = Number(
        /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0,
      );
    } catch {
      continue;
    }
    total += pss;
    const key = name.get(pid) ?? String(pid);
    byName[key] = (byName[key] ?? 0) + pss;
  }
  return { total, byName, processes: tree.length };
}

const describePss = ({ total, byName }) =>
  `${mib(total)} (${Object.entries(byName)
    .sort((a, b) => b[1] - a[1])
    .map(([n, k]) => `${n} ${mib(k)}`)
    .join(', ')})`;

// ---- probes and data directories ----

class Bench {
  constructor(options) {
    this.options = options;
    this.work = mkdtempSync(join(tmpdir(), 'tessaly-desktop-bench-'));
    this.probeFiles = new Map();
  }

  /** A probe file: `preamble` (the constant the script reads) before one of the scripts here. */
  probeFile(script, preamble) {
    const text = `${preamble}\n${readFileSync(join(here, script), 'utf8')}`;
    const key = `${script}\n${preamble}`;
    if (!this.probeFiles.has(key)) {
      const path = join(this.work, `probe-${this.probeFiles.size}.js`);
      writeFileSync(path, text);
      this.probeFiles.set(key, path);
    }
    return this.probeFiles.get(key);
  }

  startupProbe(timeoutMs = 60000) {
    return this.probeFile('startup_probe.js', `const PROBE = ${JSON.stringify({ timeoutMs })};`);
  }

  signInProbe() {
    return this.probeFile(
      'shown_probe.js',
      `const PROBE = ${JSON.stringify({ selector: '.login__submit', timeoutMs: 60000 })};`,
    );
  }

  program(dataDir, probe) {
    return start(this.options.program, [], {
      TESSALY_HOST_DATA_DIR: dataDir,
      TESSALY_PAGE_PROBE: probe,
    });
  }

  bare(dataDir, probe) {
    return start(this.options.bare, [dataDir], { TESSALY_PAGE_PROBE: probe });
  }

  /** A data directory signed in as `session` with `tasks` tasks, seeded through the page. */
  async seed(label, session, tasks) {
    const dir = join(this.work, label);
    const seed = { session, userId: session.userId, tasks };
    const program = this.program(
      dir,
      this.probeFile('seed_probe.js', `const SEED = ${JSON.stringify(seed)};`),
    );
    try {
      const answer = await program.probe(120000);
      if (answer.tasks !== tasks) throw new Error(`seeded ${answer.tasks} tasks, not ${tasks}`);
    } finally {
      await program.stop();
    }
    return dir;
  }

  copy(dir, label) {
    const to = join(this.work, label);
    cpSync(dir, to, { recursive: true });
    return to;
  }
}

/** A session of an account no service knows: start-up and memory run without a service. */
function offlineSession() {
  return {
    userId: randomUUID(),
    username: '基准用户',
    email: 'bench@example.cn',
    deviceId: randomUUID(),
    accessToken: 'bench-access-token',
    refreshToken: 'bench-refresh-token',
  };
}

// ---- the three benchmarks ----

async function startup(bench) {
  const { runs, tasks } = bench.options;
  const cases = [
    { label: 'empty database', dir: await bench.seed('startup-empty', offlineSession(), 0) },
    {
      label: `${tasks.toLocaleString('en')} tasks`,
      dir: await bench.seed('startup-tasks', offlineSession(), tasks),
    },
  ];
  for (const c of cases) c.results = [];
  // Alternating, so that a busy moment of the machine falls on both.
  for (let run = 0; run < runs; run++) {
    for (const c of cases) {
      const program = bench.program(c.dir, bench.startupProbe());
      try {
        const answer = await program.probe(90000);
        if (answer.timedOut) console.log(`  (${c.label}, start ${run + 1}: no grid in time)`);
        if (run > 0) c.results.push(answer);
      } finally {
        await program.stop();
      }
    }
  }
  const pick = (list, f) => median(list.map(f));
  // The median with the spread of the starts: on a busy machine single starts vary widely.
  const spread = (list, f) => {
    const xs = list.map(f).filter((x) => Number.isFinite(x));
    return xs.length
      ? `${ms(median(xs))} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`
      : 'n/a';
  };
  console.log(
    `startup (median of ${runs - 1} starts after a first one, ms from navigation start):`,
  );
  for (const { label, results: list } of cases) {
    console.log(
      `  ${label.padEnd(15)} first contentful paint ${spread(list, (a) => a.fcp)} (target < 200 ms), ` +
        `month grid ${spread(list, (a) => a.realGrid)} (target < 300 ms), ` +
        `first grid frame incl. placeholder ${spread(list, (a) => a.grid)}; ` +
        `task lines in the grid ${pick(list, (a) => a.cells)}`,
    );
    // One whole start, the one with the median grid time, so that its milestones add up.
    const middle = [...list].sort((x, y) => (x.realGrid ?? Infinity) - (y.realGrid ?? Infinity))[
      Math.floor((list.length - 1) / 2)
    ];
    if (!middle) continue;
    const steps = [
      ['document', middle.navigation?.responseEnd],
      ['DOM interactive', middle.navigation?.domInteractive],
      ['entry script', middle.marks.entry],
      ['load event', middle.navigation?.load],
      ['first paint', middle.firstPaint],
      ['wasm core ready', middle.marks.coreReady],
      ['hydrate start', middle.marks.hydrateStart],
      ['records read', middle.marks.recordsRead],
      ['hydrated', middle.marks.hydrated],
      ['first contentful paint', middle.fcp],
      ['month grid', middle.realGrid],
    ].filter(([, t]) => Number.isFinite(t));
    steps.sort((x, y) => x[1] - y[1]);
    console.log(
      `  ${''.padEnd(15)} the median start: ${steps.map(([n, t]) => `${n} ${ms(t)}`).join(', ')}`,
    );
    if (middle.resources?.length) {
      console.log(
        `  ${''.padEnd(15)} its slowest files: ` +
          middle.resources.map((r) => `${r.name} ${ms(r.start)}..${ms(r.end)}`).join(', '),
      );
    }
  }
}

async function memory(bench) {
  const { idle, tasks } = bench.options;
  const measure = async (label, run, settleSeconds) => {
    try {
      await run.probe(90000);
      await sleep(settleSeconds * 1000);
      const pss = treePss(run.pid);
      console.log(`  ${label}: ${describePss(pss)}`);
      return pss.total;
    } finally {
      await run.stop();
    }
  };
  console.log(`memory (PSS of the process and all below it):`);
  // The sign-in page: a fresh data directory each, settled for a few seconds.
  const signIn = await measure(
    'sign-in page, tessaly',
    bench.program(join(bench.work, 'mem-signin-p'), bench.signInProbe()),
    5,
  );
  const signInBare = bench.options.bare
    ? await measure(
        'sign-in page, bare web view',
        bench.bare(join(bench.work, 'mem-signin-b'), bench.signInProbe()),
        5,
      )
    : NaN;
  const seeded = await bench.seed('mem-tasks', offlineSession(), tasks);
  const signedIn = await measure(
    `${tasks} tasks after ${idle} s idle, tessaly`,
    bench.program(bench.copy(seeded, 'mem-tasks-p'), bench.startupProbe()),
    idle,
  );
  const signedInBare = bench.options.bare
    ? await measure(
        `${tasks} tasks after ${idle} s idle, bare web view`,
        bench.bare(bench.copy(seeded, 'mem-tasks-b'), bench.startupProbe()),
        idle,
      )
    : NaN;
  console.log(
    `  ratio to the bare web view (target within 1.15): sign-in page ${(signIn / signInBare).toFixed(2)}, ` +
      `signed in with ${tasks} tasks ${(signedIn / signedInBare).toFixed(2)}`,
  );
}

/** Forwards 127.0.0.1:`port` to the service and counts the pulls that pass. */
function countingProxy(port, servicePort) {
  const counter = { pulls: 0 };
  const server = createServer((client) => {
    const upstream = createConnection({ host: '127.0.0.1', port: servicePort });
    client.on('data', (chunk) => {
      const text = chunk.toString('latin1');
      counter.pulls += text.split('POST /api/v1/sync/pull ').length - 1;
    });
    client.pipe(upstream).pipe(client);
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    client.on('error', end);
    upstream.on('error', end);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ counter, close: () => server.close() }));
  });
}

async function api(base, method, path, body, token) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: {
      'content-type': 'application/json',
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${json.message}`);
  return json.data;
}

/** Registers and verifies an account as a user would, reading the captcha and mail as the operator. */
async function registerAccount(base, dataDir, deviceId) {
  const { id } = await api(base, 'GET', '/captcha/challenge');
  const x = Number(
    execFileSync('sqlite3', [
      join(dataDir, 'tessaly.db'),
      `SELECT answer_x FROM captchas WHERE id = '${id.replace(/'/g, '')}'`,
    ])
      .toString()
      .trim(),
  );
  await api(base, 'POST', '/captcha/verify', { id, x });
  const email = `基准${Date.now()}@example.cn`;
  await api(base, 'POST', '/auth/register', {
    email,
    password: 'bench-password-1',
    captcha_id: id,
  });
  const outbox = join(dataDir, 'outbox');
  const mail = readdirSync(outbox)
    .map((f) => readFileSync(join(outbox, f), 'utf8'))
    .find((m) => m.includes(`To: <${email}>`));
  const code = /验证码是：(\d{6})/.exec(mail ?? '')?.[1];
  if (!code) throw new Error(`no code mailed to ${email}`);
  const result = await api(base, 'POST', '/auth/verify-email', {
    email,
    code,
    device_id: deviceId,
    device_name: 'bench',
    device_type: 'desktop',
  });
  return {
    userId: result.user_id,
    username: result.username,
    email: result.email,
    deviceId: result.device_id,
    accessToken: result.access_token,
    refreshToken: result.refresh_token,
  };
}

/** Least-squares slope of y over x, with its standard error. */
function fit(points) {
  const n = points.length;
  const mx = points.reduce((s, p) => s + p[0], 0) / n;
  const my = points.reduce((s, p) => s + p[1], 0) / n;
  const sxy = points.reduce((s, p) => s + (p[0] - mx) * (p[1] - my), 0);
  const sxx = points.reduce((s, p) => s + (p[0] - mx) ** 2, 0);
  const slope = sxx > 0 ? sxy / sxx : NaN;
  const residuals = points.reduce((s, p) => s + (p[1] - my - slope * (p[0] - mx)) ** 2, 0);
  const error = n > 2 && sxx > 0 ? Math.sqrt(residuals / (n - 2) / sxx) : NaN;
  return { slope, error };
}

async function leak(bench) {
  const { server, leak: seconds, sample, leakLimit, floorWindow, tasks } = bench.options;
  if (!server || seconds === 0) {
    console.log('leak check: skipped (no --server, or --leak 0)');
    return;
  }
  // The program is built to reach the service at 127.0.0.1:8787 (product.json); run.sh gives this
  // run its own loopback, so that port is this run's. The service itself listens one port up and
  // a counting relay takes 8787.
  const servicePort = 8788;
  const serviceData = join(bench.work, 'service');
  const service = spawn(
    server,
    [
      '--listen',
      `127.0.0.1:${servicePort}`,
      '--data',
      serviceData,
      '--web',
      '',
      '--sync-interval',
      '1',
    ],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let serviceErrors = '';
  service.stderr.on('data', (c) => (serviceErrors = (serviceErrors + c).slice(-4000)));
  let proxy;
  let program;
  try {
    const base = `http://127.0.0.1:${servicePort}/api/v1`;
    for (let i = 0; ; i++) {
      try {
        await api(base, 'GET', '/settings/public');
        break;
      } catch (e) {
        if (i > 100) throw new Error(`the service did not start: ${e.message}\n${serviceErrors}`);
        await sleep(100);
      }
    }
    proxy = await countingProxy(8787, servicePort);
    const session = await registerAccount(base, serviceData, randomUUID());
    const dir = await bench.seed('leak', session, tasks);
    const pullsBefore = proxy.counter.pulls;
    program = bench.program(dir, bench.startupProbe());
    await program.probe(90000);
    // Another device of the account adds a task now and then, so that pulls carry records that
    // the page merges and draws, as they do in use.
    const today = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const dateKey = `${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`;
    const samples = [];
    let firstTree = null;
    let lastTree = null;
    const started = Date.now();
    let pushed = 0;
    while (Date.now() - started < seconds * 1000) {
      const t = (Date.now() - started) / 1000;
      const pss = treePss(program.pid);
      samples.push([t, proxy.counter.pulls - pullsBefore, pss.total]);
      if (!firstTree && t >= Math.min(60, seconds / 2)) firstTree = pss;
      lastTree = pss;
      if (samples.length % 2 === 0) {
        const now = Date.now();
        await api(
          base,
          'POST',
          '/sync/push',
          {
            tasks: [
              {
                id: randomUUID(),
                user_id: session.userId,
                created_at: now,
                updated_at: now,
                deleted_at: null,
                sub_account_id: null,
                date: dateKey,
                content: `另一台设备的任务 ${++pushed}`,
                completed: false,
                sort_order: pushed,
                postpone_count: 0,
                recurrence: '',
                count: null,
                finished: false,
                priority: '',
                time: '',
                subtasks: [],
                tags: [],
              },
            ],
          },
          session.accessToken,
        ).catch((e) => console.log(`  (push failed: ${e.message})`));
      }
      await sleep(sample * 1000);
    }
    const cycles = proxy.counter.pulls - pullsBefore;
    // The first minute is the page settling (caches, JIT, the first collections); the figures are
    // taken over the rest when the run is long enough for that.
    const steady = seconds >= 120 ? samples.filter(([t]) => t >= 60) : samples;
    // Between full collections the tree grows with every cycle's garbage and then drops by tens
    // of MiB, so single samples say little. A leak is what the collections leave behind: the floor,
    // the lowest sample of each window of `floorWindow` seconds, fitted against the cycles passed.
    const floors = [];
    for (const sample of steady) {
      const w = Math.floor((sample[0] - steady[0][0]) / floorWindow);
      if (!floors[w] || sample[2] < floors[w][2]) floors[w] = sample;
    }
    const floorPoints = floors.filter(Boolean).map(([, pulls, pss]) => [pulls, pss]);
    const floorFit = fit(floorPoints);
    const rawFit = fit(steady.map(([, pulls, pss]) => [pulls, pss]));
    const margin = 2 * floorFit.error;
    console.log(
      `leak check: ${cycles} synchronisation cycles in ${seconds} s (service polled every 1 s), ` +
        `${pushed} tasks added by another device; PSS ${mib(samples[0][2])} at the start, ` +
        `${mib(samples.at(-1)[2])} at the end, lowest ${mib(Math.min(...steady.map((x) => x[2])))}, ` +
        `highest ${mib(Math.max(...steady.map((x) => x[2])))} after ${steady[0][0].toFixed(0)} s`,
    );
    console.log(
      `  floor (lowest of each ${floorWindow} s) over ${floorPoints.length} windows: ` +
        `${floorFit.slope.toFixed(2)} ± ${Number.isFinite(margin) ? margin.toFixed(2) : '?'} KiB ` +
        `per cycle (${mib(floorFit.slope * 360)} per hour at the default 10 s interval); ` +
        `all samples: ${rawFit.slope.toFixed(2)} KiB per cycle; warning above ${leakLimit} KiB per cycle`,
    );
    if (firstTree && lastTree) {
      console.log(`  by process, once settled: ${describePss(firstTree)}`);
      console.log(`  by process, at the end: ${describePss(lastTree)}`);
    }
    if (!(cycles > 0)) {
      console.log('  WARNING: no synchronisation cycle passed; the figure says nothing');
    } else if (floorPoints.length < 3) {
      console.log('  (fewer than three windows: a longer --leak run is needed for a floor slope)');
    } else if (floorFit.slope - margin > leakLimit) {
      console.log(
        `  WARNING: memory grows by more than ${leakLimit} KiB per synchronisation cycle`,
      );
    } else if (floorFit.slope + margin > leakLimit) {
      console.log('  (the margin reaches past the limit: a longer --leak run would settle it)');
    }
    console.log(
      `  samples (s, pulls, PSS KiB): ${samples.map((s) => `${s[0].toFixed(0)}:${s[1]}:${s[2]}`).join(' ')}`,
    );
  } finally {
    await program?.stop();
    proxy?.close();
    service.kill('SIGTERM');
  }
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const bench = new Bench(options);
  const only = new Set(options.only.split(','));
  try {
    if (only.has('startup')) await startup(bench);
    if (only.has('memory')) await memory(bench);
    if (only.has('leak')) await leak(bench);
  } finally {
    rmSync(bench.work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`desktop bench: ${e.stack ?? e}`);
  process.exit(1);
});
