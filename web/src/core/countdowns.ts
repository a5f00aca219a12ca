// Countdown days and the birthday import, computed by the core (core/countdowns/countdown.h and
// vcard.h): the milestone labels of a calendar grid, the card data of the countdown page, one
// countdown day's labels, the category table and rule names, and the birthdays of a vCard file.
// Each screen asks once for its whole list; only the fields the rules read cross the boundary.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** The fields of an anniversary the rules read (the stored record has them all). */
export interface AnniversaryRuleFields {
  id: string;
  title: string;
  /** Date key of the event; for a lunar countdown day its lunar month and day come from it. */
  target_date: string;
  /** Any of "monthly", "hundred_day", "yearly"; or exactly ["countup"]. */
  rules: readonly string[];
  /** A value outside the category table reads as "default". */
  category: string;
  /** "lunar", or anything else for solar. */
  calendar: string;
}

export interface CountdownCategory {
  value: string;
  label: string;
  icon: string;
  color: string;
}

/** What a countdown card shows of one countdown day on one day. */
export interface CountdownCard {
  id: string;
  title: string;
  /** The target date key as stored. */
  targetDate: string;
  category: CountdownCategory;
  /** The day the card counts to; the target itself for a count-up. */
  hitDate: string;
  mode: 'countdown' | 'countup';
  /** Countdown: days from today to `hitDate` (0 on the day; below 0 for a past target whose
   * rules hit nothing in the window). Count-up: the day number, at least 1. */
  days: number;
  /** "还有 N 天", "就是今天！" or "第 N 天". */
  subText: string;
  /** "2024-01-31 · 农腊月廿一" (solar) or "农历腊月廿一 · 2024-01-31" (lunar). */
  dateLine: string;
  /** "腊月廿一", "闰六月初一"; null outside the years of the Chinese calendar. */
  lunarText: string | null;
  /** "整月", "百天", "整年", "第 N 天"; an unknown rule as stored. */
  ruleNames: string[];
}

export interface CountdownDayLabel {
  /** The anniversary's id, so a screen can keep the pairs of its own workspace. */
  id: string;
  label: string;
}

/** A contact of a vCard file with a name and a birthday. */
export interface VCardBirthday {
  name: string;
  month: number;
  day: number;
  /** Null when the file gives only month and day. */
  year: number | null;
}

/** A contact that cannot be imported, and why ("无生日信息", "生日日期无法识别", "无姓名",
 * "不支持的字符编码", "文字编码无效"). The name is empty when it could not be read. */
export interface BirthdaySkip {
  name: string;
  reason: string;
}

/** The contacts of a vCard file in file order, split into usable and skipped; or why the whole
 * file was refused (not a vCard, cut off, too large), in Chinese, to show as it is. */
export type BirthdayRead =
  { contacts: VCardBirthday[]; skipped: BirthdaySkip[] } | { error: string };

/** The largest vCard file the core reads, in bytes of UTF-8. */
export const VCARD_MAX_BYTES = 5 * 1024 * 1024;

/** The fields the labels of a day depend on. */
type LabelField = 'id' | 'target_date' | 'rules' | 'calendar';

function ruleFields(anniversaries: readonly AnniversaryRuleFields[]) {
  return anniversaries.map((a) => ({
    id: a.id,
    title: a.title,
    target_date: a.target_date,
    rules: a.rules,
    category: a.category,
    calendar: a.calendar,
  }));
}

type LabelRecord = Pick<AnniversaryRuleFields, LabelField>;

/** A text a label list's line can carry: no TAB or LF, and for a rule no comma either. */
function lineSafe(value: unknown, separators: RegExp): string {
  return typeof value === 'string' && !separators.test(value) ? value : '';
}

/**
 * The label list of records (core/countdowns/countdown.h): per record its target date, "S" or
 * "L", and its rule names. A field a line cannot carry is left out, which changes no label: such
 * a date names no day and such a rule labels nothing.
 */
export function labelListOf(anniversaries: readonly LabelRecord[]): string {
  let text = '';
  for (const a of anniversaries) {
    const rules = Array.isArray(a.rules)
      ? a.rules.map((r) => lineSafe(r, /[,\t\n]/)).filter((r) => r !== '')
      : [];
    text += `${lineSafe(a.target_date, /[\t\n]/)}\t${a.calendar === 'lunar' ? 'L' : 'S'}\t${rules.join(',')}\n`;
  }
  return text;
}

