import { beforeAll, describe, expect, it } from 'vitest';
import {
  parseChineseNumber,
  parseSmartInput,
  recognisedSomething,
  takeHashTags,
} from './smartInput';
import { initCoreForTests, loadCases } from './testCases';

interface SmartInputCase {
  n: number;
  today: string;
  text: string;
  want: { date: string | null; time: string | null; rule: string | null; text: string };
}
interface HashTagsCase {
  text: string;
  room: number;
  want: { tags: string[]; text: string } | null;
}
interface SmartInputTable {
  parseSmartInput: { about: string; cases: SmartInputCase[] }[];
  parseChineseNumber: { text: string; want: number | null }[];
  takeHashTags: { about: string; cases: HashTagsCase[] }[];
}

const table = loadCases<SmartInputTable>('smart_input_cases.json');

beforeAll(initCoreForTests);

describe('smart input in the wasm build', () => {
  describe.each(table.parseSmartInput)('$about', ({ cases }) => {
    it.each(cases)('$n: "$text" on $today', ({ today, text, want }) => {
      const got = parseSmartInput(text, today);
      expect(got).toEqual(want);
      expect(recognisedSomething(got!)).toBe(
        want.date !== null || want.time !== null || want.rule !== null,
      );
    });
  });
  it.each(table.parseChineseNumber)('parseChineseNumber("$text") = $want', ({ text, want }) => {
    expect(parseChineseNumber(text)).toBe(want);
  });
  describe.each(table.takeHashTags)('hash tags: $about', ({ cases }) => {
    it.each(cases)('"$text" with room $room', ({ text, room, want }) => {
      expect(takeHashTags(text, room)).toEqual(want);
    });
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

describe('hash tags at the boundary', () => {
  it.each([0.5, -1, 6, Number.NaN, Number.POSITIVE_INFINITY])('refuses room %s', (room) => {
    expect(takeHashTags('#工作', room)).toBeNull();
  });
  it('answers text holding a lone surrogate without throwing', () => {
    // How a lone surrogate crosses depends on the Emscripten version: as bytes that are not
    // UTF-8 (refused) or joined to the next code unit (read).
    const got = takeHashTags('#工作 \ud800', 5);
    expect(got === null || got.tags[0] === '工作').toBe(true);
  });
  it('keeps characters outside the basic plane whole, counting each as one', () => {
    expect(takeHashTags('#😀😀😀😀😀😀😀😀😀😀 看', 5)).toEqual({
      tags: ['😀😀😀😀😀😀😀😀😀😀'],
      text: '看',
    });
  });
});
