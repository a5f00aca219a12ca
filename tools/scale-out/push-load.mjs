// Push throughput through the scaled-out arrangement, one instance beside two in the same run.
//
//   node tools/scale-out/push-load.mjs DIR/scale-out.json [--clients N] [--seconds S]
//        [--records N] [--rounds N]
//
// Each client is its own account and pushes batches of new task records through the balancer,
// one batch at a time, as fast as the service answers. A phase with one instance takes the
// second out of HAProxy's rotation through its admin socket, so both phases pay the same hops.
// Phases alternate (one, two, one, two, ...) so load from elsewhere on the machine falls on
// both alike. Besides the rate, each phase prints where the CPU time went: the instances,
// PostgreSQL's processes, HAProxy, this load generator, and the rest of the machine.
import { execFile, execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { connect } from "node:net";
import { cpus } from "node:os";
import { join } from "node:path";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const value = Number(args[at + 1]);
  if (!Number.isInteger(value) || value < 1)
    throw new Error(`${name} takes a whole number`);
  return value;
};
const statePath = args.find((a) => a.endsWith(".json"));
if (!statePath) {
  console.error(
    "usage: push-load.mjs DIR/scale-out.json [--clients N] [--seconds S] [--records N]",
  );
  process.exit(2);
}
const CLIENTS = option("--clients", 4);
const SECONDS = option("--seconds", 8);
const RECORDS = option("--records", 500);
const ROUNDS = option("--rounds", 2);

const state = JSON.parse(readFileSync(statePath, "utf8"));
if (state.instances.length < 2)
  throw new Error("the arrangement needs two instances");
const balancer = state.balancer.url;

async function api(method, path, body, token) {
  const headers = body ? { "content-type": "application/json" } : {};
  if (token) headers.authorization = `Bearer ${token}`;
  const response = await fetch(`${balancer}/api/v1${path}`, {
    method,
    headers,
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await response.json();
  if (!response.ok)
    throw new Error(`${method} ${path}: ${response.status} ${json.message}`);
  return json.data;
}

function psqlArgs(sql) {
  const { socket_dir: host, port } = state.postgres;
  return [
    "-X",
    "-At",
    "-h",
    host,
    "-p",
    String(port),
    "-U",
    "postgres",
    "-d",
    "tessaly",
    "-c",
    sql,
  ];
}
function psql(sql) {
  return execFileSync(join(state.postgres.bin, "psql"), psqlArgs(sql))
    .toString()
    .trim();
}

// What the service's PostgreSQL sessions are doing, sampled: running a statement, waiting for
// a lock (a push waits for the change clock's row, which every push holds until it commits), or
// idle inside a transaction (waiting for the instance's next statement).
function sessionStates() {
  const sql =
    "SELECT coalesce(sum((state = 'active')::int), 0) || ' ' ||" +
    " coalesce(sum((state = 'active' AND wait_event_type = 'Lock')::int), 0) || ' ' ||" +
    " coalesce(sum((state = 'idle in transaction')::int), 0)" +
    " FROM pg_stat_activity WHERE datname = 'tessaly' AND pid <> pg_backend_pid()";
  return new Promise((done) =>
    execFile(join(state.postgres.bin, "psql"), psqlArgs(sql), (error, out) => {
      const [active, locked, idle] = error
        ? [0, 0, 0]
        : out.trim().split(" ").map(Number);
      done({ active, locked, idle });
    }),
  );
}

function mailedCode(email) {
  const outbox = join(state.data, "outbox");
  for (const file of readdirSync(outbox).sort().reverse()) {
    const mail = readFileSync(join(outbox, file), "utf8");
    const code =
      mail.includes(`To: <${email}>`) && /验证码是：(\d{6})/.exec(mail)?.[1];
    if (code) return code;
  }
  throw new Error(`no code mailed to ${email}`);
}

async function newAccount(n) {
  const email = `bench${Date.now()}-${n}@example.cn`;
  const password = "bench-password-1";
  const { id } = await api("GET", "/captcha/challenge");
  if (!/^[\w-]+$/.test(id)) throw new Error(`unexpected captcha id ${id}`);
  await api("POST", "/captcha/verify", {
    id,
    x: Number(psql(`SELECT answer_x FROM captchas WHERE id = '${id}'`)),
  });
  await api("POST", "/auth/register", { email, password, captcha_id: id });
  const session = await api("POST", "/auth/verify-email", {
    email,
    code: mailedCode(email),
    device_id: crypto.randomUUID(),
    device_name: "bench",
    device_type: "web",
  });
  return session.access_token;
}

// A task as the interface stores it, about 400 bytes of JSON; every batch is new records.
let made = 0;
function batch() {
  const now = Date.now();
  const tasks = [];
  for (let i = 0; i < RECORDS; i++) {
    const n = ++made;
    tasks.push({
      id: `${String(n).padStart(8, "0")}-0000-4000-8000-${String(process.pid).padStart(12, "0")}`,
      user_id: "",
      date: "2025-03-14",
      content: `第 ${n} 项任务：整理周报并发给团队`,
      completed: false,
      sort_order: n % 7,
      postpone_count: 0,
      recurrence: "",
      count: null,
      finished: false,
      priority: "medium",
      time: "09:30",
      subtasks: [
        { text: "收集数据", done: true },
        { text: "写结论", done: false },
      ],
      tags: ["工作"],
      sub_account_id: "",
      created_at: now,
      updated_at: now,
      deleted_at: null,
    });
  }
  return JSON.stringify({ tasks });
}

function haproxy(command) {
  return new Promise((done, fail) => {
    const socket = connect(state.balancer.admin_socket);
    let out = "";
    socket.on("data", (d) => (out += d));
    socket.on("end", () => done(out));
    socket.on("error", fail);
    socket.end(`${command}\n`);
  });
}

// ---- CPU accounting from /proc ----

const TICK = 100; // USER_HZ on Linux
const cores = cpus().length;
function cpuOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / TICK; // utime + stime
  } catch {
    return 0;
  }
}
function childrenOf(parent) {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (
        Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === parent
      )
        out.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}
