// Two browsers of one account, each served by its own instance of the service over one PostgreSQL
// database, with the poll switched off: an edit on one shows on the other within a second, the
// notice crossing from one instance to the other through the database.
import { chmodSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { expect, request as requests, test, type Page } from '@playwright/test';
import { sessionOf, TEST_PASSWORD, type ApiCall, type SavedSession } from './support/accounts';
import { pageDateKey } from './support/dates';
import { channelReady, dayDialog, openBrowser } from './support/live';
import {
  captchaAnswerIn,
  missingScaleOutTools,
  stopArrangement,
  startArrangement,
  type Arrangement,
} from './support/scaleOut';
import { mailedCode } from './support/server';
import { playwrightCall, saveSession } from './support/session';

const SERVER = resolve(process.env.TESSALY_SERVER ?? '../build/service/tessaly-server');
const ARRIVES_WITHIN = 1_000;
const missing = missingScaleOutTools();

let dir = '';
let arrangement: Arrangement;

test.beforeAll(async () => {
  if (missing) return;
  test.setTimeout(150_000);
  dir = mkdtempSync(join(tmpdir(), 'tessaly-live-scaled-'));
  chmodSync(dir, 0o755); // PostgreSQL runs as the user postgres when the tests run as root
  arrangement = await startArrangement(dir, SERVER, [
    '--instances',
    '2',
    '--no-fsync',
    '--web',
    resolve('dist'),
    '--rate-limit-scale',
    '100',
  ]);
});

test.afterAll(() => {
  if (!dir) return;
  stopArrangement(dir);
});

/** A solved captcha of the arrangement's shared database. */
async function solved(call: ApiCall): Promise<string> {
  const { id } = await call<{ id: string }>('GET', '/captcha/challenge');
  await call('POST', '/captcha/verify', { id, x: captchaAnswerIn(arrangement, id) });
  return id;
}

/** A new account registered through the first instance and a second device signed in through the other. */
async function accountOnBothInstances(): Promise<[SavedSession, SavedSession]> {
  const [first, second] = await Promise.all(
    arrangement.instances.map(async ({ url }) =>
      playwrightCall(await requests.newContext({ baseURL: url })),
    ),
  );
  const email = `跨实例${Date.now()}@example.cn`;
  await first!('POST', '/auth/register', {
    email,
    password: TEST_PASSWORD,
    captcha_id: await solved(first!),
  });
  const device = (call: ApiCall, path: string, body: object) =>
    call<Record<string, string>>('POST', path, {
      ...body,
      email,
      device_id: crypto.randomUUID(),
      device_name: 'e2e',
      device_type: 'web',
    }).then(sessionOf);
  const a = await device(first!, '/auth/verify-email', {
    code: mailedCode(email, arrangement.data),
  });
  const b = await device(second!, '/auth/login', {
    password: TEST_PASSWORD,
    captcha_id: await solved(second!),
  });
  return [a, b];
}

test('an edit shows on a device served by another instance through the live channel alone', async ({
  browser,
}) => {
  test.skip(missing !== null, missing ?? '');
  test.setTimeout(90_000);
  const [sessionA, sessionB] = await accountOnBothInstances();
  const a = await openBrowser(browser, arrangement.instances[0]!.url);
  const b = await openBrowser(browser, arrangement.instances[1]!.url);
  await saveSession(a.page, sessionA);
  await saveSession(b.page, sessionB);
  const ready = [channelReady(a.page), channelReady(b.page)];
  await a.page.goto('/');
  await b.page.goto('/');
  await Promise.all(ready);
  const today = await pageDateKey(a.page);
  const cellOf = (page: Page) => page.locator(`.cal-month [data-date="${today}"]`);

  const dialog = await dayDialog(a.page, today);
  const input = dialog.getByPlaceholder('输入任务，回车添加');
  await input.fill('跨实例同步');
  await input.press('Enter');
  await expect(cellOf(b.page).getByText('跨实例同步')).toBeVisible({ timeout: ARRIVES_WITHIN });
  await a.page.keyboard.press('Escape');

  const other = await dayDialog(b.page, today);
  const otherInput = other.getByPlaceholder('输入任务，回车添加');
  await otherInput.fill('反向');
  await otherInput.press('Enter');
  await expect(cellOf(a.page).getByText('反向')).toBeVisible({ timeout: ARRIVES_WITHIN });

  await a.context.close();
  await b.context.close();
});
