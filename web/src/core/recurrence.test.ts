import { beforeAll, describe, expect, it } from 'vitest';
import {
  customRuleText,
  isCustomRule,
  nextOccurrence,
  parseCivilDateTime,
  parseCustomRule,
  recurrenceLabel,
  repeatText,
  repeatTexts,
  type RecurrenceRule,
  type RepeatFields,
} from './recurrence';
import { initCoreForTests, loadCases } from './testCases';

interface RecurrenceTable {
  nextOccurrence: { from: string; rule: string; want: string | null }[];
  parseCustomRule: { rule: string; want: RecurrenceRule | null }[];
  recurrenceLabel: { rule: string; want: string }[];
  repeatText: { about: string; record: RepeatFields; want: string }[];
}

const table = loadCases<RecurrenceTable>('recurrence_cases.json');

function civil(text: string): Date {
  const date = parseCivilDateTime(text);
  if (!date) throw new Error(`not a date-time: ${text}`);
  return date;
}

beforeAll(initCoreForTests);

describe('repeat rules in the wasm build', () => {
  it.each(table.nextOccurrence)(
    'nextOccurrence($from, "$rule") = $want',
    ({ from, rule, want }) => {
      expect(nextOccurrence(civil(from), rule)).toEqual(want === null ? null : civil(want));
    },
  );
  it.each(table.parseCustomRule)('parseCustomRule("$rule")', ({ rule, want }) => {
    expect(parseCustomRule(rule)).toEqual(want);
    expect(isCustomRule(rule)).toBe(want !== null);
  });
  it.each(table.recurrenceLabel)('recurrenceLabel("$rule") = "$want"', ({ rule, want }) => {
    expect(recurrenceLabel(rule)).toBe(want);
  });
  it.each(table.repeatText)('repeatText: $about', ({ record, want }) => {
    expect(repeatText(record)).toBe(want);
  });
  it('answers a whole list in order', () => {
    const records = table.repeatText.map((c) => c.record);
    expect(repeatTexts(records)).toEqual(table.repeatText.map((c) => c.want));
    expect(repeatTexts([])).toEqual([]);
  });
});

describe('custom rule texts', () => {
  it.each<[RecurrenceRule, string]>([
    [{ kind: 'monthly_last' }, 'monthly_last'],
    [{ kind: 'every_n_days', n: 9 }, 'every_n_days:9'],
    [{ kind: 'every_n_days', n: 1 }, 'every_n_days:2'],
    [{ kind: 'yearly_nth_week', month: 6, week: 3, weekday: 7 }, 'yearly_nth_week:6-3-7'],
    [{ kind: 'lunar_yearly', month: 12, leap: false, day: 8 }, 'lunar_yearly:12-8'],
    [{ kind: 'lunar_yearly', month: 6, leap: true, day: 40 }, 'lunar_yearly:L6-30'],
    [{ kind: 'lunar_monthly', day: 0 }, 'lunar_monthly:1'],
    [{ kind: 'workdays' }, 'workdays'],
  ])('%j → %s', (rule, text) => {
    expect(customRuleText(rule)).toBe(text);
  });
  it('gives no occurrence for an invalid Date', () => {
    expect(nextOccurrence(new Date(Number.NaN), 'daily')).toBeNull();
  });
});