function machineBusy() {
  const [, ...ticks] = readFileSync("/proc/stat", "utf8")
    .split("\n")[0]
    .trim()
    .split(/\s+/);
  const n = ticks.map(Number);
  const idle = n[3] + n[4];
  return { busy: (n.reduce((a, b) => a + b, 0) - idle) / TICK };
}
function sample() {
  const pg = [state.postgres.pid, ...childrenOf(state.postgres.pid)];
  return {
    at: performance.now(),
    instances: state.instances.map((i) => cpuOf(i.pid)),
    postgres: new Map(pg.map((pid) => [pid, cpuOf(pid)])),
    haproxy: cpuOf(state.balancer.pid),
    self: process.cpuUsage(),
    machine: machineBusy().busy,
  };
}
function spent(before, after) {
  let postgres = 0;
  for (const [pid, cpu] of after.postgres)
    postgres += cpu - (before.postgres.get(pid) ?? 0);
  const instances = after.instances.map((cpu, i) => cpu - before.instances[i]);
  const self =
    (after.self.user +
      after.self.system -
      before.self.user -
      before.self.system) /
    1e6;
  const haproxy = after.haproxy - before.haproxy;
  const machine = after.machine - before.machine;
  const ours = instances.reduce((a, b) => a + b, 0) + postgres + haproxy + self;
  return {
    instances,
    postgres,
    haproxy,
    self,
    machine,
    others: Math.max(0, machine - ours),
  };
}

// ---- the phases ----