// The label list kept per list as UTF-8 bytes: a store hands the same array to every grid and
// cell until a record changes, the core keeps its reading of the last text it saw, and bytes
// cross into the wasm memory in one copy where a string is re-encoded per call.
const labelTexts = new WeakMap<readonly LabelRecord[], Uint8Array>();

function labelListBytes(anniversaries: readonly LabelRecord[]): Uint8Array {
  let bytes = labelTexts.get(anniversaries);
  if (bytes === undefined) {
    // Copied into this realm's Uint8Array: a test environment's encoder may answer another's,
    // which the wasm binding does not take for bytes.
    bytes = Uint8Array.from(new TextEncoder().encode(labelListOf(anniversaries)));
    labelTexts.set(anniversaries, bytes);
  }
  return bytes;
}

/** What a calendar cell shows of its day's labels. */
export interface CountdownDaySummary {
  /** How many (countdown day, label) pairs the day has. */
  count: number;
  /** List positions of the first three distinct countdown days among them (the cell's dots). */
  positions: number[];
  /** The first pair's label; empty when the day has none. */
  label: string;
}

/**
 * The summary of each of `dayCount` consecutive days from `firstDay` (a grid's 42 at most, or a
 * week's 7), in one call; a cell asks for its whole list with countdownDayLabels when it is
 * pointed at. Null for a key that names no day or a count outside 0..42.
 */
export function countdownMonthSummary(
  anniversaries: readonly LabelRecord[],
  firstDay: string,
  dayCount: number,
): CountdownDaySummary[] | null {
  const days = answerOrNull<[number, number[], string][]>(
    wasm().countdownMonthSummary(labelListBytes(anniversaries), firstDay, dayCount),
  );
  return days && days.map(([count, positions, label]) => ({ count, positions, label }));
}

/**
 * The (id, label) pairs of one day: list order, then each countdown day's label order. Null for a
 * key that names no day.
 */
export function countdownDayLabels(
  anniversaries: readonly LabelRecord[],
  day: string,
): CountdownDayLabel[] | null {
  const pairs = answerOrNull<[number, string][]>(
    wasm().countdownDayLabels(labelListBytes(anniversaries), day),
  );
  return pairs && pairs.map(([at, label]) => ({ id: anniversaries[at]?.id ?? '', label }));
}

/**
 * The card of each countdown day on `today` (a date key), in the order given; null in the place
 * of a record whose target date names no real day, which has no count to show.
 */
export function countdownCards(
  anniversaries: readonly AnniversaryRuleFields[],
  today: string,
): (CountdownCard | null)[] {
  return answerOrThrow<(CountdownCard | null)[]>(
    wasm().countdownCards(JSON.stringify(ruleFields(anniversaries)), today),
    'an anniversary list or today',
  );
}

/** The labels one countdown day shows on `day`, in rule order; empty when none. */
export function milestoneLabels(anniversary: AnniversaryRuleFields, day: string): string[] {
  return answerOrThrow<string[]>(
    wasm().milestoneLabels(JSON.stringify(ruleFields([anniversary])[0]), day),
    'an anniversary or day',
  );
}

/** The categories in the order the editor offers them. */
export function countdownCategories(): CountdownCategory[] {
  return answerOrThrow<CountdownCategory[]>(wasm().countdownCategories(), 'the categories');
}

/** "整月", "百天", "整年", "第 N 天"; any other rule as stored. */
export function countdownRuleName(rule: string): string {
  return wasm().countdownRuleName(rule);
}

interface ReadContact {
  name: string;
  month: number | null;
  day: number | null;
  year: number | null;
  reason: string | null;
}

/** The birthdays of a vCard file's text (2.1, 3.0 and 4.0). */
export function readBirthdays(text: string): BirthdayRead {
  const answer = JSON.parse(wasm().readBirthdays(text)) as
    { ok: { contacts: ReadContact[] } } | { error: string };
  if ('error' in answer) return { error: answer.error };
  const contacts: VCardBirthday[] = [];
  const skipped: BirthdaySkip[] = [];
  for (const c of answer.ok.contacts) {
    if (c.reason === null && c.month !== null && c.day !== null) {
      contacts.push({ name: c.name, month: c.month, day: c.day, year: c.year });
    } else {
      skipped.push({ name: c.name, reason: c.reason ?? '' });
    }
  }
  return { contacts, skipped };
}
