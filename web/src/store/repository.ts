// LocalRepository: the only code that touches the local database. It writes and reads records
// whole (no field merging), keeps the pending-change queue the sync engine uploads, a small
// key-value meta table, and a local history of replaced versions.

import type { Table } from 'dexie';
import { LocalDatabase, TABLE_NAMES, type NewSnapshot } from './database';
import { KINDS, kindOf, recordKey } from './kinds';
import { normaliseClassConfig } from './normalise';
import {
  isFieldSet,
  isTombstone,
  type Anniversary,
  type ClassConfig,
  type ClassEntry,
  type FocusDay,
  type Habit,
  type KindedRecord,
  type Note,
  type PendingChange,
  type RecordOfKind,
  type Reminder,
  type Snapshot,
  type SnapshotOf,
  type SubAccount,
  type SyncKind,
  type Task,
} from './records';

/** At most this many snapshots are kept per record. */
export const SNAPSHOTS_PER_RECORD = 20;
/** A snapshot listing returns at most this many rows unless asked otherwise. */
export const SNAPSHOT_LIST_LIMIT = 200;
export const SNAPSHOT_GONE = '快照不存在或已被清理';

export interface SnapshotFilter {
  entity?: SyncKind;
  recordId?: string;
  limit?: number;
}

/** Newest first; snapshots taken in one call share a time, and the later insert is newer. */
function newestFirst(a: Snapshot, b: Snapshot): number {
  return b.createdAt - a.createdAt || b.id - a.id;
}

function sameVersion(a: unknown, b: unknown): boolean {
  // Field order counts: the history keeps a version whenever its text differs.
  return JSON.stringify(a) === JSON.stringify(b);
}

export class LocalRepository {
  constructor(private readonly db: LocalDatabase) {}

  private table<K extends SyncKind>(kind: K): Table<RecordOfKind[K], string> {
    return this.db.table(KINDS[kind].table);
  }

  /** Live records only, each through its kind's normaliser; malformed rows are left out. */
  private live<K extends SyncKind>(kind: K, rows: readonly unknown[]): RecordOfKind[K][] {
    const { normalise } = kindOf(kind);
    const out: RecordOfKind[K][] = [];
    for (const row of rows) {
      if (isFieldSet(row) && !isTombstone(row)) out.push(normalise(row));
    }
    return out;
  }

  // ---- records of the synchronised kinds ----

  /**
   * Stores whole records, replacing those with the same ids, after keeping each replaced version
   * that differs from its replacement as a snapshot. The history, its pruning and the write form
   * one transaction, so two overlapping writes of one record cannot both miss the version
   * between them. A record identical to the version it replaces is not written again.
   */
  async putRecords<K extends SyncKind>(
    kind: K,
    records: readonly RecordOfKind[K][],
  ): Promise<void> {
    if (records.length === 0) return;
    const table = this.table(kind);
    await this.db.transaction('rw', [table, this.db.snapshots], async () => {
      // One cursor over the incoming ids reads the stored versions; far cheaper in IndexedDB
      // than a request per id when most of them are new.
      const stored = await table
        .where(':id')
        .anyOf(records.map((r) => r.id))
        .toArray();
      const createdAt = Date.now();
      // The version each incoming record replaces: the stored one, or an earlier record of the
      // same list with the same id.
      const current = new Map<string, unknown>(stored.map((row) => [row.id, row]));
      const changed: RecordOfKind[K][] = [];
      const taken: NewSnapshot[] = [];
      const touched = new Set<string>();
      for (const record of records) {
        const replaced = current.get(record.id);
        current.set(record.id, record);
        if (replaced !== undefined && sameVersion(replaced, record)) continue;
        changed.push(record);
        if (replaced === undefined) continue;
        taken.push({
          entity: kind,
          recordId: record.id,
          snapshot: replaced as RecordOfKind[K],
          reason: isTombstone(record) ? 'delete' : 'update',
          createdAt,
        });
        touched.add(record.id);
      }
      if (taken.length > 0) {
        await this.db.snapshots.bulkAdd(taken);
        await this.pruneSnapshots(kind, [...touched]);
      }
      if (changed.length > 0) await table.bulkPut(changed);
    });
  }

  putRecord<K extends SyncKind>(kind: K, record: RecordOfKind[K]): Promise<void> {
    return this.putRecords(kind, [record]);
  }

  /** The stored version of one record, tombstones included, or null. */
  async getRecord<K extends SyncKind>(kind: K, id: string): Promise<RecordOfKind[K] | null> {
    return ((await this.table(kind).get(id)) as RecordOfKind[K] | undefined) ?? null;
  }

