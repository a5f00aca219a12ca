// The birthday import run: one yearly countdown day and one yearly reminder per chosen contact,
// in the order shown. The stores and the clock are handed in, so the run can be checked over the
// real stores with a fixed moment and a store that fails on purpose.
import { dateKey, isLeapYear, localDate, nextOccurrence } from '../core';
import type { AnniversaryInput } from './anniversaryStore';
import type { ReminderInput } from '../modules/reminders/reminderStore';

/** A contact the list screen offers: a name and a birthday whose year may be unknown. */
export interface BirthdayContact {
  name: string;
  month: number;
  day: number;
  /** Absent when the contact gives only month and day. */
  year: number | null;
}

export interface BirthdayImportStores {
  createAnniversary(input: AnniversaryInput): Promise<unknown>;
  createReminder(input: ReminderInput): Promise<unknown>;
}

export interface BirthdayImportOutcome {
  /** Contacts for which both records were created, counted from the first. */
  imported: number;
  /** Why the run stopped early; null when every contact was imported. */
  error: string | null;
}

/** A year-less birthday is kept in a leap year, so that 29 February has a day too. */
export const YEARLESS_BIRTHDAY_YEAR = 2000;
const REMINDER_HOUR = 9;
const BIRTHDAY_COLOR = '#f43f5e';
const FALLBACK_ERROR = '导入失败，请重试';

export function birthdayTitle(contact: Pick<BirthdayContact, 'name'>): string {
  return `${contact.name}的生日`;
}

/** The countdown day's date: the birthday, in 2000 when its year is unknown; null for no day. */
export function birthdayTargetDate(contact: BirthdayContact): string | null {
  return dateKey(contact.year ?? YEARLESS_BIRTHDAY_YEAR, contact.month, contact.day);
}

/**
 * The first 09:00 local time on the month and day that is after `now`, in epoch milliseconds: this
 * year's when still ahead, else the next year's; 29 February waits for the next leap year. Null
 * for a month and day that no year has.
 */
export function nextBirthdayReminder(month: number, day: number, now: number): number | null {
  if (dateKey(YEARLESS_BIRTHDAY_YEAR, month, day) === null) return null;
  // From the last leap year before this one every month and day exists, and that moment is in
  // the past; the core's yearly rule then steps over the years that lack the day.
  let year = new Date(now).getFullYear() - 1;
  while (!isLeapYear(year)) year -= 1;
  let at: Date | null = localDate(year, month, day, REMINDER_HOUR);
  while (at !== null && at.getTime() <= now) at = nextOccurrence(at, 'yearly');
  return at?.getTime() ?? null;
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : '';
  return message.trim() === '' ? FALLBACK_ERROR : message;
}

/**
 * Imports the contacts in order and stops at the first failure; what was created before it stays.
 * A countdown day whose reminder then fails stays as well, and is not counted.
 */
export async function importBirthdays(
  contacts: readonly BirthdayContact[],
  stores: BirthdayImportStores,
  now: () => number,
): Promise<BirthdayImportOutcome> {
  let imported = 0;
  for (const contact of contacts) {
    try {
      const target = birthdayTargetDate(contact);
      const trigger = nextBirthdayReminder(contact.month, contact.day, now());
      if (target === null || trigger === null) throw new Error(`「${contact.name}」的生日日期无效`);
      const title = birthdayTitle(contact);
      await stores.createAnniversary({
        title,
        target_date: target,
        rules: ['yearly'],
        color: BIRTHDAY_COLOR,
        category: 'birthday',
        calendar: 'solar',
        sub_account_id: null,
      });
      // No workspace: the reminder takes the current one, as every new reminder does.
      await stores.createReminder({
        content: title,
        trigger_at: trigger,
        recurrence: 'yearly',
        advance_days: [1],
      });
      imported += 1;
    } catch (e) {
      return { imported, error: messageOf(e) };
    }
  }
  return { imported, error: null };
}