async function phase(instances, tokens, seconds = SECONDS) {
  // Takes effect for the next request; an enabled server that passed its checks needs no wait.
  await haproxy(
    `${instances === 1 ? "disable" : "enable"} server instances/i2`,
  );
  const latencies = [];
  let records = 0;
  const before = sample();
  const end = before.at + seconds * 1000;
  const sessions = { active: 0, locked: 0, idle: 0, samples: 0 };
  const sampler = (async () => {
    while (performance.now() < end) {
      const s = await sessionStates();
      sessions.locked += s.locked;
      sessions.active += s.active;
      sessions.idle += s.idle;
      sessions.samples++;
      await new Promise((r) => setTimeout(r, 200));
    }
  })();
  await Promise.all(
    tokens.map(async (token) => {
      while (performance.now() < end) {
        const body = batch();
        const started = performance.now();
        const response = await fetch(`${balancer}/api/v1/sync/push`, {
          method: "POST",
          headers: {
            "content-type": "application/json",
            authorization: `Bearer ${token}`,
          },
          body,
        });
        await response.text();
        if (response.status !== 200)
          throw new Error(`push answered ${response.status}`);
        latencies.push(performance.now() - started);
        records += RECORDS;
      }
    }),
  );
  await sampler;
  const after = sample();
  const elapsed = (after.at - before.at) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    instances,
    rate: records / elapsed,
    p50: latencies[Math.floor(latencies.length / 2)],
    pushes: latencies.length,
    seconds: elapsed,
    records,
    cpu: spent(before, after),
    sessions,
  };
}

const f0 = (x) => Math.round(x).toLocaleString("en-US");
const f2 = (x) => x.toFixed(2);
// CPU seconds per 10,000 records do not depend on what else the machine runs; from their sum
// follows the rate the arrangement would reach with every core to itself.
function report(r) {
  const c = r.cpu;
  const busy = (x) => f2(x / r.seconds);
  const per10k = (x) => f2((x * 10_000) / r.records);
  const ours =
    c.instances.reduce((a, b) => a + b, 0) + c.postgres + c.haproxy + c.self;
  const s = r.sessions;
  const mean = (x) => f2(x / Math.max(1, s.samples));
  console.log(
    `  ${r.instances === 1 ? "one instance " : "two instances"}  ${f0(r.rate).padStart(7)} records/s` +
      `  (${r.pushes} pushes in ${r.seconds.toFixed(1)} s, p50 ${r.p50.toFixed(0)} ms a push)\n` +
      `      cores busy: instances ${c.instances.map(busy).join(" + ")}, PostgreSQL ${busy(c.postgres)},` +
      ` haproxy ${busy(c.haproxy)}, load generator ${busy(c.self)}, rest of the machine ${busy(c.others)}\n` +
      `      CPU s per 10,000 records: instances ${per10k(c.instances.reduce((a, b) => a + b, 0))},` +
      ` PostgreSQL ${per10k(c.postgres)}, haproxy ${per10k(c.haproxy)}, load generator ${per10k(c.self)};` +
      ` all cores to itself it would do ${f0((r.records / ours) * cores)} records/s\n` +
      `      PostgreSQL sessions, mean of ${s.samples} samples: running a statement ` +
      `${mean(s.active - s.locked)}, waiting for a lock ${mean(s.locked)}, idle in a ` +
      `transaction (the instance working) ${mean(s.idle)}`,
  );
}

const tokens = [];
for (let i = 0; i < CLIENTS; i++) tokens.push(await newAccount(i));
console.log(
  `push through HAProxy to PostgreSQL: ${CLIENTS} clients, each its own account, batches of ` +
    `${RECORDS} new task records, ${SECONDS} s a phase`,
);
// A short warm-up fills the instances' connection pools and PostgreSQL's caches.
await phase(2, tokens, 2);
const results = { 1: [], 2: [] };
for (let round = 0; round < ROUNDS; round++) {
  for (const n of [1, 2]) {
    const r = await phase(n, tokens);
    results[n].push(r);
    report(r);
  }
}
await haproxy("enable server instances/i2");
const best = (n) => Math.max(...results[n].map((r) => r.rate));
console.log(
  `  best of ${ROUNDS}: one instance ${f0(best(1))} records/s, two instances ${f0(best(2))} ` +
    `records/s, ratio ${f2(best(2) / best(1))} (target at least 1.6; ${cores} cores)`,
);
