// nearestCity over the whole region table in Chromium: cold (the first call of a page, which
// builds the locating list inside the core) and warm. Prints its figures; asserts nothing about
// speed.
import { test } from '@playwright/test';
import { injectModule } from '../e2e/support/bundle';

type WeatherCore = typeof import('./weatherCore');

declare global {
  interface Window {
    TessalyWeatherCore: WeatherCore;
  }
}

test('weather: nearestCity over the region table in Chromium', async ({ page }) => {
  test.setTimeout(180_000);
  const cold: number[] = [];
  let warm = { median: 0, p95: 0, table: 0 };
  for (let run = 0; run < 5; run++) {
    await page.goto('/login');
    await injectModule(page, 'bench/weatherCore.ts', 'TessalyWeatherCore');
    const figures = await page.evaluate(async () => {
      const core = window.TessalyWeatherCore;
      await core.initCore();
      const time = (step: () => unknown) => {
        const start = performance.now();
        step();
        return performance.now() - start;
      };
      // Tokyo: every item is visited and none is kept, the longest path through the list.
      const first = time(() => core.nearestCity(35.68, 139.65));
      const spots = Array.from({ length: 400 }, (_, i) => [
        18 + (i % 20) * 1.7,
        75 + Math.floor(i / 20) * 3,
      ]);
      const warmRuns = spots.map(([lat, lon]) => time(() => core.nearestCity(lat!, lon!)));
      warmRuns.sort((a, b) => a - b);
      const table = time(() => core.regionTable());
      return { first, median: warmRuns[200]!, p95: warmRuns[380]!, table };
    });
    cold.push(figures.first);
    if (run === 0) warm = { median: figures.median, p95: figures.p95, table: figures.table };
  }
  cold.sort((a, b) => a - b);
  console.log(
    `weather: nearestCity in Chromium: cold (first call of a page, builds the list) median ` +
      `${cold[2]!.toFixed(2)} ms (of ${cold.map((c) => c.toFixed(2)).join(', ')}); warm median ` +
      `${warm.median.toFixed(3)} ms (p95 ${warm.p95.toFixed(3)} ms); the region table to the ` +
      `picker, first call ${warm.table.toFixed(2)} ms. Targets: warm < 0.2 ms, cold < 20 ms.`,
  );
});