  async allRecords<K extends SyncKind>(kind: K): Promise<RecordOfKind[K][]> {
    return this.live(kind, await this.table(kind).toArray());
  }

  putTask(task: Task): Promise<void> {
    return this.putRecords('task', [task]);
  }
  putTasks(tasks: readonly Task[]): Promise<void> {
    return this.putRecords('task', tasks);
  }
  allTasks(): Promise<Task[]> {
    return this.allRecords('task');
  }
  /** Live tasks whose `date` lies between the two date keys, both included. */
  async tasksByDateRange(from: string, to: string): Promise<Task[]> {
    const rows = await this.db.tasks.where('date').between(from, to, true, true).toArray();
    return this.live('task', rows);
  }
  /** Removes every stored task of the workspace, tombstones included, keeping no history. */
  async deleteTasksBySubAccount(subAccountId: string): Promise<void> {
    await this.db.tasks.where('sub_account_id').equals(subAccountId).delete();
  }

  putAnniversary(anniversary: Anniversary): Promise<void> {
    return this.putRecords('anniversary', [anniversary]);
  }
  putAnniversaries(anniversaries: readonly Anniversary[]): Promise<void> {
    return this.putRecords('anniversary', anniversaries);
  }
  allAnniversaries(): Promise<Anniversary[]> {
    return this.allRecords('anniversary');
  }
  /** Removes every stored countdown day of the workspace, keeping no history. */
  async deleteAnniversariesBySubAccount(subAccountId: string): Promise<void> {
    await this.db.anniversaries.where('sub_account_id').equals(subAccountId).delete();
  }

  putReminder(reminder: Reminder): Promise<void> {
    return this.putRecords('reminder', [reminder]);
  }
  putReminders(reminders: readonly Reminder[]): Promise<void> {
    return this.putRecords('reminder', reminders);
  }
  allReminders(): Promise<Reminder[]> {
    return this.allRecords('reminder');
  }

  putNote(note: Note): Promise<void> {
    return this.putRecords('note', [note]);
  }
  putNotes(notes: readonly Note[]): Promise<void> {
    return this.putRecords('note', notes);
  }
  allNotes(): Promise<Note[]> {
    return this.allRecords('note');
  }

  putClass(entry: ClassEntry): Promise<void> {
    return this.putRecords('class', [entry]);
  }
  putClasses(entries: readonly ClassEntry[]): Promise<void> {
    return this.putRecords('class', entries);
  }
  allClasses(): Promise<ClassEntry[]> {
    return this.allRecords('class');
  }

  putHabit(habit: Habit): Promise<void> {
    return this.putRecords('habit', [habit]);
  }
  putHabits(habits: readonly Habit[]): Promise<void> {
    return this.putRecords('habit', habits);
  }
  allHabits(): Promise<Habit[]> {
    return this.allRecords('habit');
  }

  putFocus(day: FocusDay): Promise<void> {
    return this.putRecords('focus', [day]);
  }
  putFocuses(days: readonly FocusDay[]): Promise<void> {
    return this.putRecords('focus', days);
  }
  allFocusSessions(): Promise<FocusDay[]> {
    return this.allRecords('focus');
  }

  // ---- other local records (no history, no filtering) ----

  async getClassConfig(): Promise<ClassConfig | null> {
    const row: unknown = await this.db.classConfig.toCollection().first();
    return isFieldSet(row) ? normaliseClassConfig(row) : null;
  }
  /** The table holds at most one configuration. */
  async putClassConfig(config: ClassConfig): Promise<void> {
    await this.db.transaction('rw', this.db.classConfig, async () => {
      await this.db.classConfig.clear();
      await this.db.classConfig.put(config);
    });
  }
  async clearClassConfig(): Promise<void> {
    await this.db.classConfig.clear();
  }

  async putSubAccount(workspace: SubAccount): Promise<void> {
    await this.db.subAccounts.put(workspace);
  }
  async putSubAccounts(workspaces: readonly SubAccount[]): Promise<void> {
    if (workspaces.length === 0) return;
    await this.db.subAccounts.bulkPut(workspaces);
  }
  allSubAccounts(): Promise<SubAccount[]> {
    return this.db.subAccounts.toArray();
  }
  async clearSubAccounts(): Promise<void> {
    await this.db.subAccounts.clear();
  }

