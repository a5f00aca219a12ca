// The record kinds kept in the local database. Records are plain JSON field sets stored and sent
// whole: a record may carry fields not named here (a newer version of the program, or the
// service, may add some), and every read and write keeps them and their order. The types name
// the fields the program uses; "empty" values are null, "empty text" is ''.

/** Any stored row, before it is known to be well formed. */
export type StoredRecord = Record<string, unknown>;

/** The fields every synchronised record carries. */
export type SyncedFields = {
  /** Random version-4 UUID made on the device; never changes. */
  id: string;
  /** The account that created the record; '' when nobody was signed in. */
  user_id: string;
  created_at: number;
  /** Set to the current time on every change, deletion included. */
  updated_at: number;
  /** Time of a soft delete; a deleted record stays as a tombstone and is synchronised. */
  deleted_at: number | null;
  /** The workspace the record belongs to; null for the main workspace. */
  sub_account_id: string | null;
};

export type TaskPriority = '' | 'low' | 'medium' | 'high';

export type Subtask = { text: string; done: boolean };

export type Task = SyncedFields & {
  /** Date key (YYYY-MM-DD) of the day the task is due on. */
  date: string;
  content: string;
  completed: boolean;
  sort_order: number;
  postpone_count: number;
  /** Repeat rule text; '' when the task does not repeat. */
  recurrence: string;
  /** Remaining occurrences of a repeating task; null = unlimited. */
  count: number | null;
  finished: boolean;
  priority: TaskPriority;
  /** "HH:MM", or '' for a task without a time. */
  time: string;
  subtasks: Subtask[];
  tags: string[];
};

export type AnniversaryCategory = 'birthday' | 'holiday' | 'anniversary' | 'exam' | 'default';

export type Anniversary = SyncedFields & {
  title: string;
  target_date: string;
  rules: string[];
  color: string;
  category: AnniversaryCategory;
  calendar: 'solar' | 'lunar';
};

export type Reminder = SyncedFields & {
  content: string;
  trigger_at: number;
  recurrence: string;
  count: number | null;
  fired_count: number;
  finished: boolean;
  /** Whole days before `trigger_at` at which an advance notice rings: 1..30, unique, ascending. */
  advance_days: number[];
};

export type Note = SyncedFields & {
  title: string;
  content: string;
  pinned: boolean;
};

export type WeekPattern = 'all' | 'odd' | 'even';

export type ClassEntry = SyncedFields & {
  name: string;
  /** 1 = Monday … 7 = Sunday. */
  weekday: number;
  period: number;
  start_time: string;
  end_time: string;
  location: string;
  teacher: string;
  color: string;
  week_pattern: WeekPattern;
};

export type Habit = SyncedFields & {
  name: string;
  color: string;
  icon: string;
  schedule: 'daily' | 'weekly';
  weekly_target: number;
  /** One entry per day with a check-in: date key → 1. */
  records: Record<string, 1>;
  archived: boolean;
};

export type FocusSession = {
  /** Start, epoch milliseconds; unique within its day. */
  s: number;
  /** Length in whole minutes, 1..120. */
  m: number;
  /** The linked task's id, or null. */
  t: string | null;
};

export type FocusDay = SyncedFields & {
  date: string;
  sessions: FocusSession[];
};

/** A workspace as the service delivers it. Workspaces shared by others are never stored. */
export type SubAccount = {
  id: string;
  user_id: string;
  name: string;
  color: string;
  created_at: number;
  updated_at: number;
};

export type ClassPeriod = { name: string; start: string; end: string };

export type ClassConfig = {
  id: string;
  user_id: string;
  /** Date key of the term's first day, or ''. */
  term_start: string;
  term_weeks: number;
  periods: ClassPeriod[];
  /** 0 for the built-in default. */
  updated_at: number;
};

/** A countdown day's picture; it stays on the device. */
export type AnniversaryImage = { id: string; dataUrl: string };

export type MetaRow = { key: string; value: string };

/** The record type of each synchronised kind, by kind name. */
export type RecordOfKind = {
  task: Task;
  anniversary: Anniversary;
  reminder: Reminder;
  note: Note;
  class: ClassEntry;
  habit: Habit;
  focus: FocusDay;
};

/** The kind names used in pending keys, snapshots, conflicts and the service's history. */
export type SyncKind = keyof RecordOfKind;

export type AnySyncedRecord = RecordOfKind[SyncKind];

/**
 * A record counts as deleted when `deleted_at` holds a time. A missing, null, zero or empty
 * value is no deletion: reading a doubtful value as live keeps the record visible rather than
 * hiding it from its owner.
 */
export function isTombstone(record: { readonly deleted_at?: unknown }): boolean {
  return Boolean(record.deleted_at);
}

/** A plain field set (not null, not a list). */
export function isFieldSet(value: unknown): value is StoredRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** One row of the pending-change queue: a record with changes not yet uploaded. */
export type PendingRowOf<K extends SyncKind> = {
  /** Kind, colon, record id. */
  key: string;
  entity: K;
  /** The record as last written locally. */
  record: RecordOfKind[K];
  /**
   * The version the queued changes started from (for an edit of a synchronised record, the last
   * version known from the service); null for a record created on this device. The merge of
   * the upload's answer compares both sides against it.
   */
  base: RecordOfKind[K] | null;
};

export type PendingChange = { [K in SyncKind]: PendingRowOf<K> }[SyncKind];

export type SnapshotReason = 'update' | 'delete';

/** A stored version of a record kept before it was overwritten. */
export type SnapshotOf<K extends SyncKind> = {
  /** Assigned by the database, ascending. */
  id: number;
  entity: K;
  recordId: string;
  snapshot: RecordOfKind[K];
  reason: SnapshotReason;
  /** Epoch milliseconds. */
  createdAt: number;
};

export type Snapshot = { [K in SyncKind]: SnapshotOf<K> }[SyncKind];

/** A kind name with a record of that kind. */
export type KindedRecord = { [K in SyncKind]: { entity: K; record: RecordOfKind[K] } }[SyncKind];
