// Read normalisation: every record loaded from the local database passes through the normaliser
// of its kind, which repairs the fields the interface depends on and passes every other field
// through untouched, in its place. Stored rows are never rewritten by it; a repaired copy is
// returned. Fields a row lacks are appended after the fields it has.

import {
  isFieldSet,
  type Anniversary,
  type AnniversaryCategory,
  type ClassConfig,
  type ClassEntry,
  type FocusDay,
  type FocusSession,
  type Habit,
  type Note,
  type Reminder,
  type StoredRecord,
  type Subtask,
  type Task,
  type TaskPriority,
} from './records';

const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;
/** 00:00 to 23:59; anything else would be drawn as a time no clock shows. */
const CLOCK_TIME = /^(?:[01]\d|2[0-3]):[0-5]\d$/;
const PRIORITIES: readonly string[] = ['', 'low', 'medium', 'high'] satisfies TaskPriority[];
const CATEGORIES: readonly string[] = [
  'birthday',
  'holiday',
  'anniversary',
  'exam',
  'default',
] satisfies AnniversaryCategory[];
const HABIT_COLOR = '#14b8a6';

/** A missing workspace means the main workspace. */
function workspace(value: unknown): unknown {
  return value === undefined ? null : value;
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function subtaskList(value: unknown): Subtask[] {
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is Subtask => isFieldSet(v) && typeof v.text === 'string');
}

function postponeCount(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
}

export function normaliseTask(stored: StoredRecord): Task {
  const recurrence = stored.recurrence;
  const priority = stored.priority;
  const time = stored.time;
  return {
    ...stored,
    postpone_count: postponeCount(stored.postpone_count),
    sub_account_id: workspace(stored.sub_account_id),
    recurrence:
      recurrence === undefined || recurrence === null || recurrence === '' ? '' : recurrence,
    finished: Boolean(stored.finished),
    priority: typeof priority === 'string' && PRIORITIES.includes(priority) ? priority : '',
    time: typeof time === 'string' && CLOCK_TIME.test(time) ? time : '',
    subtasks: subtaskList(stored.subtasks),
    tags: textList(stored.tags),
  } as Task;
}

const ANNIVERSARY_COLOR = '#f43f5e';
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export function normaliseAnniversary(stored: StoredRecord): Anniversary {
  const category = stored.category;
  // Every screen lists, joins and draws these, so a row written by an older or foreign client
  // with a wrong type would otherwise break the countdown page for every record.
  return {
    ...stored,
    title: typeof stored.title === 'string' ? stored.title : '',
    target_date: typeof stored.target_date === 'string' ? stored.target_date : '',
    rules: textList(stored.rules),
    color:
      typeof stored.color === 'string' && HEX_COLOR.test(stored.color)
        ? stored.color
        : ANNIVERSARY_COLOR,
    category: typeof category === 'string' && CATEGORIES.includes(category) ? category : 'default',
    calendar: stored.calendar === 'lunar' ? 'lunar' : 'solar',
    sub_account_id: workspace(stored.sub_account_id),
  } as Anniversary;
}

function advanceDays(value: unknown): number[] {
  if (!Array.isArray(value)) return [];
  const days = new Set<number>();
  for (const v of value) {
    if (typeof v === 'number' && Number.isInteger(v) && v >= 1 && v <= 30) days.add(v);
  }
  return [...days].sort((a, b) => a - b);
}

export function normaliseReminder(stored: StoredRecord): Reminder {
  return {
    ...stored,
    advance_days: advanceDays(stored.advance_days),
    sub_account_id: workspace(stored.sub_account_id),
  } as Reminder;
}

export function normaliseNote(stored: StoredRecord): Note {
  return { ...stored, sub_account_id: workspace(stored.sub_account_id) } as Note;
}

export function normaliseClass(stored: StoredRecord): ClassEntry {
  const pattern = stored.week_pattern;
  return {
    ...stored,
    sub_account_id: workspace(stored.sub_account_id),
    week_pattern: pattern === undefined || pattern === null ? 'all' : pattern,
  } as ClassEntry;
}

/** Keeps the check-ins whose key is a date key and whose value is exactly 1. */
function checkIns(value: unknown): Record<string, 1> {
  const kept: Record<string, 1> = {};
  if (!isFieldSet(value)) return kept;
  for (const [day, mark] of Object.entries(value)) {
    if (DATE_KEY.test(day) && mark === 1) kept[day] = 1;
  }
  return kept;
}

export function normaliseHabit(stored: StoredRecord): Habit {
  const target = stored.weekly_target;
  const icon = stored.icon;
  const color = stored.color;
  return {
    ...stored,
    records: checkIns(stored.records),
    schedule: stored.schedule === 'weekly' ? 'weekly' : 'daily',
    weekly_target: typeof target === 'number' && Number.isFinite(target) ? target : 0,
    archived: Boolean(stored.archived),
    icon: typeof icon === 'string' ? icon : '',
    color: typeof color === 'string' && color !== '' ? color : HABIT_COLOR,
    sub_account_id: workspace(stored.sub_account_id),
  } as Habit;
}

/**
 * Sessions are identified by their start within a day: the first session with a given start
 * wins, so a day merged from two devices never counts one session twice.
 */
function focusSessions(value: unknown): FocusSession[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<number>();
  const kept: FocusSession[] = [];
  for (const v of value) {
    if (!isFieldSet(v)) continue;
    const { s, m, t } = v;
    if (typeof s !== 'number' || !Number.isFinite(s)) continue;
    if (typeof m !== 'number' || !(m >= 1 && m <= 120)) continue;
    if (seen.has(s)) continue;
    seen.add(s);
    kept.push({ s, m, t: t === undefined ? null : (t as FocusSession['t']) });
  }
  return kept;
}

export function normaliseFocusDay(stored: StoredRecord): FocusDay {
  return {
    ...stored,
    sessions: focusSessions(stored.sessions),
    sub_account_id: workspace(stored.sub_account_id),
  } as FocusDay;
}

/** Applied to the timetable configuration when it is read or received. */
export function normaliseClassConfig(stored: StoredRecord): ClassConfig {
  return {
    ...stored,
    periods: Array.isArray(stored.periods) ? stored.periods : [],
  } as ClassConfig;
}
