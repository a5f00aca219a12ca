import { beforeAll, describe, expect, it } from 'vitest';
import { parseChineseNumber, parseSmartInput, recognisedSomething } from './smartInput';
import { initCoreForTests, loadCases } from './testCases';

interface SmartInputCase {
  n: number;
  today: string;
  text: string;
  want: { date: string | null; time: string | null; text: string };
}
interface SmartInputTable {
  parseSmartInput: { about: string; cases: SmartInputCase[] }[];
  parseChineseNumber: { text: string; want: number | null }[];
}

const table = loadCases<SmartInputTable>('smart_input_cases.json');

beforeAll(initCoreForTests);

describe('smart input in the wasm build', () => {
  describe.each(table.parseSmartInput)('$about', ({ cases }) => {
    it.each(cases)('$n: "$text" on $today', ({ today, text, want }) => {
      const got = parseSmartInput(text, today);
      expect(got).toEqual(want);
      expect(recognisedSomething(got!)).toBe(want.date !== null || want.time !== null);
    });
  });
  it.each(table.parseChineseNumber)('parseChineseNumber("$text") = $want', ({ text, want }) => {
    expect(parseChineseNumber(text)).toBe(want);
  });
});

describe('smart input at the boundary', () => {
  it('refuses a today that is not a real date key', () => {
    expect(parseSmartInput('明天开会', '2025-02-30')).toBeNull();
    expect(parseSmartInput('明天开会', '')).toBeNull();
  });
  it('keeps text that JavaScript holds as lone surrogates readable', () => {
    const got = parseSmartInput('明天 \ud800 开会', '2025-03-13');
    expect(got?.date).toBe('2025-03-14');
    expect(got?.text.endsWith('开会')).toBe(true);
  });
});
