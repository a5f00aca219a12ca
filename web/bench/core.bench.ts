// The wasm core in Chromium: one month grid's Chinese-calendar cells (a single call of 42 days),
// cold and warm, and a year view. Prints its figures; it asserts nothing about speed.
import { test } from '@playwright/test';
import { injectCore } from '../e2e/support/bundle';

test('core: month grid labels in Chromium', async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto('/login');
  await injectCore(page);
  const figures = await page.evaluate(async () => {
    const core = window.TessalyCore;
    await core.initCore();
    const time = (step: () => unknown) => {
      const start = performance.now();
      step();
      return performance.now() - start;
    };
    const first = time(() => core.gridCellsFrom('2026-01-26', 42));
    const warm: number[] = [];
    for (let i = 0; i < 200; i++) warm.push(time(() => core.gridCellsFrom('2026-01-26', 42)));
    warm.sort((a, b) => a - b);
    const newMonths: number[] = [];
    for (let m = 1; m <= 12; m++) {
      const key = `2031-${String(m).padStart(2, '0')}-01`;
      newMonths.push(time(() => core.gridCellsFrom(key, 42)));
    }
    newMonths.sort((a, b) => a - b);
    return {
      firstCallMs: first,
      warmMedianMs: warm[100],
      warmP95Ms: warm[190],
      uncachedMonthMedianMs: newMonths[6],
    };
  });
  console.log(
    `core: month grid (42 cells, one call) in Chromium: first ${figures.firstCallMs.toFixed(1)} ms, ` +
      `warm median ${figures.warmMedianMs!.toFixed(3)} ms (p95 ${figures.warmP95Ms!.toFixed(3)} ms), ` +
      `a month of a year not yet computed ${figures.uncachedMonthMedianMs!.toFixed(2)} ms (median)`,
  );
});

test('core: countdown labels of a month grid and the countdown page in Chromium', async ({
  page,
}) => {
  test.setTimeout(120_000);
  await page.goto('/login');
  await injectCore(page);
  const figures = await page.evaluate(async () => {
    const core = window.TessalyCore;
    await core.initCore();
    const time = (step: () => unknown) => {
      const start = performance.now();
      step();
      return performance.now() - start;
    };
    // 500 countdown days over twenty years, half lunar, with every rule set the editor allows.
    const ruleSets = [
      ['yearly'],
      ['monthly', 'hundred_day', 'yearly'],
      ['hundred_day'],
      ['countup'],
      ['yearly', 'hundred_day'],
    ];
    const first = new Date(2005, 0, 1);
    const list = Array.from({ length: 500 }, (_, i) => {
      const d = new Date(first);
      d.setDate(d.getDate() + i * 17);
      const lunar = i % 2 === 1;
      return {
        id: `3f2b8c1e-0d4a-4c5b-9e7f-${100000000000 + i}`,
        title: `纪念日 ${i}`,
        target_date: core.toDateKey(d),
        rules: lunar && i % 5 === 1 ? ['hundred_day', 'yearly'] : ruleSets[i % 5]!,
        category: 'birthday',
        calendar: lunar ? 'lunar' : 'solar',
      };
    });
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
    const grid: number[] = [];
    const changed: number[] = [];
    // Paging months over an unchanged list, then a list changed before each call (one date
    // edited), which is read again.
    for (let i = 0; i < 60; i++) {
      grid.push(time(() => core.countdownMonthSummary(list, '2025-02-24', 42)));
    }
    for (let i = 0; i < 60; i++) {
      const edited = list.map((a, k) => (k === i ? { ...a, target_date: '2024-01-01' } : a));
      changed.push(time(() => core.countdownMonthSummary(edited, '2025-02-24', 42)));
    }
    const cards: number[] = [];
    // A changed list each time, as when the page shows after an edit.
    for (let i = 0; i < 20; i++) {
      const edited = list.map((a, k) => (k === i ? { ...a, title: `改 ${i}` } : a));
      cards.push(time(() => core.countdownCards(edited, '2025-03-12')));
    }
    return { gridMs: median(grid), changedMs: median(changed), cardsMs: median(cards) };
  });
  console.log(
    `core: countdown labels of a month grid (500 countdown days, half lunar) in Chromium: ` +
      `${figures.gridMs.toFixed(2)} ms over an unchanged list, ${figures.changedMs.toFixed(2)} ms ` +
      `after a change (median); the countdown page's 500 cards ${figures.cardsMs.toFixed(2)} ms`,
  );
});
