// Recognition of dates, times and repeats written in Chinese in a line of text (the task input
// line, the reminder editor), and of hash tags. The forms it accepts and their order are
// documented in core/input/smart_input.h.
import { wasm } from './module';
import { answerOrNull } from './result';

export interface SmartInputResult {
  /** Date key of the recognised day, or null. */
  date: string | null;
  /** "HH:MM", or null. */
  time: string | null;
  /** The repeat rule ("daily", "weekly" or "monthly", as the rule picker stores it), or null. A
   * weekly or monthly rule always comes with the date of its first occurrence. */
  rule: string | null;
  /** What is left with the recognised words removed and blanks collapsed; the text unchanged
   * when nothing was recognised. */
  text: string;
}

/**
 * Looks for one date and one time in `text`, with `today` (a date key) as the current day:
 * parseSmartInput("明天下午3点 开会", "2025-03-13") gives 2025-03-14, 15:00 and "开会".
 * Null when `today` is not a real date key.
 */
export function parseSmartInput(text: string, today: string): SmartInputResult | null {
  return answerOrNull<SmartInputResult>(wasm().parseSmartInput(text, today));
}

/** Whether a recognition found a date, a time or a repeat (and so changes the input). */
export function recognisedSomething(result: SmartInputResult): boolean {
  return result.date !== null || result.time !== null || result.rule !== null;
}

/** "十二" → 12, "两" → 2, "一五" → 15, "15" → 15; null for anything else. */
export function parseChineseNumber(text: string): number | null {
  return answerOrNull<number>(wasm().parseChineseNumber(text));
}

export interface HashTagsResult {
  /** The tags taken, without their mark, in the order they first appear. */
  tags: string[];
  /** The text without them, blanks collapsed and trimmed; unchanged when no tag was taken. */
  text: string;
}

/**
 * Takes up to `room` (0 to 5) different hash tags out of `text`:
 * takeHashTags("写周报 #工作 #紧急", 5) gives tags ["工作", "紧急"] and the text "写周报".
 * "C# 入门" holds no tag. Null when `room` is not a whole number from 0 to 5, or when the text
 * does not reach the core as UTF-8.
 */
export function takeHashTags(text: string, room: number): HashTagsResult | null {
  return answerOrNull<HashTagsResult>(wasm().takeHashTags(text, room));
}
