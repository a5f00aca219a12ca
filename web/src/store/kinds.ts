// The seven synchronised record kinds, declared once. The repository, the sync engine, the
// conflict dialog and import/export all take a kind's table, wire array, merged fields and
// summary from here.

import {
  normaliseAnniversary,
  normaliseClass,
  normaliseFocusDay,
  normaliseHabit,
  normaliseNote,
  normaliseReminder,
  normaliseTask,
} from './normalise';
import type { TableName } from './database';
import type { RecordOfKind, StoredRecord, SyncKind } from './records';

type FieldOf<K extends SyncKind> = keyof RecordOfKind[K] & string;

export interface KindDeclaration<K extends SyncKind> {
  readonly kind: K;
  /** Table of the local database. */
  readonly table: TableName;
  /** Array name in sync requests and answers and in the backup file. */
  readonly wire: string;
  /** The field a conflict entry shows as its title. */
  readonly summary: FieldOf<K>;
  /** Fields compared one by one by the three-way merge, in this order. */
  readonly mergeFields: readonly FieldOf<K>[];
  /**
   * A field whose entries are united after the field merge, so that additions made on two
   * devices both survive: a habit's check-ins by date, a focus day's sessions by start.
   */
  readonly union: FieldOf<K> | null;
  /** Repairs a stored row on every read. */
  readonly normalise: (stored: StoredRecord) => RecordOfKind[K];
}

export const KINDS = {
  task: {
    kind: 'task',
    table: 'tasks',
    wire: 'tasks',
    summary: 'content',
    mergeFields: [
      'date',
      'content',
      'completed',
      'sort_order',
      'postpone_count',
      'recurrence',
      'count',
      'finished',
      'priority',
      'time',
      'subtasks',
      'tags',
      'sub_account_id',
    ],
    union: null,
    normalise: normaliseTask,
  },
  anniversary: {
    kind: 'anniversary',
    table: 'anniversaries',
    wire: 'anniversaries',
    summary: 'title',
    mergeFields: [
      'title',
      'target_date',
      'rules',
      'color',
      'category',
      'calendar',
      'sub_account_id',
    ],
    union: null,
    normalise: normaliseAnniversary,
  },
  reminder: {
    kind: 'reminder',
    table: 'reminders',
    wire: 'reminders',
    summary: 'content',
    mergeFields: [
      'content',
      'trigger_at',
      'recurrence',
      'count',
      'fired_count',
      'finished',
      'advance_days',
      'sub_account_id',
    ],
    union: null,
    normalise: normaliseReminder,
  },
  note: {
    kind: 'note',
    table: 'notes',
    wire: 'notes',
    summary: 'title',
    mergeFields: ['title', 'content', 'pinned', 'sub_account_id'],
    union: null,
    normalise: normaliseNote,
  },
  class: {
    kind: 'class',
    table: 'classSchedules',
    wire: 'class_schedules',
    summary: 'name',
    mergeFields: [
      'name',
      'weekday',
      'period',
      'start_time',
      'end_time',
      'location',
      'teacher',
      'color',
      'week_pattern',
      'sub_account_id',
    ],
    union: null,
    normalise: normaliseClass,
  },
  habit: {
    kind: 'habit',
    table: 'habits',
    wire: 'habits',
    summary: 'name',
    mergeFields: [
      'name',
      'color',
      'icon',
      'schedule',
      'weekly_target',
      'archived',
      'sub_account_id',
    ],
    union: 'records',
    normalise: normaliseHabit,
  },
  focus: {
    kind: 'focus',
    table: 'focusSessions',
    wire: 'focus_sessions',
    summary: 'date',
    mergeFields: ['date', 'sub_account_id'],
    union: 'sessions',
    normalise: normaliseFocusDay,
  },
} as const satisfies { readonly [K in SyncKind]: KindDeclaration<K> };

/**
 * The kinds in the order the sync engine applies push answers and writes pulls, and the order
 * the backup file lists them.
 */
export const SYNC_KINDS = [
  'task',
  'anniversary',
  'reminder',
  'note',
  'class',
  'habit',
  'focus',
] as const satisfies readonly SyncKind[];

export type KindTable = (typeof KINDS)[SyncKind]['table'];
export type WireArray = (typeof KINDS)[SyncKind]['wire'];

const declarations: { readonly [K in SyncKind]: KindDeclaration<K> } = KINDS;

export function kindOf<K extends SyncKind>(kind: K): KindDeclaration<K> {
  return declarations[kind];
}

export function isSyncKind(value: unknown): value is SyncKind {
  return typeof value === 'string' && Object.hasOwn(KINDS, value);
}

/** Key of a record's pending row and id of its conflict entry: kind, colon, record id. */
export function recordKey(kind: SyncKind, id: string): string {
  return `${kind}:${id}`;
}
