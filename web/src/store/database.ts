// The local database "calendar-local". Each schema version declares only the tables it adds or
// changes; an undeclared table keeps its earlier definition. No version transforms stored rows,
// so upgrading an old database only adds tables and indexes. The versions stay declared one by
// one, as the databases in users' hands were created by them. Only primary keys and indexed
// fields are known to the database; rows are stored whole.

import { Dexie, type DexieOptions, type Table } from 'dexie';
import type {
  Anniversary,
  AnniversaryImage,
  ClassConfig,
  ClassEntry,
  FocusDay,
  Habit,
  MetaRow,
  Note,
  PendingChange,
  Reminder,
  Snapshot,
  SnapshotOf,
  SyncKind,
  SubAccount,
  Task,
} from './records';

export const DATABASE_NAME = 'calendar-local';

/** Every table of the current schema. */
export const TABLE_NAMES = [
  'tasks',
  'anniversaries',
  'reminders',
  'notes',
  'classSchedules',
  'habits',
  'focusSessions',
  'pending',
  'meta',
  'snapshots',
  'subAccounts',
  'classConfig',
  'annImages',
] as const;

export type TableName = (typeof TABLE_NAMES)[number];

/** A snapshot before the database has given it an id. */
export type NewSnapshot = Omit<SnapshotOf<SyncKind>, 'id'>;

export class LocalDatabase extends Dexie {
  declare readonly tasks: Table<Task, string>;
  declare readonly anniversaries: Table<Anniversary, string>;
  declare readonly reminders: Table<Reminder, string>;
  declare readonly notes: Table<Note, string>;
  declare readonly classSchedules: Table<ClassEntry, string>;
  declare readonly habits: Table<Habit, string>;
  declare readonly focusSessions: Table<FocusDay, string>;
  declare readonly pending: Table<PendingChange, string>;
  declare readonly meta: Table<MetaRow, string>;
  declare readonly snapshots: Table<Snapshot, number, NewSnapshot>;
  declare readonly subAccounts: Table<SubAccount, string>;
  declare readonly classConfig: Table<ClassConfig, string>;
  declare readonly annImages: Table<AnniversaryImage, string>;

  /** `options` lets tests hand in their own IndexedDB. */
  constructor(options?: DexieOptions) {
    super(DATABASE_NAME, options);
    this.version(1).stores({
      tasks: 'id, date, updated_at',
      anniversaries: 'id, updated_at',
      reminders: 'id, updated_at',
      pending: '&key, entity',
      meta: '&key',
    });
    this.version(2).stores({ snapshots: '++id, [entity+recordId], entity, createdAt' });
    this.version(3).stores({
      tasks: 'id, date, updated_at, sub_account_id',
      anniversaries: 'id, updated_at, sub_account_id',
      reminders: 'id, updated_at, sub_account_id',
      subAccounts: 'id, updated_at',
    });
    this.version(4).stores({ notes: 'id, updated_at, sub_account_id' });
    this.version(5).stores({ classSchedules: 'id, updated_at, sub_account_id' });
    this.version(6).stores({ classConfig: 'id' });
    this.version(7).stores({ habits: 'id, updated_at, sub_account_id' });
    this.version(8).stores({ annImages: 'id' });
    this.version(9).stores({ focusSessions: 'id, date, updated_at' });
  }
}
