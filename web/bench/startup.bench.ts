// Start-up of a signed-in user in Chromium, with an empty local database and with 10,000 tasks in
// it: time from navigation start to the first contentful paint, and to the first frame that shows
// the month grid (the real one: every start measured here follows a finished synchronisation).
// Each round is a fresh browser context that visits the page once (filling the caches, syncing,
// and in the second case seeding the database the way the interface stores tasks, then starting
// once more unmeasured) and is then measured on its next start. Besides the two figures it prints the page's own start-up marks and
// the loading of its files, which show where the time goes. It asserts nothing about speed.
import { test, type Browser, type APIRequestContext } from '@playwright/test';
import { yearOfTasks } from './yearOfTasks';
import { injectStore } from '../e2e/support/bundle';
import { pageDateKey } from '../e2e/support/dates';
import { GUIDE_DONE_KEY, registerAccount } from '../e2e/support/session';

const ROUNDS = 7;
const MONTH_GRID = '.root__content .cal-month:not(.cal-month--placeholder)';

const median = (values: number[]) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)]! : Number.NaN;
};

interface Start {
  fcp: number;
  grid: number;
  /** The page's `tessaly:` marks and the ends of its files' loading, ms after navigation start. */
  marks: Record<string, number>;
}

/** One start of a fresh context after a first visit; `tasks` are stored between the two. */
async function measuredStart(
  browser: Browser,
  request: APIRequestContext,
  tasks: number,
): Promise<Start> {
  const session = await registerAccount(request);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(
    ({ s, guideKey, selector }) => {
      localStorage.setItem('calendar.deviceId', s.deviceId);
      localStorage.setItem('calendar.auth', JSON.stringify({ ...s, role: 'user' }));
      localStorage.setItem(guideKey, '1');
      const w = window as unknown as { fcp?: number; gridPaint?: number };
      // The frame after the grid enters the document is the one that shows it.
      const seen = () => {
        if (!document.querySelector(selector)) return false;
        requestAnimationFrame(() => {
          w.gridPaint = performance.now();
        });
        return true;
      };
      // Paint entries are read as they arrive; one read after load can miss them.
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          if (entry.name === 'first-contentful-paint') w.fcp = entry.startTime;
        }
      }).observe({ type: 'paint', buffered: true });
      const observer = new MutationObserver(() => {
        if (seen()) observer.disconnect();
      });
      document.addEventListener('DOMContentLoaded', () => {
        if (!seen()) observer.observe(document.body, { childList: true, subtree: true });
      });
    },
    { s: session, guideKey: GUIDE_DONE_KEY, selector: MONTH_GRID },
  );
  await page.goto('/');
  // The first visit has synchronised once when the real grid replaces the placeholder.
  await page.waitForFunction(() => 'gridPaint' in window, null, { timeout: 30_000 });
  if (tasks > 0) {
    const records = yearOfTasks(tasks, await pageDateKey(page), session.userId);
    await injectStore(page);
    await page.evaluate(async (rows) => {
      await window.TessalyStore.localRepository().putTasks(rows);
    }, records);
    // One start that is not measured: the database settles after taking 10,000 rows at once,
    // as a user's has long done.
    await page.goto('/');
    await page.waitForSelector(`${MONTH_GRID} [data-task-id]`, { timeout: 30_000 });
  }
  await page.goto('/');
  await page.waitForFunction(() => 'gridPaint' in window && 'fcp' in window, null, {
    timeout: 30_000,
  });
  if (tasks > 0) await page.waitForSelector(`${MONTH_GRID} [data-task-id]`, { timeout: 30_000 });
  const start = await page.evaluate(() => {
    const w = window as unknown as { fcp: number; gridPaint: number };
    const marks: Record<string, number> = {};
    for (const mark of performance.getEntriesByType('mark')) {
      if (mark.name.startsWith('tessaly:') && !(mark.name in marks)) {
        marks[mark.name] = mark.startTime;
      }
    }
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    marks['html loaded'] = nav.responseEnd;
    marks['DOMContentLoaded'] = nav.domContentLoadedEventEnd;
    for (const entry of performance.getEntriesByType('resource') as PerformanceResourceTiming[]) {
      const file = new URL(entry.name).pathname.split('/').pop() ?? '';
      if (!/\.(js|css|wasm|woff2?)$/.test(file) || file === 'host-bridge.js') continue;
      const kind = file.replace(/^.*\./, '');
      const label = /^tessaly-core/.test(file)
        ? file
        : `${kind} ${file.replace(/-[\w-]{8}\./, '.')}`;
      marks[`${label} loaded`] = entry.responseEnd;
    }
    return { fcp: w.fcp, grid: w.gridPaint, marks };
  });
  await context.close();
  return start;
}

async function startupCase(
  browser: Browser,
  request: APIRequestContext,
  tasks: number,
): Promise<{ fcp: number; grid: number; marks: [string, number][] }> {
  const starts: Start[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    starts.push(await measuredStart(browser, request, tasks));
  }
  const names = [...new Set(starts.flatMap((s) => Object.keys(s.marks)))];
  const marks = names
    .map((name): [string, number] => [name, median(starts.map((s) => s.marks[name] ?? NaN))])
    .sort((a, b) => a[1] - b[1]);
  return {
    fcp: median(starts.map((s) => s.fcp)),
    grid: median(starts.map((s) => s.grid)),
    marks,
  };
}

test('startup: first paint and month grid, empty database and 10,000 tasks', async ({
  browser,
  request,
}) => {
  test.setTimeout(600_000);
  const cases = [
    { label: 'empty database', tasks: 0 },
    { label: '10,000 tasks', tasks: 10_000 },
  ];
  const results = [];
  for (const c of cases) results.push({ ...c, ...(await startupCase(browser, request, c.tasks)) });
  const [empty] = results;
  for (const r of results) {
    const ratio =
      r === empty
        ? 'the reference'
        : `${(r.fcp / empty!.fcp).toFixed(2)}× and ${(r.grid / empty!.grid).toFixed(2)}× the empty database's`;
    console.log(
      `startup, ${r.label} (median of ${ROUNDS} starts): first contentful paint ` +
        `${r.fcp.toFixed(1)} ms, month grid shown ${r.grid.toFixed(1)} ms after navigation ` +
        `start (${ratio})`,
    );
    console.log(
      r.marks.map(([name, at]) => `    ${at.toFixed(1).padStart(7)} ms  ${name}`).join('\n'),
    );
  }
});
