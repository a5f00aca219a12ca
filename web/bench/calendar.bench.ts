// The calendar page in Chromium with 10,000 tasks in the local database: the first paint of the
// month view after the stores are hydrated, and the time from a task edit (a task dropped on
// another day) to the updated cell. Prints its figures; it asserts nothing about speed.
import { expect, test, type Page } from '@playwright/test';
import { yearOfTasks } from './yearOfTasks';
import { injectStore } from '../e2e/support/bundle';
import { pageDateKey } from '../e2e/support/dates';
import { withSavedSession } from '../e2e/support/session';

const COUNT = 10_000;
const RELOADS = 5;
const EDITS = 30;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const worst = (xs: number[]) => Math.max(...xs);

/** Resolves, in the page, with the ms from the hydrate mark to the frame after the grid shows. */
async function watchFirstPaint(page: Page) {
  await page.addInitScript(() => {
    const w = window as unknown as { paintAfterHydrate: Promise<number> };
    w.paintAfterHydrate = new Promise((resolve) => {
      const check = () => {
        if (!document.querySelector('.cal-month [data-task-id]')) return false;
        requestAnimationFrame(() => {
          const mark = performance.getEntriesByName('tessaly:hydrated')[0];
          resolve(mark ? performance.now() - mark.startTime : Number.NaN);
        });
        return true;
      };
      const observer = new MutationObserver(() => {
        if (check()) observer.disconnect();
      });
      document.addEventListener('DOMContentLoaded', () =>
        observer.observe(document.body, { childList: true, subtree: true }),
      );
    });
  });
}

test('calendar: month view with 10,000 tasks', async ({ page }) => {
  test.setTimeout(300_000);
  await page.setViewportSize({ width: 1440, height: 900 });
  const { userId } = await withSavedSession(page);
  await page.goto('/');
  await expect(page.getByRole('button', { name: '今天' })).toBeVisible();
  const today = await pageDateKey(page);
  const tasks = yearOfTasks(COUNT, today, userId);
  await injectStore(page);
  await page.evaluate(
    async ({ records, userId }) => {
      const repo = window.TessalyStore.localRepository();
      await repo.setMeta('auth_user_id', userId);
      await repo.setMeta('lastSyncAt', String(Date.now()));
      await repo.putTasks(records);
    },
    { records: tasks, userId },
  );

  await watchFirstPaint(page);
  const paints: number[] = [];
  for (let i = 0; i < RELOADS; i++) {
    await page.reload();
    paints.push(
      await page.evaluate(
        () => (window as unknown as { paintAfterHydrate: Promise<number> }).paintAfterHydrate,
      ),
    );
  }

  // Edits: one open task dropped back and forth between two days of the displayed month; each
  // time from the drop to the target cell's update, and to the next frame.
  const movable = tasks.find((t) => t.date.startsWith(today.slice(0, 7)) && !t.completed)!;
  const other = `${today.slice(0, 7)}-${movable.date.endsWith('-15') ? '16' : '15'}`;
  const edits = await page.evaluate(
    async ({ id, days, rounds }) => {
      const dom: number[] = [];
      const frame: number[] = [];
      for (let i = 0; i < rounds; i++) {
        const to = days[(i + 1) % 2]!;
        const cell = document.querySelector(`.cal-month [data-date="${to}"]`)!;
        const data = new DataTransfer();
        data.setData('application/x-tessaly-task', id);
        // The cell changes when the task arrives: its line, or its "+{n} 更多" count when
        // the task sorts below the three lines a cell shows. A lost update shows as NaN.
        const shown = new Promise<number>((resolve) => {
          const observer = new MutationObserver(() => {
            observer.disconnect();
            resolve(performance.now());
          });
          observer.observe(cell, { childList: true, subtree: true, characterData: true });
          setTimeout(() => {
            observer.disconnect();
            resolve(Number.NaN);
          }, 2_000);
        });
        const t0 = performance.now();
        cell.dispatchEvent(
          new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }),
        );
        cell.dispatchEvent(
          new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }),
        );
        const visible = await shown;
        dom.push(visible - t0);
        await new Promise((r) => requestAnimationFrame(() => r(null)));
        frame.push(performance.now() - t0);
        // Let the write and the merge of this edit finish before the next one.
        await new Promise((r) => setTimeout(r, 150));
      }
      return { dom, frame };
    },
    { id: movable.id, days: [movable.date, other], rounds: EDITS },
  );

  console.log(
    `calendar: first paint of the month view after hydrate (10,000 tasks, ${RELOADS} reloads): ` +
      `median ${median(paints).toFixed(1)} ms, worst ${worst(paints).toFixed(1)} ms (target < 300 ms)`,
  );
  console.log(
    `calendar: task edit to updated cell (${EDITS} drops): in the DOM median ` +
      `${median(edits.dom).toFixed(2)} ms (worst ${worst(edits.dom).toFixed(2)} ms); ` +
      `to the next frame median ${median(edits.frame).toFixed(1)} ms (target < 16 ms)`,
  );
});
