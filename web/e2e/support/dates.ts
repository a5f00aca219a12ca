// Dates as the page sees them: its own local calendar, which may differ from the test runner's.
import type { Page } from '@playwright/test';

/** The page's local date key ("2026-12-16") of today, or of `days` days from today. */
export function pageDateKey(page: Page, days = 0): Promise<string> {
  return page.evaluate((offset) => {
    const d = new Date();
    d.setDate(d.getDate() + offset);
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  }, days);
}
