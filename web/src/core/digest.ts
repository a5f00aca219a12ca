// The daily digest's rules (core/modules/digest.h): when a poll shows the digest, the sentence of
// today's counts, and how many anniversaries show a milestone label today. The interface counts
// tasks and reminders in its own stores; anniversaries cross whole, in one call.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** Minutes after midnight of a digest time "HH:MM"; 480 (08:00) for any other text. */
export function digestMinutes(digestTime: string): number {
  return wasm().digestMinutes(digestTime);
}

/**
 * Whether a poll at `nowMinutes` (0..1439) after local midnight of `today` handles the digest:
 * the digest time has come and `lastHandled` (the stored day, '' when none) is not today. False
 * for a minute outside the day, which no clock gives.
 */
export function digestDue(
  nowMinutes: number,
  digestTime: string,
  lastHandled: string,
  today: string,
): boolean {
  return (
    answerOrNull<boolean>(wasm().digestDue(nowMinutes, digestTime, lastHandled, today)) === true
  );
}

export interface DigestCounts {
  tasks: number;
  reminders: number;
  anniversaries: number;
}

/** "今日 2 项任务 · 1 个提醒 · 1 个纪念日"; null when every count is 0. */
export function digestText(counts: DigestCounts): string | null {
  return answerOrThrow<string | null>(
    wasm().digestText(counts.tasks, counts.reminders, counts.anniversaries),
    'the digest counts',
  );
}

/** The fields of an anniversary the count reads; a record with `deleted_at` set is not counted. */
export interface DigestAnniversary {
  target_date: string;
  rules: readonly string[];
  calendar: string;
  deleted_at?: number | null;
}

/** How many anniversaries show at least one milestone label on `today` (a date key). */
export function digestAnniversaryCount(
  anniversaries: readonly DigestAnniversary[],
  today: string,
): number {
  const fields = anniversaries.map((a) => ({
    target_date: a.target_date,
    rules: a.rules,
    calendar: a.calendar,
    deleted_at: a.deleted_at ?? null,
  }));
  return answerOrThrow<number>(
    wasm().digestAnniversaryCount(JSON.stringify(fields), today),
    'an anniversary list or today',
  );
}
