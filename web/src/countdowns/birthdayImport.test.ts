// The birthday import run and the moment of a birthday's reminder, on local dates and times.
import { beforeAll, describe, expect, it } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import type { AnniversaryInput } from './anniversaryStore';
import type { ReminderInput } from '../modules/reminders/reminderStore';
import {
  birthdayTargetDate,
  importBirthdays,
  nextBirthdayReminder,
  type BirthdayContact,
} from './birthdayImport';

beforeAll(initCoreForTests);

/** A local moment from "YYYY-MM-DD HH:MM". */
function at(text: string): number {
  const [y, mo, d, h, mi] = text.split(/[- :]/).map(Number) as [
    number,
    number,
    number,
    number,
    number,
  ];
  return localDate(y, mo, d, h, mi).getTime();
}

describe('nextBirthdayReminder', () => {
  it.each([
    ['before 09:00 on the birthday: today', 3, 15, '2025-03-15 08:59', '2025-03-15 09:00'],
    ['at 09:00 on the birthday: next year', 3, 15, '2025-03-15 09:00', '2026-03-15 09:00'],
    ['after 09:00 on the birthday: next year', 3, 15, '2025-03-15 09:01', '2026-03-15 09:00'],
    ['12 May, later this year', 5, 12, '2025-03-01 12:00', '2025-05-12 09:00'],
    ['12 May, already past', 5, 12, '2025-06-01 12:00', '2026-05-12 09:00'],
    ['29 February from 1 March of a leap year', 2, 29, '2024-03-01 10:00', '2028-02-29 09:00'],
    ['29 February from a common year', 2, 29, '2025-01-10 10:00', '2028-02-29 09:00'],
    ['29 February earlier in a leap year', 2, 29, '2028-02-01 10:00', '2028-02-29 09:00'],
    ['29 February over a century without one', 2, 29, '2096-03-01 10:00', '2104-02-29 09:00'],
    ["31 December on New Year's Eve after 09:00", 12, 31, '2025-12-31 18:00', '2026-12-31 09:00'],
  ])('%s', (_, month, day, now, want) => {
    expect(nextBirthdayReminder(month, day, at(now))).toBe(at(want));
  });

  it.each([
    [2, 30],
    [13, 1],
    [0, 10],
  ])('has none for month %i day %i', (month, day) => {
    expect(nextBirthdayReminder(month, day, at('2025-01-01 00:00'))).toBeNull();
  });
});

describe('birthdayTargetDate', () => {
  it.each([
    [{ name: 'a', month: 3, day: 5, year: 1990 }, '1990-03-05'],
    [{ name: 'b', month: 5, day: 12, year: null }, '2000-05-12'],
    [{ name: 'c', month: 2, day: 29, year: null }, '2000-02-29'],
    [{ name: 'd', month: 2, day: 29, year: 1999 }, null],
  ])('%o → %s', (contact, want) => {
    expect(birthdayTargetDate(contact)).toBe(want);
  });
});

describe('importBirthdays', () => {
  const contacts: BirthdayContact[] = [
    { name: '张三', month: 3, day: 15, year: 1990 },
    { name: '李四', month: 5, day: 12, year: null },
    { name: '王五', month: 8, day: 1, year: 1985 },
  ];

  function recordingStores(failOn?: {
    reminderOf?: string;
    anniversaryOf?: string;
    error?: unknown;
  }) {
    const calls: string[] = [];
    return {
      calls,
      stores: {
        createAnniversary(input: AnniversaryInput) {
          calls.push(`anniversary ${input.title}`);
          return input.title === failOn?.anniversaryOf
            ? Promise.reject(failOn.error)
            : Promise.resolve(input);
        },
        createReminder(input: ReminderInput) {
          calls.push(`reminder ${input.content}`);
          return input.content === failOn?.reminderOf
            ? Promise.reject(failOn.error)
            : Promise.resolve(input);
        },
      },
    };
  }

  it('creates each countdown day, then its reminder, in order', async () => {
    const { calls, stores } = recordingStores();
    const given: unknown[] = [];
    const outcome = await importBirthdays(
      contacts.slice(0, 2),
      {
        createAnniversary: (input) => (given.push(input), stores.createAnniversary(input)),
        createReminder: (input) => (given.push(input), stores.createReminder(input)),
      },
      () => at('2025-04-01 12:00'),
    );
    expect(outcome).toEqual({ imported: 2, error: null });
    expect(calls).toEqual([
      'anniversary 张三的生日',
      'reminder 张三的生日',
      'anniversary 李四的生日',
      'reminder 李四的生日',
    ]);
    expect(given.slice(2)).toEqual([
      {
        title: '李四的生日',
        target_date: '2000-05-12',
        rules: ['yearly'],
        color: '#f43f5e',
        category: 'birthday',
        calendar: 'solar',
        sub_account_id: null,
      },
      {
        content: '李四的生日',
        trigger_at: at('2025-05-12 09:00'),
        recurrence: 'yearly',
        advance_days: [1],
      },
    ]);
  });

  it.each([
    [
      'a reminder failing with a message',
      { reminderOf: '李四的生日', error: new Error('磁盘已满') },
      '磁盘已满',
      1,
    ],
    [
      'a countdown day failing without one',
      { anniversaryOf: '李四的生日', error: new Error('') },
      '导入失败，请重试',
      1,
    ],
    [
      'the first failing with something not an error',
      { anniversaryOf: '张三的生日', error: 'x' },
      '导入失败，请重试',
      0,
    ],
  ])('stops at %s', async (_, failOn, message, imported) => {
    const { calls, stores } = recordingStores(failOn);
    const outcome = await importBirthdays(contacts, stores, () => at('2025-04-01 12:00'));
    expect(outcome).toEqual({ imported, error: message });
    expect(calls).not.toContain('anniversary 王五的生日');
  });
});
