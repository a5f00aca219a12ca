// The wasm build answers the same countdown and vCard tables as the native tests (core/testdata).
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  countdownCards,
  countdownCategories,
  countdownDayLabels,
  countdownMonthSummary,
  labelListOf,
  countdownRuleName,
  milestoneLabels,
  readBirthdays,
  VCARD_MAX_BYTES,
  type AnniversaryRuleFields,
  type CountdownCard,
  type CountdownCategory,
  type CountdownDayLabel,
} from './countdowns';
import { addDays } from './dates';
import { wasm } from './module';
import { initCoreForTests, loadCases } from './testCases';

type Fields = Partial<Omit<AnniversaryRuleFields, 'target_date' | 'rules'>> & {
  target_date?: unknown;
  rules?: unknown[];
};

interface Table {
  labels: { name: string; anniversary: Fields; days: Record<string, string[]> }[];
  cards: {
    name: string;
    anniversary: Fields;
    today: string;
    want: Pick<CountdownCard, 'hitDate' | 'mode' | 'days' | 'subText'>;
  }[];
  texts: { name: string; anniversary: Fields; lunarText: string | null; dateLine: string }[];
  categories: CountdownCategory[];
  unknownCategories: string[];
  ruleNames: { rules: string[]; names: string[] };
  noTarget: Fields[];
  month: {
    anniversaries: Fields[];
    firstDay: string;
    dayCount: number;
    want: CountdownDayLabel[][];
  };
  refused: { lists: string[]; days: string[]; dayCounts: number[] };
}

interface Contact {
  name: string;
  month: number | null;
  day: number | null;
  year: number | null;
  reason: string | null;
}

interface VCardTable {
  files: { file: string; about: string; contacts: Contact[] }[];
  refused: { file: string; error: string }[];
  texts: ({ text: string; error: string } | { text: string; contacts: Contact[] })[];
  tooLarge: { bytes: number; error: string };
}

const table = loadCases<Table>('countdown_cases.json');
const vcards = loadCases<VCardTable>('vcard/cases.json');
const vcardDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../../core/testdata/vcard');

/** A record from a case, the way the stores hold it: absent fields take the stored defaults. The
 * cases may hold wrongly typed fields, which cross as they are. */
function record(fields: Fields, id = 'x'): AnniversaryRuleFields {
  return {
    id,
    title: '',
    target_date: '',
    rules: [],
    category: 'default',
    calendar: 'solar',
    ...fields,
  } as AnniversaryRuleFields;
}

/** The file read as text, as the import screen reads it (bytes that are not UTF-8 become U+FFFD). */
function vcardText(file: string): string {
  return readFileSync(resolve(vcardDir, file), 'utf8');
}

/** What the reader answers, in the table's one-list form. */
function asTable(text: string): Contact[] | { error: string } {
  const read = readBirthdays(text);
  if ('error' in read) return { error: read.error };
  return [
    ...read.contacts.map((c) => ({ ...c, reason: null })),
    ...read.skipped.map((s) => ({ name: s.name, reason: s.reason })),
  ] as Contact[];
}

/** The table's contacts in the same order: usable ones first, then the skipped ones. */
function split(contacts: Contact[]): Contact[] {
  const usable = contacts.filter((c) => c.reason === null);
  const skipped = contacts
    .filter((c) => c.reason !== null)
    .map((c) => ({ name: c.name, reason: c.reason }) as Contact);
  return [...usable, ...skipped];
}

beforeAll(initCoreForTests);

