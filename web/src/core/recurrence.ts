// Repeat rules of tasks and reminders: parsing, labels and the next occurrence. The rule texts
// and their meaning live in the core (core/calendar/recurrence.h).
import { localDate } from './dates';
import { wasm } from './module';

export type RecurrenceRule =
  | { kind: 'monthly_last' }
  | { kind: 'every_n_days'; n: number }
  | { kind: 'yearly_nth_week'; month: number; week: number; weekday: number };

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** A Date's local date and time as "YYYY-MM-DD HH:MM:SS.mmm", the core's date-time form. */
export function civilDateTimeText(d: Date): string {
  return (
    `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`
  );
}

/** The first occurrence after `from`, at the same local time of day; null when there is none. */
export function nextOccurrence(from: Date, rule: string): Date | null {
  if (Number.isNaN(from.getTime())) return null;
  return parseCivilDateTime(wasm().nextOccurrence(civilDateTimeText(from), rule));
}

/** The local Date of a "YYYY-MM-DD HH:MM:SS.mmm" text; null for any other text. */
export function parseCivilDateTime(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3})$/.exec(text);
  if (!m) return null;
  const [y, mo, d, h, mi, s, ms] = m.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  return localDate(y, mo, d, h, mi, s, ms);
}

export function parseCustomRule(rule: string): RecurrenceRule | null {
  const parsed = wasm().parseCustomRule(rule);
  return parsed ? (JSON.parse(parsed) as RecurrenceRule) : null;
}

export function isCustomRule(rule: string): boolean {
  return wasm().isCustomRule(rule);
}

/** The rule text of a custom rule, values clamped into their ranges. */
export function customRuleText(rule: RecurrenceRule): string {
  switch (rule.kind) {
    case 'monthly_last':
      return wasm().customRuleText(rule.kind, 0, 0, 0);
    case 'every_n_days':
      return wasm().customRuleText(rule.kind, rule.n, 0, 0);
    case 'yearly_nth_week':
      return wasm().customRuleText(rule.kind, rule.month, rule.week, rule.weekday);
  }
}

/** "每天", "每 3 天", "每年 6 月第 3 个周日", …; empty for no rule and for unrecognised ones. */
export function recurrenceLabel(rule: string): string {
  return wasm().recurrenceLabel(rule);
}
