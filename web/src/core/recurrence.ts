// Repeat rules of tasks and reminders: parsing, labels and the next occurrence. The rule texts
// and their meaning live in the core (core/calendar/recurrence.h).
import { localDate } from './dates';
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

export type RecurrenceRule =
  | { kind: 'monthly_last' }
  | { kind: 'every_n_days'; n: number }
  | { kind: 'yearly_nth_week'; month: number; week: number; weekday: number }
  | { kind: 'lunar_yearly'; month: number; leap: boolean; day: number }
  | { kind: 'lunar_monthly'; day: number }
  | { kind: 'workdays' };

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
  const next = answerOrNull<string>(wasm().nextOccurrence(civilDateTimeText(from), rule));
  return next === null ? null : parseCivilDateTime(next);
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
  return answerOrNull<RecurrenceRule>(wasm().parseCustomRule(rule));
}

export function isCustomRule(rule: string): boolean {
  return wasm().isCustomRule(rule);
}

/** The rule text of a custom rule, values clamped into their ranges. */
export function customRuleText(rule: RecurrenceRule): string {
  const [a, b, c] = customRuleArguments(rule);
  return answerOrThrow<string>(wasm().customRuleText(rule.kind, a, b, c), 'a custom rule');
}

function customRuleArguments(rule: RecurrenceRule): [number, number, number] {
  switch (rule.kind) {
    case 'every_n_days':
      return [rule.n, 0, 0];
    case 'yearly_nth_week':
      return [rule.month, rule.week, rule.weekday];
    case 'lunar_yearly':
      return [rule.month, rule.leap ? 1 : 0, rule.day];
    case 'lunar_monthly':
      return [rule.day, 0, 0];
    default:
      return [0, 0, 0];
  }
}

/** "每天", "每 3 天", "每年 6 月第 3 个周日", "农历每年腊月初八", "法定工作日", …; empty for no
 * rule and for unrecognised ones. */
export function recurrenceLabel(rule: string): string {
  return wasm().recurrenceLabel(rule);
}

/** The fields of a repeating task or reminder its repeat text reads. */
export interface RepeatFields {
  recurrence: unknown;
  /** A task's remaining occurrences; a reminder's total, of which `fired_count` have rung. null:
   * unlimited. */
  count?: unknown;
  fired_count?: unknown;
  finished?: unknown;
}

/**
 * The repeat text of each item, in one call: "每天 · 剩 3 次", "每周 · 无限", "重复 · 已结束"
 * (a rule without a label); empty for an item that does not repeat. A reminder's count is
 * reduced by the occurrences that have rung.
 */
export function repeatTexts(items: readonly RepeatFields[]): string[] {
  if (items.length === 0) return [];
  const fields = items.map((r) => ({
    recurrence: r.recurrence,
    count: r.count,
    fired_count: r.fired_count,
    finished: r.finished,
  }));
  return answerOrThrow<string[]>(wasm().repeatTexts(JSON.stringify(fields)), 'a repeat list');
}

/** The repeat text of one item; see repeatTexts. */
export function repeatText(item: RepeatFields): string {
  return repeatTexts([item])[0]!;
}