  async getAnnImage(id: string): Promise<string | null> {
    const row: unknown = await this.db.annImages.get(id);
    return isFieldSet(row) && typeof row.dataUrl === 'string' ? row.dataUrl : null;
  }
  async putAnnImage(id: string, dataUrl: string): Promise<void> {
    await this.db.annImages.put({ id, dataUrl });
  }
  async deleteAnnImage(id: string): Promise<void> {
    await this.db.annImages.delete(id);
  }

  // ---- pending-change queue ----

  /**
   * Queues the record's latest version. The base is fixed by the first change since the last
   * upload (the version named as previous then) and survives later changes, so the merge of the
   * upload's answer sees every field this device changed since the service's version. A record
   * created here has no base until a change names one.
   */
  async enqueuePending<K extends SyncKind>(
    entity: K,
    record: RecordOfKind[K],
    previous?: RecordOfKind[K] | null,
  ): Promise<void> {
    const key = recordKey(entity, record.id);
    await this.db.transaction('rw', this.db.pending, async () => {
      const queued: unknown = await this.db.pending.get(key);
      // A queued base is always a record of the row's own kind (or missing in older rows).
      const queuedBase = isFieldSet(queued)
        ? (queued.base as RecordOfKind[K] | null | undefined)
        : undefined;
      await this.putPendingRow(entity, record, queuedBase ?? previous ?? null);
    });
  }

  private putPendingRow<K extends SyncKind>(
    entity: K,
    record: RecordOfKind[K],
    base: RecordOfKind[K] | null,
  ): Promise<string> {
    return this.db.pending.put({
      key: recordKey(entity, record.id),
      entity,
      record,
      base,
    } as PendingChange);
  }

  /** Every queued row in ascending key order. */
  pendingRows(): Promise<PendingChange[]> {
    return this.db.pending.toArray();
  }

  async clearPending(entity: SyncKind, ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    await this.db.pending.bulkDelete(ids.map((id) => recordKey(entity, id)));
  }

  /**
   * Writes records and queues each one in a single transaction, so a record is never stored
   * without its pending row (a crash in between would otherwise leave a change that is never
   * uploaded). `previous` names each record's base as for `enqueuePending`.
   */
  async putAndQueue<K extends SyncKind>(
    kind: K,
    entries: readonly { record: RecordOfKind[K]; previous?: RecordOfKind[K] | null }[],
  ): Promise<void> {
    if (entries.length === 0) return;
    const tables = [this.table(kind), this.db.snapshots, this.db.pending];
    await this.db.transaction('rw', tables, async () => {
      await this.putRecords(
        kind,
        entries.map((e) => e.record),
      );
      for (const { record, previous } of entries) {
        await this.enqueuePending(kind, record, previous ?? null);
      }
    });
  }

  /**
   * Writes versions that arrived from the service, except where a local change not covered by
   * them is still queued: with `sent` (a push answer) a row whose record is newer than the
   * version sent for it, without it (a pull) any queued row of the record. The versions listed in
   * `requeue` are queued again with the given base. Reading the queue and writing form one
   * transaction, so an edit made meanwhile is never overwritten. Resolves to the records
   * written.
   */
  async putIncoming<K extends SyncKind>(
    kind: K,
    records: readonly RecordOfKind[K][],
    options: {
      sent?: ReadonlyMap<string, number>;
      requeue?: ReadonlyMap<string, RecordOfKind[K] | null>;
    } = {},
  ): Promise<RecordOfKind[K][]> {
    if (records.length === 0) return [];
    const { sent, requeue } = options;
    const tables = [this.table(kind), this.db.snapshots, this.db.pending];
    return this.db.transaction('rw', tables, async () => {
      const rows = await this.db.pending.bulkGet(records.map((r) => recordKey(kind, r.id)));
      const accepted = records.filter((record, i) => {
        const row = rows[i];
        if (!row) return true;
        if (!sent) return false;
        const at = sent.get(record.id);
        return at !== undefined && row.record.updated_at <= at;
      });
      await this.putRecords(kind, accepted);
      for (const record of accepted) {
        if (!requeue?.has(record.id)) continue;
        // A merged version is an edit of the service's version it merged, whatever base the
        // row it replaces had.
        await this.putPendingRow(kind, record, requeue.get(record.id) ?? null);
      }
      return accepted;
    });
  }

