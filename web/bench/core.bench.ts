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
