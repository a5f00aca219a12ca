// The scaled-out arrangement of tools/scale-out/run.sh (PostgreSQL, several tessaly-server
// instances, HAProxy in front) as tests start and stop it: what it needs on this machine, its
// description file, and the captcha answers its shared database holds.
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const RUN_SH = join(repoRoot, 'tools/scale-out/run.sh');

/** DIR/scale-out.json, as run.sh --background writes it. */
export interface Arrangement {
  balancer: { url: string };
  postgres: { socket_dir: string; port: number; bin: string };
  data: string;
  instances: { name: string; url: string; pid: number; log: string; argv: string[] }[];
}

export function postgresBin(): string | null {
  if (process.env.TESSALY_PG_BIN) return process.env.TESSALY_PG_BIN;
  const base = '/usr/lib/postgresql';
  if (!existsSync(base)) return null;
  const versions = readdirSync(base)
    .filter(
      (v) => existsSync(join(base, v, 'bin/initdb')) && existsSync(join(base, v, 'bin/pg_ctl')),
    )
    .sort((a, b) => Number(b) - Number(a));
  return versions.length ? join(base, versions[0]!, 'bin') : null;
}

export function haproxyBin(): string | null {
  const candidates = [
    process.env.TESSALY_HAPROXY,
    ...(process.env.PATH ?? '').split(':').map((d) => join(d, 'haproxy')),
    '/usr/sbin/haproxy',
  ];
  return candidates.find((c): c is string => !!c && existsSync(c)) ?? null;
}

/** Why the arrangement cannot run here, or null when it can. */
export function missingScaleOutTools(): string | null {
  if (!postgresBin())
    return 'PostgreSQL server programs not found (Debian package postgresql, or TESSALY_PG_BIN)';
  if (!haproxyBin()) return 'haproxy not found (Debian package haproxy, or TESSALY_HAPROXY)';
  return null;
}

/** Starts the arrangement in `dir` (run.sh --background) and reads its description. */
export async function startArrangement(
  dir: string,
  server: string,
  options: string[],
): Promise<Arrangement> {
  await promisify(execFile)(RUN_SH, ['--background', '--dir', dir, ...options], {
    env: { ...process.env, TESSALY_SERVER: server },
    timeout: 110_000,
  }).catch((error: { stderr?: string; message: string }) => {
    throw new Error(`tools/scale-out/run.sh did not start: ${error.stderr || error.message}`);
  });
  return JSON.parse(readFileSync(join(dir, 'scale-out.json'), 'utf8')) as Arrangement;
}

/** Stops the arrangement in `dir` and removes it, with the database folder run.sh made for it. */
export function stopArrangement(dir: string): void {
  const pgDir = existsSync(join(dir, 'postgres.dir'))
    ? readFileSync(join(dir, 'postgres.dir'), 'utf8').trim()
    : '';
  execFileSync(RUN_SH, ['stop', dir], { stdio: 'ignore' });
  rmSync(dir, { recursive: true, force: true });
  if (pgDir && !pgDir.startsWith(dir)) rmSync(pgDir, { recursive: true, force: true });
}

/** The stored answer of a captcha challenge, read from the arrangement's shared database. */
export function captchaAnswerIn(arrangement: Arrangement, id: string): number {
  if (!/^[\w-]+$/.test(id)) throw new Error(`unexpected captcha id ${id}`);
  const { socket_dir, port, bin } = arrangement.postgres;
  const out = execFileSync(join(bin, 'psql'), [
    '-X',
    '-At',
    '-h',
    socket_dir,
    '-p',
    String(port),
    '-U',
    'postgres',
    '-d',
    'tessaly',
    '-c',
    `SELECT answer_x FROM captchas WHERE id = '${id}'`,
  ]);
  return Number(out.toString().trim());
}