  /**
   * Clears the rows of an upload the service has answered: a row goes when its record was sent
   * with an `updated_at` at least that of the row's current record. A row changed after it was
   * sent stays for the next upload; when the service stored what was sent (`stored`), that row
   * is now an edit of the stored version and takes it as its base. Reading and writing form one
   * transaction.
   */
  async acknowledgePending<K extends SyncKind>(
    entity: K,
    sent: ReadonlyMap<string, number>,
    stored: ReadonlyMap<string, RecordOfKind[K]> = new Map(),
  ): Promise<void> {
    if (sent.size === 0) return;
    await this.db.transaction('rw', this.db.pending, async () => {
      const keys = [...sent.keys()].map((id) => recordKey(entity, id));
      const rows = (await this.db.pending.bulkGet(keys)).filter((row) => row !== undefined);
      const done: string[] = [];
      for (const row of rows) {
        const at = sent.get(row.record.id) ?? -Infinity;
        if (row.record.updated_at <= at) {
          done.push(row.key);
          continue;
        }
        const version = stored.get(row.record.id);
        if (version && version.updated_at === at) {
          await this.db.pending.put({ ...row, base: version } as PendingChange);
        }
      }
      if (done.length > 0) await this.db.pending.bulkDelete(done);
    });
  }

  // ---- meta ----

  async getMeta(key: string): Promise<string | null> {
    const row: unknown = await this.db.meta.get(key);
    return isFieldSet(row) && typeof row.value === 'string' ? row.value : null;
  }
  async setMeta(key: string, value: string): Promise<void> {
    await this.db.meta.put({ key, value });
  }

  // ---- history ----

  /** Keeps the newest snapshots of each record and deletes the rest. */
  private async pruneSnapshots(kind: SyncKind, recordIds: readonly string[]): Promise<void> {
    // Count with the index keys alone; only the rows of crowded records are loaded for sorting.
    const idsByRecord = new Map<unknown, number[]>();
    await this.db.snapshots
      .where('[entity+recordId]')
      .anyOf(recordIds.map((id) => [kind, id]))
      .eachPrimaryKey((id, cursor) => {
        const recordId = (cursor.key as readonly unknown[])[1];
        const ids = idsByRecord.get(recordId);
        if (ids) ids.push(id);
        else idsByRecord.set(recordId, [id]);
      });
    const crowded = [...idsByRecord.values()].filter((ids) => ids.length > SNAPSHOTS_PER_RECORD);
    if (crowded.length === 0) return;
    const excess: number[] = [];
    for (const ids of crowded) {
      const rows = (await this.db.snapshots.bulkGet(ids)).filter((r) => r !== undefined);
      rows.sort(newestFirst);
      for (const old of rows.slice(SNAPSHOTS_PER_RECORD)) excess.push(old.id);
    }
    await this.db.snapshots.bulkDelete(excess);
  }

  /**
   * Snapshots newest first: of one record (kind and record id), of one kind (kind alone), or of
   * everything.
   */
  listSnapshots<K extends SyncKind>(
    filter: SnapshotFilter & { entity: K },
  ): Promise<SnapshotOf<K>[]>;
  listSnapshots(filter?: SnapshotFilter): Promise<Snapshot[]>;
  async listSnapshots(filter: SnapshotFilter = {}): Promise<Snapshot[]> {
    const limit = Math.max(0, filter.limit ?? SNAPSHOT_LIST_LIMIT);
    const { entity, recordId } = filter;
    let rows: Snapshot[];
    if (entity !== undefined && recordId !== undefined) {
      rows = await this.db.snapshots
        .where('[entity+recordId]')
        .equals([entity, recordId])
        .toArray();
    } else if (entity !== undefined) {
      rows = await this.db.snapshots.where('entity').equals(entity).toArray();
    } else {
      rows = await this.db.snapshots.orderBy('createdAt').reverse().limit(limit).toArray();
    }
    return rows.sort(newestFirst).slice(0, limit);
  }

  /** The kind and stored version of a snapshot; the caller writes it back as a new change. */
  async restoreSnapshot(id: number): Promise<KindedRecord> {
    const row = Number.isFinite(id) ? await this.db.snapshots.get(id) : undefined;
    if (!row) throw new Error(SNAPSHOT_GONE);
    return { entity: row.entity, record: row.snapshot } as KindedRecord;
  }

  async deleteSnapshot(id: number): Promise<void> {
    await this.db.snapshots.delete(id);
  }

  // ---- whole database ----

  /** Empties every table, as when another account signs in on the device. */
  async clearAll(): Promise<void> {
    const tables = TABLE_NAMES.map((name) => this.db.table(name));
    await this.db.transaction('rw', tables, async () => {
      await Promise.all(tables.map((t) => t.clear()));
    });
  }
}

let shared: LocalRepository | null = null;

/** The process-wide repository; the database opens (and upgrades) on its first use. */
export function localRepository(): LocalRepository {
  shared ??= new LocalRepository(new LocalDatabase());
  return shared;
}
