// How the interface sits in the window, in Chromium: the month grid fits the window at the
// desktop window's default and minimum sizes and on a phone, with or without a day full of
// tasks; the almanac's date line keeps its dates whole; the captcha's "验证成功" stays clear of
// the slider's knob; and the icons and the web manifest are served as what they are.
import { expect, test, type Page } from '@playwright/test';
import type { Task } from '../src/store';
import { taskRecord } from '../src/tasks/testTasks';
import { injectStore } from './support/bundle';
import { pageDateKey } from './support/dates';
import { withSavedSession } from './support/session';

/** Stores `tasks` in the page's local database as a device that has synchronised, and reloads. */
async function storeTasks(page: Page, userId: string, tasks: Task[]): Promise<void> {
  await injectStore(page);
  await page.evaluate(
    async ({ records, userId }) => {
      const repo = window.TessalyStore.localRepository();
      await repo.setMeta('auth_user_id', userId);
      await repo.setMeta('lastSyncAt', String(Date.now()));
      await repo.putTasks(records);
    },
    { records: tasks.map((t) => ({ ...t, user_id: userId })), userId },
  );
  await page.reload();
  // The narrow layout opens on the day panel; its "月历" shows the month grid.
  if ((page.viewportSize()?.width ?? 1280) <= 1023) {
    await page.getByRole('button', { name: '月历' }).click();
  }
  await expect(page.getByRole('grid', { name: '月视图' })).toBeVisible();
}

/** The calendar page of a new account; resolves to today and the account's user id. */
async function openCalendar(page: Page): Promise<{ today: string; userId: string }> {
  const { userId } = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const today = await pageDateKey(page);
  await storeTasks(page, userId, []);
  return { today, userId };
}

/** Ten tasks on one day: far more than a cell has room for. */
const busyDay = (date: string) =>
  Array.from({ length: 10 }, (_, i) =>
    taskRecord(`busy-${i}`, { date, content: `一件很长很长的事情第${i + 1}件`, created_at: i }),
  );

interface Fit {
  viewport: { width: number; height: number };
  documentHeight: number;
  /** How far the content area scrolls, beyond what it shows. */
  contentOverflow: number;
  /** The bottom of the last grid row, and where the window's visible part ends above it. */
  lastRowBottom: number;
  visibleBottom: number;
  gridBottom: number;
}

/** The page's own measure of whether the month grid fits the window. */
function measureFit(page: Page): Promise<Fit> {
  return page.evaluate(() => {
    const grid = document.querySelector('.cal-month')!;
    const cells = [...grid.querySelectorAll('[role="gridcell"]')];
    const content = document.querySelector('.root__content')!;
    // The narrow layout's bottom bar stands over the page; rows must end above it.
    const bar = document.querySelector('.root__bottom-bar');
    return {
      viewport: { width: innerWidth, height: innerHeight },
      documentHeight: document.documentElement.scrollHeight,
      contentOverflow: content.scrollHeight - content.clientHeight,
      lastRowBottom: Math.max(...cells.map((c) => c.getBoundingClientRect().bottom)),
      visibleBottom: bar ? bar.getBoundingClientRect().top : innerHeight,
      gridBottom: grid.getBoundingClientRect().bottom,
    };
  });
}

function expectFits(fit: Fit) {
  const where = JSON.stringify(fit);
  expect(fit.documentHeight, where).toBeLessThanOrEqual(fit.viewport.height);
  expect(fit.contentOverflow, where).toBeLessThanOrEqual(0);
  expect(fit.lastRowBottom, where).toBeLessThanOrEqual(fit.visibleBottom);
  expect(fit.lastRowBottom, where).toBeLessThanOrEqual(fit.gridBottom);
}

const SIZES = [
  { width: 1400, height: 900, name: 'the default window' },
  { width: 900, height: 600, name: 'the smallest window' },
  { width: 1024, height: 600, name: 'the narrowest wide layout' },
  { width: 390, height: 740, name: 'a phone' },
];

for (const size of SIZES) {
  test(`the month grid fits ${size.name} (${size.width}×${size.height}), also with a full day`, async ({
    page,
  }) => {
    await page.setViewportSize(size);
    const { today, userId } = await openCalendar(page);
    expectFits(await measureFit(page));

    await storeTasks(page, userId, busyDay(today));
    const cell = page.locator(`.cal-month [data-date="${today}"]`);
    const more = cell.locator('.cal-cell__more');
    await expect(more).toHaveText('+7 更多');
    expectFits(await measureFit(page));
    // The overflow line stays inside its cell, in sight.
    const [cellBox, moreBox] = [await cell.boundingBox(), await more.boundingBox()];
    expect(moreBox!.y + moreBox!.height).toBeLessThanOrEqual(cellBox!.y + cellBox!.height + 0.5);

    // The almanac panel beside the grid (a sheet over it on the narrow layout) adds nothing.
    await page.getByRole('button', { name: '黄历' }).click();
    await expect(page.locator('.cal-almanac__caption')).toBeVisible();
    expectFits(await measureFit(page));
  });
}

