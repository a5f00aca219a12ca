// Recognition of dates and times written in Chinese in a line of text (the task input line, the
// reminder editor). The forms it accepts and their order are documented in
// core/input/smart_input.h.
import { wasm } from './module';
import { answerOrNull } from './result';

export interface SmartInputResult {
  /** Date key of the recognised day, or null. */
  date: string | null;
  /** "HH:MM", or null. */
  time: string | null;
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

/** Whether a recognition found a date or a time (and so changes the input). */
export function recognisedSomething(result: SmartInputResult): boolean {
  return result.date !== null || result.time !== null;
}

/** "十二" → 12, "两" → 2, "一五" → 15, "15" → 15; null for anything else. */
export function parseChineseNumber(text: string): number | null {
  return answerOrNull<number>(wasm().parseChineseNumber(text));
}
