// The wasm build answers the same reminder tables as the native tests (core/testdata), in the
// time zone of the process running the tests.
import { beforeAll, describe, expect, it } from 'vitest';
import { civilDateTimeText, parseCivilDateTime } from './recurrence';
import {
  normaliseAdvanceDays,
  pollReminders,
  readFiredLedger,
  reminderEntriesOf,
  reminderEntriesPayload,
  reminderRowTexts,
  type FiredLedger,
  type ReminderFields,
  type TriggerSnapshot,
} from './reminders';
import { initCoreForTests, loadCases } from './testCases';

interface TableReminder extends Partial<Omit<ReminderFields, 'trigger_at'>> {
  id: string;
  content: string;
  trigger: string;
}
interface PollStep {
  now: string;
  restart?: boolean;
  edit?: Record<string, { trigger: string }>;
  rings: string[];
  then?: Record<string, { trigger?: string; fired_count?: number; finished?: boolean }>;
  ledger?: string[];
}
interface WantEntry {
  key: string;
  at: string;
  body: string;
}
interface Tables {
  poll: {
    name: string;
    reminders: TableReminder[];
    ledger?: Record<string, string>;
    steps: PollStep[];
  }[];
  entries: {
    name: string;
    now: string;
    reminder: TableReminder;
    want?: WantEntry[];
    count?: number;
    first?: WantEntry;
    last?: WantEntry;
  }[];
  hash: { text: string; want: number }[];
  ledger: { text: string; want: FiredLedger }[];
  advanceDays: { value: unknown; want: number[] }[];
  rowTexts: { reminder: Partial<ReminderFields>; repeat: string; advance: string }[];
}

const table = loadCases<Tables>('reminder_cases.json');

beforeAll(initCoreForTests);

/** "YYYY-MM-DD HH:MM[:SS]" of the tables as a local moment. */
function at(text: string): number {
  const full = `${text.length === 16 ? `${text}:00` : text}.000`;
  const date = parseCivilDateTime(full);
  if (!date) throw new Error(`bad table time ${text}`);
  return date.getTime();
}
const shown = (ms: number) => civilDateTimeText(new Date(ms)).slice(0, 16);

function recordOf(r: TableReminder): ReminderFields {
  return {
    recurrence: '',
    count: null,
    fired_count: 0,
    finished: false,
    advance_days: [],
    ...r,
    trigger_at: at(r.trigger),
  };
}

describe('pollReminders', () => {
  it.each(table.poll)('$name', ({ reminders, ledger: initial, steps }) => {
    const list = reminders.map(recordOf);
    let ledger: FiredLedger = Object.fromEntries(
      Object.entries(initial ?? {}).map(([k, v]) => [k, at(v)]),
    );
    let snapshot: TriggerSnapshot | null = null;
    let started = false;
    for (const step of steps) {
      if (step.restart) {
        snapshot = null;
        started = false;
      }
      for (const [id, change] of Object.entries(step.edit ?? {}))
        list.find((r) => r.id === id)!.trigger_at = at(change.trigger);
      const rings: string[] = [];
      for (let round = 0; round < 100; round++) {
        const poll = pollReminders({
          reminders: list,
          ledger,
          snapshot,
          now: at(step.now),
          first: !started,
        });
        started = true;
        ledger = poll.ledger;
        snapshot = poll.snapshot;
        rings.push(...poll.rings.map((r) => r.body));
        for (const a of poll.advances)
          Object.assign(
            list.find((r) => r.id === a.id)!,
            a.patch,
          );
        if (poll.advances.length === 0) break;
      }
      expect(rings, step.now).toEqual(step.rings);
      for (const [id, want] of Object.entries(step.then ?? {})) {
        const r = list.find((x) => x.id === id)!;
        if (want.trigger) expect(shown(r.trigger_at), step.now).toBe(want.trigger);
        if (want.fired_count !== undefined) expect(r.fired_count).toBe(want.fired_count);
        if (want.finished !== undefined) expect(r.finished).toBe(want.finished);
      }
      if (step.ledger) expect(Object.keys(ledger).sort(), step.now).toEqual(step.ledger);
    }
  });

  it('refuses a list that is not one', () => {
    expect(() =>
      pollReminders({
        reminders: 'x' as unknown as ReminderFields[],
        ledger: {},
        snapshot: null,
        now: 0,
        first: true,
      }),
    ).toThrow(/refused/);
  });
});

describe('reminderEntriesOf', () => {
  it.each(table.entries)('$name', ({ now, reminder, want, count, first, last }) => {
    const entries = reminderEntriesOf([recordOf(reminder)], at(now));
    const view = entries.map((e) => ({ at: shown(e.at), body: e.body }));
    const strip = ({ at: a, body }: WantEntry) => ({ at: a, body });
    if (want) {
      expect(view).toEqual(want.map(strip));
    } else {
      expect(entries).toHaveLength(count!);
      expect(view[0]).toEqual(strip(first!));
      expect(view.at(-1)).toEqual(strip(last!));
    }
    expect(new Set(entries.map((e) => e.id)).size).toBe(entries.length);
  });

  it('hashes the key texts as the table says', () => {
    // Entry ids of a one-off reminder are the hashes of "{id}#0:0" and "{id}#0:{d}".
    const now = at('2025-03-01 00:00');
    for (const { text, want } of table.hash) {
      const m = /^(.*)#0:(\d+)$/.exec(text);
      if (!m) continue;
      const d = Number(m[2]);
      const [entry, notice] = reminderEntriesOf(
        [
          recordOf({
            id: m[1]!,
            content: '',
            trigger: '2025-03-10 00:00',
            advance_days: d ? [d] : [],
          }),
        ],
        now,
      );
      expect(d ? notice!.id : entry!.id, text).toBe(want);
    }
  });

  it('gives the whole payload text the host command takes', () => {
    expect(JSON.parse(reminderEntriesPayload([], 0))).toEqual({ entries: [] });
  });
});

describe('ledger, advance days and row texts', () => {
  it.each(table.ledger)('reads the ledger text $text', ({ text, want }) => {
    expect(readFiredLedger(text)).toEqual(want);
  });

  it('reads a missing ledger as empty', () => {
    expect(readFiredLedger(null)).toEqual({});
  });

  it.each(table.advanceDays)('normalises advance days $value', ({ value, want }) => {
    expect(normaliseAdvanceDays(value)).toEqual(want);
  });

  it('gives each row its repeat and advance text', () => {
    const rows = table.rowTexts.map((c) => ({
      recurrence: '',
      count: null,
      fired_count: 0,
      finished: false,
      advance_days: [],
      ...c.reminder,
    }));
    expect(reminderRowTexts(rows)).toEqual(
      table.rowTexts.map(({ repeat, advance }) => ({ repeat, advance })),
    );
  });
});
