// The command palette in Chromium, for a signed-in user on the calendar page: time from the
// Ctrl+K key press to the first frame that shows the palette, and from a keystroke in its input to
// the first frame that shows the filtered commands. Prints its figures; it asserts nothing about
// speed.
import { test } from '@playwright/test';
import { registerAccount } from '../e2e/support/session';

const ROUNDS = 25;

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
};
const p90 = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.ceil(sorted.length * 0.9) - 1]!;
};

/** Milliseconds from the key event to the document change, and to the frame that shows it. */
interface Shown {
  dom: number;
  frame: number;
}

interface BenchWindow {
  lastKeyDown: number;
  shown: Promise<Shown>;
}

test('palette: Ctrl+K to the first frame, keystroke to the filtered commands', async ({
  page,
  request,
}) => {
  const session = JSON.stringify({ ...(await registerAccount(request)), role: 'user' });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript((s) => {
    localStorage.setItem('calendar.auth', s);
    localStorage.setItem('calendar.onboarding.done.v1', '1');
    // The moment the key event was made, on the same clock as the frame callbacks.
    addEventListener(
      'keydown',
      (e) => {
        (window as unknown as BenchWindow).lastKeyDown = e.timeStamp;
      },
      true,
    );
  }, session);
  await page.goto('/');
  await page.locator('.root__content .cal-month').first().waitFor();

  // Arms a watch: the first frame after the document changes so that `check` holds.
  const arm = (check: 'palette' | 'rows') =>
    page.evaluate((check) => {
      const w = window as unknown as BenchWindow;
      const rows = () => document.querySelectorAll('.palette [role="option"]').length;
      const before = rows();
      const holds = () =>
        check === 'palette' ? document.querySelector('.palette') !== null : rows() !== before;
      w.shown = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!holds()) return;
          observer.disconnect();
          const dom = performance.now() - w.lastKeyDown;
          requestAnimationFrame(() => resolve({ dom, frame: performance.now() - w.lastKeyDown }));
        });
        observer.observe(document.body, { childList: true, subtree: true });
      });
    }, check);
  const shown = () => page.evaluate(() => (window as unknown as BenchWindow).shown);

  const opens: Shown[] = [];
  const keystrokes: Shown[] = [];
  const input = page.getByPlaceholder('输入命令或关键词…（新建 / 跳转 / 搜索）');
  for (let round = 0; round <= ROUNDS; round++) {
    await arm('palette');
    await page.keyboard.press('Control+k');
    const open = await shown();
    await input.waitFor();
    // "y" leaves the year view's row; Backspace brings every command back. The query is blank
    // again before the search's pause is over, so no search answer lands in between.
    const typed: Shown[] = [];
    for (const key of ['y', 'Backspace']) {
      await arm('rows');
      await page.keyboard.press(key);
      typed.push(await shown());
    }
    await page.keyboard.press('Escape');
    await input.waitFor({ state: 'detached' });
    // The first round warms the code paths; the figures are of the others.
    if (round > 0) {
      opens.push(open);
      keystrokes.push(...typed);
    }
  }
  // The frame figure includes the wait for the display's next refresh (up to 16.7 ms at 60 Hz).
  const figures = (values: Shown[]) =>
    (['dom', 'frame'] as const)
      .map((k) => {
        const v = values.map((x) => x[k]);
        return `${k === 'dom' ? 'in the document' : 'first frame'} ${median(v).toFixed(1)} / ${p90(v).toFixed(1)} ms`;
      })
      .join(', ');
  console.log(
    `palette (median / 90th percentile, ${ROUNDS} rounds): Ctrl+K to the palette: ` +
      `${figures(opens)}; keystroke to the filtered commands: ${figures(keystrokes)}`,
  );
});
