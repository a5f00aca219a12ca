// Where the end-to-end run's own tessaly-server listens and keeps its data; the Playwright
// configuration starts it, and tests read its database and mail outbox as an operator would.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const e2ePort = Number(process.env.TESSALY_E2E_PORT ?? 8797);
export const e2eDataDir = join(tmpdir(), `tessaly-e2e-${e2ePort}`);

/** The year only the run's published holiday table knows. */
export const PUBLISHED_HOLIDAY_YEAR = 2098;

/**
 * Writes the holiday table the run's service publishes: the built-in one with a larger version
 * and one year more, as an operator publishes next year's schedule. Returns the file's path.
 */
export function writePublishedHolidayTable(): string {
  const inc = readFileSync(
    new URL('../../../core/calendar/holiday_table.inc', import.meta.url),
    'utf8',
  );
  const builtIn = /R"HOLIDAYS\(([\s\S]*)\)HOLIDAYS"/.exec(inc)?.[1];
  if (!builtIn) throw new Error('core/calendar/holiday_table.inc holds no table');
  const year = PUBLISHED_HOLIDAY_YEAR;
  const text =
    builtIn.replace(/^version (\d+)$/m, (_, v: string) => `version ${Number(v) + 1}`) +
    `year ${year}\nrest ${year}-10-01 ${year}-10-07 国庆节\nwork ${year}-10-11\n`;
  const file = join(tmpdir(), `tessaly-e2e-holidays-${e2ePort}.txt`);
  writeFileSync(file, text);
  return file;
}

/** The answer of a captcha challenge (the newest untried one when no id is given). */
export function captchaAnswer(id?: string, dataDir = e2eDataDir): number {
  if (id !== undefined && !/^[\w-]+$/.test(id)) throw new Error(`unexpected captcha id ${id}`);
  const where = id === undefined ? 'tried_at IS NULL' : `id = '${id}'`;
  const out = execFileSync('sqlite3', [
    join(dataDir, 'tessaly.db'),
    `SELECT answer_x FROM captchas WHERE ${where} ORDER BY created_at DESC LIMIT 1`,
  ]);
  return Number(out.toString().trim());
}

/** The newest code mailed to an address, from the service's outbox. */
export function mailedCode(email: string, dataDir = e2eDataDir): string {
  const outbox = join(dataDir, 'outbox');
  const mails = readdirSync(outbox)
    .sort()
    .reverse()
    .map((f) => readFileSync(join(outbox, f), 'utf8'))
    .filter((m) => m.includes(`To: <${email}>`));
  const code = /验证码是：(\d{6})/.exec(mails[0] ?? '')?.[1];
  if (!code) throw new Error(`no code mailed to ${email}`);
  return code;
}