describe('countdown rules', () => {
  it.each(table.labels)('labels: $name', ({ anniversary, days }) => {
    for (const [day, want] of Object.entries(days)) {
      expect([day, milestoneLabels(record(anniversary), day)]).toEqual([day, want]);
    }
  });

  it.each(table.cards)('card: $name', ({ anniversary, today, want }) => {
    const [card] = countdownCards([record(anniversary, 'c1')], today);
    expect(card).toMatchObject({
      ...want,
      id: 'c1',
      title: anniversary.title,
      targetDate: anniversary.target_date,
    });
  });

  it.each(table.texts)('date line: $name', ({ anniversary, lunarText, dateLine }) => {
    const [card] = countdownCards([record({ ...anniversary, rules: ['yearly'] })], '2025-03-01');
    if (card) {
      expect([card.lunarText, card.dateLine]).toEqual([lunarText, dateLine]);
    } else {
      // A target that names no day has no card to carry its texts.
      expect(lunarText).toBeNull();
    }
  });

  it('gives the category of each card from the table', () => {
    expect(countdownCategories()).toEqual(table.categories);
    const values = [...table.categories.map((c) => c.value), ...table.unknownCategories];
    const cards = countdownCards(
      values.map((category, i) => record({ target_date: '2025-03-01', category }, `c${i}`)),
      '2025-03-01',
    );
    expect(cards.map((c) => c?.category)).toEqual([
      ...table.categories,
      ...table.unknownCategories.map(() => table.categories[0]),
    ]);
  });

  it('names the rules', () => {
    const { rules, names } = table.ruleNames;
    expect(rules.map(countdownRuleName)).toEqual(names);
    const [card] = countdownCards([record({ target_date: '2025-03-01', rules })], '2025-03-01');
    expect(card?.ruleNames).toEqual(names);
  });

  it('gives no labels and no card to a record without a real target date', () => {
    const list = table.noTarget.map((r, i) => record(r, `n${i}`));
    expect(countdownCards(list, '2025-03-01')).toEqual(list.map(() => null));
    for (const r of list) expect(milestoneLabels(r, '2025-03-01')).toEqual([]);
    expect(countdownMonthSummary(list, '2025-02-24', 42)).toEqual(
      Array(42).fill({ count: 0, positions: [], label: '' }),
    );
    expect(countdownDayLabels(list, '2025-03-01')).toEqual([]);
  });

  it('labels each day of a week in list order, then label order, and sums the days up', () => {
    const { anniversaries, firstDay, dayCount, want } = table.month;
    const list = anniversaries.map((a) => record(a, a.id));
    const summary = countdownMonthSummary(list, firstDay, dayCount);
    want.forEach((pairs, k) => {
      const day = addDays(firstDay, k)!;
      expect(countdownDayLabels(list, day)).toEqual(pairs);
      const positions: number[] = [];
      for (const { id } of pairs) {
        const at = list.findIndex((a) => a.id === id);
        if (positions.length < 3 && positions.at(-1) !== at) positions.push(at);
      }
      expect(summary?.[k]).toEqual({
        count: pairs.length,
        positions,
        label: pairs[0]?.label ?? '',
      });
    });
  });

  it('hands the grid records whose fields no line could carry and labels them as stored', () => {
    const list = [
      record({ target_date: '2024-03-01\tS\tcountup', rules: ['yearly'] }, 'tab'),
      record({ target_date: '2024-03-01', rules: ['a,b', 'yearly', '', 'x\ny'] }, 'rules'),
      record({ target_date: '2024-02-01', rules: ['countup'], calendar: 'lunar' }, 'lunar'),
    ];
    expect(labelListOf(list)).toBe('\tS\tyearly\n2024-03-01\tS\tyearly\n2024-02-01\tL\tcountup\n');
    const summary = countdownMonthSummary(list, '2025-03-01', 1);
    const labels = list.flatMap((r) =>
      milestoneLabels(r, '2025-03-01').map((label) => ({ id: r.id, label })),
    );
    expect(countdownDayLabels(list, '2025-03-01')).toEqual(labels);
    expect(summary).toEqual([{ count: 2, positions: [1, 2], label: '1 周年' }]);
  });

  it('refuses what it cannot read', () => {
    const { lists, days, dayCounts } = table.refused;
    for (const list of lists) {
      expect(JSON.parse(wasm().countdownCards(list, '2025-03-01'))).toHaveProperty('error');
    }
    // The grid's label list: JSON, a line without its LF, a calendar that is neither S nor L.
    for (const list of ['[]', '2025-03-01\tS\tyearly', '2025-03-01\tX\tyearly\n']) {
      expect(JSON.parse(wasm().countdownMonthSummary(list, '2025-03-01', 7))).toHaveProperty(
        'error',
      );
      expect(JSON.parse(wasm().countdownDayLabels(list, '2025-03-01'))).toHaveProperty('error');
    }
    for (const day of days) {
      expect(countdownMonthSummary([], day, 7)).toBeNull();
      expect(countdownDayLabels([], day)).toBeNull();
      expect(() => countdownCards([], day)).toThrow(/refused/);
      expect(() => milestoneLabels(record({}), day)).toThrow(/refused/);
    }
    for (const count of [...dayCounts, 1.5, Number.NaN]) {
      expect(countdownMonthSummary([], '2025-03-01', count)).toBeNull();
    }
  });
});

describe('vCard birthdays', () => {
  it.each(vcards.files)('$file', ({ file, contacts }) => {
    expect(asTable(vcardText(file))).toEqual(split(contacts));
  });

  it.each(vcards.refused)('refuses $file', ({ file, error }) => {
    expect(readBirthdays(vcardText(file))).toEqual({ error });
  });

  it.each(vcards.texts)('reads $text', (c) => {
    expect(asTable(c.text)).toEqual('error' in c ? { error: c.error } : split(c.contacts));
  });

  it('refuses a file over the limit and reads one at it', () => {
    const { bytes, error } = vcards.tooLarge;
    expect(VCARD_MAX_BYTES + 1).toBe(bytes);
    // One long property fills the file up to the limit byte for byte (the text is ASCII).
    const contact = 'BEGIN:VCARD\r\nFN:Ann\r\nBDAY:19900101\r\nX-NOTE:';
    const end = '\r\nEND:VCARD\r\n';
    const padded = contact + 'x'.repeat(VCARD_MAX_BYTES - contact.length - end.length) + end;
    expect(readBirthdays(padded)).toEqual({
      contacts: [{ name: 'Ann', month: 1, day: 1, year: 1990 }],
      skipped: [],
    });
    expect(readBirthdays(padded + '\n')).toEqual({ error });
    // The limit counts bytes: one character of three bytes more is over it.
    expect(readBirthdays(padded.slice(0, -2) + '张')).toEqual({ error });
    // Three texts of 5 MB each cross the boundary, which takes seconds on a busy machine.
  }, 60_000);
});
