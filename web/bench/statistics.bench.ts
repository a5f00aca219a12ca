// The statistics page's figures in Chromium: one call of the wasm core over 50,000 tasks, two
// years of focus records and 100 countdown days, from the store's records to the figures the
// page draws (lists written, encoded, crossed, computed, read back); also the year view's
// squares over the same tasks. Prints its figures; it asserts nothing about speed.
import { test } from '@playwright/test';
import { injectCore } from '../e2e/support/bundle';

test('statistics: the page figures of 50,000 tasks and two years of focus in Chromium', async ({
  page,
}) => {
  test.setTimeout(120_000);
  await page.goto('/login');
  await injectCore(page);
  // The renderer's CPU time besides the wall time: on a machine shared with other work the wall
  // clock counts the time the page waited for a core.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const cpu = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return (metrics.find((m) => m.name === 'ProcessTime')?.value ?? Number.NaN) * 1000;
  };
  const cpuBefore = await cpu();
  const figures = await page.evaluate(async () => {
    const core = window.TessalyCore;
    await core.initCore();
    const today = '2025-03-12';
    const base = core.localDate(2025, 3, 12).getTime();
    const DAY = 86_400_000;
    const key = (offset: number) => core.toDateKey(new Date(base + offset * DAY + 12 * 3_600_000));
    const keys = Array.from({ length: 1200 }, (_, i) => key(i - 1100));
    // Tasks over the last three years and the next month, two in three done, created up to a
    // week before their day: the full records the store holds.
    const tasks = Array.from({ length: 50_000 }, (_, i) => {
      const day = (i * 7919) % 1126;
      return {
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        user_id: 'bench-user',
        created_at: base + (day - 1095 - (i % 7)) * DAY + (i % 86) * 1_000_000,
        updated_at: base,
        deleted_at: null,
        sub_account_id: null,
        date: keys[day + 5]!,
        content: `基准任务 ${i}`,
        completed: i % 3 !== 2,
        sort_order: 0,
        postpone_count: 0,
        recurrence: '',
        count: null,
        finished: false,
        priority: '',
        time: '',
        subtasks: [],
        tags: [],
      };
    });
    // Focus on four days in five over two years, a second device's record every third day.
    const record = (i: number, n: number) => ({
      id: `f-${i}-${n}`,
      user_id: 'bench-user',
      date: key(i - 730),
      sessions:
        n === 0 ? [25, 25, 50].map((m, s) => ({ s, m, t: null })) : [{ s: 9, m: 25, t: null }],
      sub_account_id: null,
      created_at: base,
      updated_at: base,
      deleted_at: null,
    });
    const focusDays: ReturnType<typeof record>[] = [];
    for (let i = 0; i <= 730; i++) {
      if (i % 5 === 0) continue;
      focusDays.push(record(i, 0));
      if (i % 3 === 0) focusDays.push(record(i, 1));
    }
    const ruleSets = [['yearly'], ['monthly', 'hundred_day', 'yearly'], ['hundred_day']];
    const anniversaries = Array.from({ length: 100 }, (_, i) => ({
      id: `a-${i}`,
      title: `纪念日 ${i}`,
      target_date: key(i * 29 - 3000),
      rules: i === 50 ? ['countup'] : ruleSets[i % 3]!,
      category: 'birthday',
      calendar: i % 2 === 0 ? 'solar' : 'lunar',
      color: '#8b5cf6',
    }));

    const time = (step: () => unknown) => {
      const start = performance.now();
      step();
      return performance.now() - start;
    };
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
    const run = () => core.statisticsFigures({ tasks, focusDays, anniversaries, today });
    const first = time(run);
    const page: number[] = [];
    for (let i = 0; i < 15; i++) page.push(time(run));
    const lists: number[] = [];
    for (let i = 0; i < 15; i++) {
      lists.push(time(() => new TextEncoder().encode(core.statisticsTaskList(tasks))));
    }
    const year: number[] = [];
    for (let i = 0; i < 15; i++) year.push(time(() => core.yearCompletions(tasks, 2024)));
    return { firstMs: first, medianMs: median(page), listMs: median(lists), yearMs: median(year) };
  });
  // 16 page figures, 15 lists and 15 year views ran between the two readings, with the setup.
  const cpuMs = (await cpu()) - cpuBefore;
  console.log(
    `statistics: the page's figures over 50,000 tasks, two years of focus records and 100 ` +
      `countdown days in Chromium: first ${figures.firstMs.toFixed(1)} ms, median ` +
      `${figures.medianMs.toFixed(1)} ms (target under 30 ms), of which writing and encoding the task ` +
      `list ${figures.listMs.toFixed(1)} ms; the year view's squares ${figures.yearMs.toFixed(1)} ms ` +
      `(renderer CPU over the whole run, setup included: ${cpuMs.toFixed(0)} ms)`,
  );
});