test("the almanac's date line never breaks inside a date", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openCalendar(page);
  await page.getByRole('button', { name: '黄历' }).click();
  const panel = page.locator('.cal-almanac');
  // The longest dates: two-digit months and days, and long lunar names.
  for (const [y, m, d] of [
    ['2025', '12', '31'],
    ['2024', '11', '30'],
    ['2100', '12', '28'],
  ] as const) {
    await panel.getByRole('textbox', { name: '年' }).fill(y);
    await panel.getByRole('textbox', { name: '月' }).fill(m);
    await panel.getByRole('textbox', { name: '日' }).fill(d);
    await panel.getByRole('textbox', { name: '日' }).press('Enter');
    await expect(panel.locator('.cal-almanac__date')).toHaveText(`${y}年${m}月${d}日`);
    const lines = await panel.evaluate((root) => {
      const lineCount = (el: Element) => {
        const tops = new Set([...el.getClientRects()].map((r) => Math.round(r.top)));
        return tops.size;
      };
      const row = root.querySelector('.cal-almanac__dates')!;
      const rowTops = [...row.children].map((c) => c.getBoundingClientRect());
      return {
        parts: [...root.querySelectorAll('.cal-almanac__part')].map(lineCount),
        // Every box of the date row, with its word, on one line inside the panel.
        rowOnOneLine: rowTops.every(
          (r) => r.top < rowTops[0]!.bottom && r.bottom > rowTops[0]!.top,
        ),
        rowInside: row.scrollWidth <= row.clientWidth,
        words: [...row.querySelectorAll('.cal-almanac__field')].map(lineCount),
      };
    });
    expect(lines, `${y}-${m}-${d}`).toEqual({
      parts: [1, 1, 1],
      rowOnOneLine: true,
      rowInside: true,
      words: [1, 1, 1],
    });
  }
});

test('"验证成功" stays clear of the knob wherever the captcha is solved', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  // The service says yes to any position, so the knob can be left anywhere on the track.
  await page.route('**/api/v1/captcha/verify', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: '{"data":null}' }),
  );
  for (const share of [0.02, 0.3, 0.5, 0.7, 1]) {
    await page.goto('/login');
    const knob = page.getByRole('slider', { name: '拼图滑块' });
    await expect(page.getByRole('status')).toHaveText('拖动滑块把拼图块对准缺口');
    const knobBox = (await knob.boundingBox())!;
    const trackBox = (await knob.locator('..').boundingBox())!;
    const startX = knobBox.x + knobBox.width / 2;
    const y = knobBox.y + knobBox.height / 2;
    await page.mouse.move(startX, y);
    await page.mouse.down();
    await page.mouse.move(startX + share * (trackBox.width - knobBox.width), y, { steps: 8 });
    await page.mouse.up();
    const text = page.locator('.captcha__track-text');
    await expect(text).toHaveText('✓ 验证成功');
    const [t, k, track] = await Promise.all([
      text.evaluate((el) => {
        // The glyphs' own box, not the span's.
        const range = document.createRange();
        range.selectNodeContents(el);
        const r = range.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      }),
      knob.boundingBox(),
      knob.locator('..').boundingBox(),
    ]);
    const where = `knob at ${share}: text ${JSON.stringify(t)}, knob ${JSON.stringify(k)}`;
    expect(t.right <= k!.x || t.left >= k!.x + k!.width, where).toBe(true);
    expect(t.left, where).toBeGreaterThanOrEqual(track!.x);
    expect(t.right, where).toBeLessThanOrEqual(track!.x + track!.width);
  }
});

/** Width and height from a PNG's signature and IHDR chunk, or null for anything else. */
function pngSize(bytes: Buffer): { width: number; height: number } | null {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature)) return null;
  if (bytes.subarray(12, 16).toString('latin1') !== 'IHDR') return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test('the icons and the web manifest are served as themselves', async ({ page }) => {
  for (const [path, size] of [
    ['/apple-touch-icon.png', 180],
    ['/icon-192.png', 192],
    ['/icon-512.png', 512],
  ] as const) {
    const answer = await page.request.get(path);
    expect(answer.status(), path).toBe(200);
    expect(answer.headers()['content-type'], path).toBe('image/png');
    expect(pngSize(await answer.body()), path).toEqual({ width: size, height: size });
  }

  const svg = await page.request.get('/icon.svg');
  expect(svg.status()).toBe(200);
  expect(svg.headers()['content-type']).toBe('image/svg+xml');
  expect(await svg.text()).toMatch(/^<svg [^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);

  const manifest = await page.request.get('/site.webmanifest');
  expect(manifest.status()).toBe(200);
  expect(manifest.headers()['content-type']).toBe('application/manifest+json');
  const app = (await manifest.json()) as Record<string, unknown>;
  expect(app).toMatchObject({
    name: 'Tessaly',
    start_url: '/',
    display: 'standalone',
    theme_color: '#0d9488',
  });
  const icons = app.icons as { src: string; sizes: string; type: string }[];
  expect(icons).toEqual(
    expect.arrayContaining([
      { src: '/icon-192.png', sizes: '192x192', type: 'image/png' },
      { src: '/icon-512.png', sizes: '512x512', type: 'image/png' },
    ]),
  );

  // The sign-in page shows the logo, and the page names its icons and manifest.
  await page.goto('/login');
  const logo = page.locator('img.login__icon');
  await expect(logo).toBeVisible();
  await expect
    .poll(() => logo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0))
    .toBe(true);
  const links = await page.evaluate(() =>
    [...document.querySelectorAll('link[rel]')].map((l) => [
      l.getAttribute('rel'),
      l.getAttribute('href'),
    ]),
  );
  expect(links).toEqual(
    expect.arrayContaining([
      ['icon', '/icon.svg'],
      ['apple-touch-icon', '/apple-touch-icon.png'],
      ['manifest', '/site.webmanifest'],
    ]),
  );
  // The theme colour is the interface's brand colour.
  const brand = await page.evaluate(() =>
    getComputedStyle(document.documentElement).getPropertyValue('--brand').trim(),
  );
  expect(brand).toBe(app.theme_color);
});
