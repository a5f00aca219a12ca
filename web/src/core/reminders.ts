// When reminders ring, computed by the core (core/countdowns/reminder_schedule.h): the ringer's
// poll over the fired ledger, the schedule handed to a phone host, advance-day normalisation and
// the texts of a reminder row. The page's own clock supplies the time zone: repeats keep the local
// time of day that JavaScript's Date shows.
import { wasm } from './module';
import { civilDateTimeText, parseCivilDateTime } from './recurrence';
import { answerOrThrow } from './result';

/** The fields of a reminder record the schedule reads; records cross whole. */
export interface ReminderFields {
  id: string;
  content: string;
  trigger_at: number;
  recurrence: string;
  count: number | null;
  fired_count: number;
  finished: boolean;
  advance_days: number[];
}

/** Ledger key ("{id}:{days}", 0 = the ring at the trigger moment) → moment it rang. */
export type FiredLedger = Record<string, number>;

/** Reminder id → `trigger_at` as the previous poll saw it. */
export type TriggerSnapshot = Record<string, number | null>;

export interface ReminderRing {
  id: string;
  /** The notification text: the content, or "【提前{d}天】" and the content. */
  body: string;
}

export interface ReminderAdvance {
  id: string;
  patch: Partial<Pick<ReminderFields, 'trigger_at' | 'fired_count' | 'finished'>>;
}

export interface ReminderPoll {
  ledger: FiredLedger;
  ledgerChanged: boolean;
  snapshot: TriggerSnapshot;
  rings: ReminderRing[];
  /** Moves of repeating reminders; applying them changes the list, so poll again at once. */
  advances: ReminderAdvance[];
}

export interface ReminderPollInput {
  reminders: readonly ReminderFields[];
  ledger: FiredLedger;
  /** The previous poll's snapshot; null on the first poll. */
  snapshot: TriggerSnapshot | null;
  now: number;
  /** The first poll after the ringer started only records the snapshot. */
  first: boolean;
}

export interface ReminderEntry {
  /** Signed 32-bit, never 0, stable for one planned notification. */
  id: number;
  at: number;
  body: string;
}

export interface ReminderRowTexts {
  /** "每天 · 剩 3 次", …; empty for a reminder that does not repeat. */
  repeat: string;
  /** "提前 1/3/7 天"; empty without advance days. */
  advance: string;
}

const toLocal = (ms: number): string => civilDateTimeText(new Date(ms));
const fromLocal = (civil: string): number => parseCivilDateTime(civil)?.getTime() ?? NaN;

/** One poll of the reminder ringer (see the core's pollReminders). */
export function pollReminders(input: ReminderPollInput): ReminderPoll {
  const text = wasm().reminderPoll(JSON.stringify(input), toLocal, fromLocal);
  return answerOrThrow<ReminderPoll>(text, 'a reminder poll');
}

/** The fired ledger from its stored text; missing or malformed text gives an empty ledger. */
export function readFiredLedger(text: string | null): FiredLedger {
  return answerOrThrow<FiredLedger>(wasm().readReminderLedger(text ?? ''), 'a ledger');
}

/** The `sync_reminders` payload text for a phone host: {"entries": […]}. */
export function reminderEntriesPayload(reminders: readonly ReminderFields[], now: number): string {
  const text = wasm().reminderEntries(JSON.stringify(reminders), now, toLocal, fromLocal);
  return JSON.stringify(answerOrThrow<unknown>(text, 'a reminder list'));
}

/** The planned notifications of the reminders after `now`, for a phone host. */
export function reminderEntriesOf(
  reminders: readonly ReminderFields[],
  now: number,
): ReminderEntry[] {
  return (JSON.parse(reminderEntriesPayload(reminders, now)) as { entries: ReminderEntry[] })
    .entries;
}

/** Advance days as records may hold them: integers 1..30, each once, ascending. */
/** Whether an edit leaves a reminder finished: room for more rings (a count above what has rung,
 * or no count) makes a repeating reminder active again; otherwise it keeps its state. */
export function reminderFinishedAfterEdit(
  rule: string,
  count: number | null,
  firedCount: number,
  wasFinished: boolean,
): boolean {
  return wasm().reminderFinishedAfterEdit(
    rule,
    count ?? 0,
    count !== null,
    firedCount,
    wasFinished,
  );
}

export function normaliseAdvanceDays(value: unknown): number[] {
  let text: string;
  try {
    text = JSON.stringify(value ?? null) ?? 'null';
  } catch {
    return [];
  }
  return answerOrThrow<number[]>(wasm().reminderAdvanceDays(text), 'advance days');
}

/** The repeat and advance texts of each reminder row, in the order given. */
export function reminderRowTexts(
  reminders: readonly Pick<
    ReminderFields,
    'recurrence' | 'count' | 'fired_count' | 'finished' | 'advance_days'
  >[],
): ReminderRowTexts[] {
  if (reminders.length === 0) return [];
  return answerOrThrow<ReminderRowTexts[]>(
    wasm().reminderRowTexts(
      JSON.stringify(
        reminders.map((r) => ({
          recurrence: r.recurrence,
          count: r.count,
          fired_count: r.fired_count,
          finished: r.finished,
          advance_days: r.advance_days,
        })),
      ),
    ),
    'a reminder list',
  );
}
