// Start-up of a signed-in user with an empty local database, in Chromium: time from navigation
// start to the first contentful paint, and to the first frame that shows the calendar route's
// content. Prints its figures; it asserts nothing about speed.
import { test } from '@playwright/test';
import { registerAccount } from '../e2e/support/session';

const ROUNDS = 7;
// The calendar route's month grid: the real one, or its placeholder while the first pull is due.
const CALENDAR_CONTENT = '.root__content .cal-month';

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
};

test('startup: first paint of the calendar route with an empty database', async ({
  browser,
  request,
}) => {
  // A real account's saved session, as sign-in leaves it; no request is needed to paint with it.
  const SESSION = JSON.stringify({ ...(await registerAccount(request)), role: 'user' });
  const paints: number[] = [];
  const routes: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(
      ({ session, selector }) => {
        localStorage.setItem('calendar.auth', session);
        // The frame after the route's content enters the document is the one that shows it.
        const seen = () => {
          if (!document.querySelector(selector)) return false;
          requestAnimationFrame(() => {
            (window as unknown as { routePaint: number }).routePaint = performance.now();
          });
          return true;
        };
        // Paint entries are read as they arrive; one read after load can miss them.
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (entry.name === 'first-contentful-paint') {
              (window as unknown as { fcp: number }).fcp = entry.startTime;
            }
          }
        }).observe({ type: 'paint', buffered: true });
        const observer = new MutationObserver(() => {
          if (seen()) observer.disconnect();
        });
        document.addEventListener('DOMContentLoaded', () => {
          if (!seen()) observer.observe(document.body, { childList: true, subtree: true });
        });
      },
      { session: SESSION, selector: CALENDAR_CONTENT },
    );
    await page.goto('/');
    await page.waitForFunction(() => 'routePaint' in window, null, { timeout: 30_000 });
    const { fcp, route } = await page.evaluate(() => ({
      fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? Number.NaN,
      route: (window as unknown as { routePaint: number }).routePaint,
    }));
    // The first round fills the browser's caches; the figures are of the warm starts.
    if (round > 0) {
      paints.push(fcp);
      routes.push(route);
    }
    await context.close();
  }
  console.log(
    `startup, empty database (median of ${ROUNDS - 1} warm starts): ` +
      `first contentful paint ${median(paints).toFixed(1)} ms, ` +
      `calendar route shown ${median(routes).toFixed(1)} ms after navigation start`,
  );
});
