// SyncStore: keeps the local database and the account service in step for the seven synchronised
// kinds. Every local change comes through an enqueue operation (write, pending row, store merge,
// change timer); a cycle uploads the pending rows in batches, applies the service's answer
// through the core's push plan, clears what the service acknowledged and then pulls everything
// changed since the last cycle. Hydrate prepares the database for the signed-in account.
//
// Nothing here is locked: the interface runs on one thread, `syncing` keeps cycles from
// overlapping, and the queue reads that decide what to clear or overwrite happen inside the
// repository's transactions, so an edit made while an upload is under way is never lost.
import { create } from 'zustand';
import { isValidDateKey, localDate } from '../core/dates';
import {
  planPushAnswer,
  type PendingUpload,
  type PushAnswer,
  type SyncRecord,
} from '../core/merge';
import {
  isFieldSet,
  isTombstone,
  kindOf,
  KINDS,
  localRepository,
  SYNC_KINDS,
  type Anniversary,
  type ClassEntry,
  type FocusDay,
  type FocusSession,
  type Habit,
  type LocalRepository,
  type Note,
  type PendingChange,
  type RecordOfKind,
  type Reminder,
  type SyncKind,
  type Task,
} from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { useConflictStore } from './conflictStore';
import { randomUuid } from './deviceIdentity';
import { isNetworkFailure, statusOf, type QueryValue } from './serviceClient';

/** A record the service refused to store; its pending row stays until it is accepted. */
export interface RejectedRecord {
  entity: SyncKind;
  id: string;
  error_code: string;
  message: string;
}

export interface SyncState {
  /** Service time of the last successful pull; 0 = never synchronised on this device. */
  lastSyncAt: number;
  syncing: boolean;
  /** The platform reports a network connection. */
  online: boolean;
  /** Why the service refuses synchronisation; shown in a banner until sign-out. */
  syncReason: string;
  /** The records the last upload had refused. */
  rejected: RejectedRecord[];
}

export const SYNC_REFUSED = '服务器拒绝了同步：请先验证邮箱，并检查账户状态后再同步';

export const CHANGE_DELAY_MS = 3_000;
export const RETRY_START_MS = 5_000;
export const RETRY_MAX_MS = 60_000;
export const PUSH_BATCH = 500;

function platformOnline(): boolean {
  return globalThis.navigator?.onLine ?? true;
}

export const useSyncStore = create<SyncState>()(() => ({
  lastSyncAt: 0,
  syncing: false,
  online: platformOnline(),
  syncReason: '',
  rejected: [],
}));

/** The part of the service client a cycle (and the history viewer beside it) uses. */
export interface SyncService {
  get<T = unknown>(path: string, query?: Record<string, QueryValue>): Promise<T>;
  post<T = unknown>(path: string, body?: unknown): Promise<T>;
}

/** Key-value settings storage the migrations read their legacy keys from. */
export type LegacySettings = Pick<Storage, 'getItem' | 'removeItem'>;

function defaultSettings(): LegacySettings | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** What the engine needs from the rest of the interface; the shell fills in the service. */
export const syncContext = {
  repository: (): LocalRepository => localRepository(),
  service: (): SyncService => {
    throw new Error('no account service is configured');
  },
  settings: defaultSettings,
  now: (): number => Date.now(),
  newId: (): string => randomUuid(),
};

/** Points the engine at another repository (tests); returns the previous one. */
export function useRepositoryForSync(next: () => LocalRepository): () => LocalRepository {
  const previous = syncContext.repository;
  syncContext.repository = next;
  return previous;
}

// ---- in-memory stores of the kinds ----

/** How the engine reaches the in-memory store of one kind. */
export interface KindStore<K extends SyncKind> {
  /**
   * Store merge (newer wins) of records written by the engine, tombstones included. With
   * `replace` the records are what the database holds now and replace held versions whatever
   * their time: a push answer can keep the service's version over a newer local edit.
   */
  merge(records: readonly RecordOfKind[K][], replace?: boolean): void;
  /** Replaces the store's contents with the live records read at hydrate. */
  hydrate(records: readonly RecordOfKind[K][]): void;
}

type KindStores = { [K in SyncKind]?: KindStore<K> };

const kindStores: KindStores = {
  task: {
    merge: (records, replace) => useTaskStore.getState().mergeTasks(records, replace),
    hydrate: (records) => useTaskStore.getState().hydrate(records),
  },
};

/** Each feature store registers here as it arrives; until then its kind is kept on disk only. */
export function registerKindStore<K extends SyncKind>(kind: K, store: KindStore<K>): void {
  (kindStores as Record<SyncKind, KindStore<K> | undefined>)[kind] = store;
}

function storeOf<K extends SyncKind>(kind: K): KindStore<K> | undefined {
  return (kindStores as Record<SyncKind, KindStore<K> | undefined>)[kind];
}

function mergeIntoStore<K extends SyncKind>(
  kind: K,
  records: readonly RecordOfKind[K][],
  replace = false,
): void {
  if (records.length === 0) return;
  const { normalise } = kindOf(kind);
  storeOf(kind)?.merge(
    records.map((r) => normalise(r)),
    replace,
  );
}

type Versioned = {
  readonly id: string;
  readonly updated_at: number;
  readonly deleted_at?: unknown;
};

/**
 * Store merge of a list store: a held record newer than the incoming one stays (unless
 * `replace`); otherwise the held one goes and, unless the incoming one is a tombstone, the
 * incoming one joins at the end. Returns the same list when nothing changed.
 */
export function mergeRecordList<T extends Versioned>(
  list: readonly T[],
  incoming: readonly T[],
  replace = false,
): T[] {
  let out = list as T[];
  for (const record of incoming) {
    const held = out.find((r) => r.id === record.id);
    if (held && !replace && held.updated_at > record.updated_at) continue;
    out = out.filter((r) => r.id !== record.id);
    if (!isTombstone(record)) out.push(record);
  }
  return out;
}

/** The same rule for records kept in lists per date key (focus days): the id is searched everywhere. */
export function mergeRecordsByDate<T extends Versioned & { readonly date: string }>(
  byDate: Readonly<Record<string, readonly T[]>>,
  incoming: readonly T[],
  replace = false,
): Record<string, T[]> {
  let out = byDate as Record<string, T[]>;
  for (const record of incoming) {
    const heldDate = Object.keys(out).find((d) => out[d]!.some((r) => r.id === record.id));
    const held =
      heldDate === undefined ? undefined : out[heldDate]!.find((r) => r.id === record.id);
    if (held && !replace && held.updated_at > record.updated_at) continue;
    out = { ...out };
    if (heldDate !== undefined) {
      const kept = out[heldDate]!.filter((r) => r.id !== record.id);
      if (kept.length > 0) out[heldDate] = kept;
      else delete out[heldDate];
    }
    if (!isTombstone(record)) out[record.date] = [...(out[record.date] ?? []), record];
  }
  return out;
}

// ---- timers and triggers ----

let changeTimer: ReturnType<typeof setTimeout> | null = null;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let retryDelay = RETRY_START_MS;
let pollTimer: ReturnType<typeof setInterval> | null = null;
let listening = false;

/** A cycle started by a trigger: its failures are not shown (the retry timer takes over). */
function triggeredCycle(): void {
  sync().catch(() => {});
}

/** One pending timer: later changes before it fires do not move it. */
function armChangeTimer(): void {
  if (changeTimer !== null) return;
  changeTimer = setTimeout(() => {
    changeTimer = null;
    triggeredCycle();
  }, CHANGE_DELAY_MS);
}

function armRetryTimer(): void {
  if (retryTimer !== null) return;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    triggeredCycle();
  }, retryDelay);
}

/**
 * Runs a cycle every `intervalMs` (the poll interval of the public settings) until the returned
 * function is called or polling is started again.
 */
export function startPeriodicSync(intervalMs: number): () => void {
  stopPeriodicSync();
  const timer = setInterval(triggeredCycle, intervalMs);
  pollTimer = timer;
  return () => {
    if (pollTimer === timer) stopPeriodicSync();
  };
}

export function stopPeriodicSync(): void {
  if (pollTimer !== null) clearInterval(pollTimer);
  pollTimer = null;
}

/** Registers the platform's "online" and "offline" listeners, once per process. */
export function ensureSnapshotSubscription(target: EventTarget | undefined = globalThis): void {
  if (listening || !target?.addEventListener) return;
  listening = true;
  target.addEventListener('online', () => {
    useSyncStore.setState({ online: true });
    retryDelay = RETRY_START_MS;
    triggeredCycle();
  });
  target.addEventListener('offline', () => {
    useSyncStore.setState({ online: false });
  });
}

/** Stops every timer and forgets the back-off (tests, and a process that shuts the engine down). */
export function stopSyncTimers(): void {
  if (changeTimer !== null) clearTimeout(changeTimer);
  if (retryTimer !== null) clearTimeout(retryTimer);
  changeTimer = null;
  retryTimer = null;
  retryDelay = RETRY_START_MS;
  stopPeriodicSync();
}

// ---- enqueue operations ----

/**
 * Writes a record (keeping a snapshot of the version it replaces) together with its pending row
 * in one transaction, merges it into its store and arms the change timer. `previous` is the base
 * of a first change. Completes after the merge; the upload happens later.
 */
export async function enqueueRecord<K extends SyncKind>(
  kind: K,
  record: RecordOfKind[K],
  previous?: RecordOfKind[K] | null,
): Promise<void> {
  await syncContext.repository().putAndQueue(kind, [{ record, previous: previous ?? null }]);
  mergeIntoStore(kind, [record]);
  armChangeTimer();
}

export function enqueueTask(record: Task, previous?: Task | null): Promise<void> {
  return enqueueRecord('task', record, previous);
}
export function enqueueAnn(record: Anniversary, previous?: Anniversary | null): Promise<void> {
  return enqueueRecord('anniversary', record, previous);
}
export function enqueueReminder(record: Reminder, previous?: Reminder | null): Promise<void> {
  return enqueueRecord('reminder', record, previous);
}
export function enqueueNote(record: Note, previous?: Note | null): Promise<void> {
  return enqueueRecord('note', record, previous);
}
export function enqueueClass(record: ClassEntry, previous?: ClassEntry | null): Promise<void> {
  return enqueueRecord('class', record, previous);
}
export function enqueueHabit(record: Habit, previous?: Habit | null): Promise<void> {
  return enqueueRecord('habit', record, previous);
}
export function enqueueFocus(record: FocusDay, previous?: FocusDay | null): Promise<void> {
  return enqueueRecord('focus', record, previous);
}

/**
 * Writes an earlier version back as a new change: live again, `updated_at` now. It is an edit of
 * the version stored here, so a change another device made meanwhile is merged (or reported as a
 * conflict) rather than silently undone.
 */
export async function restoreFromSnapshot<K extends SyncKind>(
  kind: K,
  record: RecordOfKind[K],
): Promise<void> {
  const current = await syncContext.repository().getRecord(kind, record.id);
  const restored = { ...record, deleted_at: null, updated_at: syncContext.now() };
  return enqueueRecord(kind, restored, current);
}

/** A version the service has already restored: written and merged, nothing queued. */
export async function applyRestoredFromServer<K extends SyncKind>(
  kind: K,
  record: RecordOfKind[K],
): Promise<void> {
  await syncContext.repository().putRecord(kind, record);
  mergeIntoStore(kind, [record]);
}

// ---- the cycle ----

/**
 * Counts sessions. A cycle still waiting for the service when the user signs out, or when
 * another account's hydrate empties the database, must not write what it receives afterwards:
 * it would land in the next account's database.
 */
let sessionEpoch = 0;

class SessionEnded extends Error {
  constructor() {
    super('the session ended during the cycle');
  }
}

function stillCurrent(epoch: number): void {
  if (epoch !== sessionEpoch) throw new SessionEnded();
}

/** One cycle: push, then pull. Returns at once while a cycle is running. */
export async function sync(): Promise<void> {
  if (useSyncStore.getState().syncing) return;
  const epoch = sessionEpoch;
  useSyncStore.setState({ syncing: true });
  try {
    await push(epoch);
    await pull(epoch);
    retryDelay = RETRY_START_MS;
    // A retry still armed from an earlier failure would outlast the reset back-off and keep the
    // next failure from being retried after the first delay.
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  } catch (error) {
    if (error instanceof SessionEnded) return;
    if (statusOf(error) === 403) {
      // A refusal is not retried: it lasts until the user acts on the account.
      useSyncStore.setState({ syncReason: SYNC_REFUSED });
      return;
    }
    retryDelay = Math.min(retryDelay * 2, RETRY_MAX_MS);
    armRetryTimer();
    throw error;
  } finally {
    // After a reset the flag belongs to the new session, which may run a cycle of its own.
    if (epoch === sessionEpoch) useSyncStore.setState({ syncing: false });
  }
}

/** A record from the service that can be stored: a field set with a non-empty text id. */
function isWireRecord(value: unknown): value is SyncRecord & { id: string } {
  return isFieldSet(value) && typeof value.id === 'string' && value.id !== '';
}

function wireRecords<K extends SyncKind>(
  data: Record<string, unknown>,
  kind: K,
): RecordOfKind[K][] {
  const list = data[KINDS[kind].wire];
  return Array.isArray(list) ? (list.filter(isWireRecord) as RecordOfKind[K][]) : [];
}

function malformedAnswer(path: string): Error {
  return new Error(`${path}: the answer lacks its data`);
}

function isRejection(value: unknown): value is RejectedRecord {
  return (
    isFieldSet(value) &&
    typeof value.entity === 'string' &&
    Object.hasOwn(KINDS, value.entity) &&
    typeof value.id === 'string'
  );
}

/**
 * Uploads whose answer never arrived, by pending key: the service may have stored them. When a
 * later answer returns exactly such a version, it is this device's own, and the row's later edits
 * are edits of it rather than a conflict with another device.
 */
const sentUnanswered = new Map<string, SyncRecord>();

/** Two records with the same members and values, whatever the order of their members. */
function sameRecord(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) || Array.isArray(b)) {
    return (
      Array.isArray(a) &&
      Array.isArray(b) &&
      a.length === b.length &&
      a.every((x, i) => sameRecord(x, b[i]))
    );
  }
  if (!isFieldSet(a) || !isFieldSet(b)) return false;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => sameRecord(a[k], b[k]));
}

async function push(epoch: number): Promise<void> {
  const rows = await syncContext.repository().pendingRows();
  const rejected: RejectedRecord[] = [];
  for (let start = 0; start < rows.length; start += PUSH_BATCH) {
    const batch = rows.slice(start, start + PUSH_BATCH);
    // The version each edit started from: the service keeps a newer version that this device
    // has not seen rather than let the upload undo it, and the answer's merge sends the rest.
    const bases: Record<string, Record<string, number>> = {};
    const arrays: Record<string, SyncRecord[]> = {};
    for (const kind of SYNC_KINDS) {
      arrays[KINDS[kind].wire] = [];
      bases[KINDS[kind].wire] = {};
    }
    for (const row of batch) {
      arrays[KINDS[row.entity].wire]!.push(row.record);
      if (row.base) bases[KINDS[row.entity].wire]![row.record.id] = row.base.updated_at;
    }
    const body = { ...arrays, bases };
    let answer: unknown;
    try {
      answer = await syncContext.service().post<unknown>('/sync/push', body);
    } catch (error) {
      if (isNetworkFailure(error)) for (const row of batch) sentUnanswered.set(row.key, row.record);
      throw error;
    }
    if (!isFieldSet(answer)) throw malformedAnswer('/sync/push');
    const refused = Array.isArray(answer.rejected)
      ? answer.rejected.filter(isRejection).map((r) => ({
          entity: r.entity,
          id: r.id,
          error_code: typeof r.error_code === 'string' ? r.error_code : '',
          message: typeof r.message === 'string' ? r.message : '',
        }))
      : [];
    rejected.push(...refused);
    await applyPushAnswer(batch, answer, refused, epoch);
  }
  stillCurrent(epoch);
  useSyncStore.setState({ rejected });
}

async function applyPushAnswer(
  batch: readonly PendingChange[],
  answer: Record<string, unknown>,
  refused: readonly RejectedRecord[],
  epoch: number,
): Promise<void> {
  const repo = syncContext.repository();
  const arrays: PushAnswer = {};
  for (const kind of SYNC_KINDS) arrays[KINDS[kind].wire] = wireRecords(answer, kind);
  const uploads: PendingUpload[] = batch.map((row) => {
    const own = sentUnanswered.get(row.key);
    sentUnanswered.delete(row.key);
    const theirs = own && arrays[KINDS[row.entity].wire]!.find((r) => r.id === row.record.id);
    return {
      kind: row.entity,
      record: row.record,
      // Rows queued by older versions may lack the member; the core reads null as no base.
      base: own && theirs && sameRecord(own, theirs) ? theirs : (row.base ?? null),
    };
  });
  const steps = planPushAnswer(uploads, arrays, syncContext.now());
  let requeued = false;
  for (const kind of SYNC_KINDS) {
    stillCurrent(epoch);
    const sent = new Map<string, number>();
    for (const row of batch)
      if (row.entity === kind) sent.set(row.record.id, row.record.updated_at);
    const keep: RecordOfKind[typeof kind][] = [];
    const requeue = new Map<string, RecordOfKind[typeof kind] | null>();
    // The uploads the service stored as sent, by id.
    const stored = new Map<string, RecordOfKind[typeof kind]>();
    for (const step of steps) {
      if (step.kind !== kind) continue;
      const record = step.keep as RecordOfKind[typeof kind];
      if (!step.requeue && sent.get(record.id) === record.updated_at) stored.set(record.id, record);
      keep.push(record);
      if (step.requeue) requeue.set(record.id, step.base as RecordOfKind[typeof kind] | null);
      // The service's version is applied at once; the user decides about the conflict later.
      if (step.conflict) useConflictStore.getState().push(step.conflict);
    }
    const written = await repo.putIncoming(kind, keep, { sent, requeue });
    stillCurrent(epoch);
    // What was written replaces this device's uploaded edit in the store even when the service's
    // version that won is older than it: the store shows what the database holds.
    mergeIntoStore(kind, written, true);
    if (written.some((r) => requeue.has(r.id))) requeued = true;
    // A refused record keeps its row: it was not stored, so clearing it would lose the change.
    for (const r of refused) if (r.entity === kind) sent.delete(r.id);
    await repo.acknowledgePending(kind, sent, stored);
  }
  if (requeued) armChangeTimer();
}

async function pull(epoch: number): Promise<void> {
  const repo = syncContext.repository();
  const pendingIds = new Set((await repo.pendingRows()).map((row) => row.record.id));
  const { lastSyncAt } = useSyncStore.getState();
  const answer = await syncContext.service().post<unknown>('/sync/pull', { since: lastSyncAt });
  if (!isFieldSet(answer) || typeof answer.server_time !== 'number') {
    throw malformedAnswer('/sync/pull');
  }
  const written = new Map<SyncKind, readonly unknown[]>();
  for (const kind of SYNC_KINDS) {
    // A local change not yet uploaded wins until the next push.
    const incoming = wireRecords(answer, kind).filter((r) => !pendingIds.has(r.id));
    stillCurrent(epoch);
    written.set(kind, await repo.putIncoming(kind, incoming));
  }
  stillCurrent(epoch);
  for (const kind of SYNC_KINDS) {
    mergeIntoStore(kind, (written.get(kind) ?? []) as RecordOfKind[typeof kind][]);
  }
  await repo.setMeta('lastSyncAt', String(answer.server_time));
  useSyncStore.setState({ lastSyncAt: answer.server_time });
}

// ---- hydrate ----

/**
 * Prepares the local database for a user and fills every store and `lastSyncAt` from it. A
 * database that belongs to another account is emptied first (with the conflicts found for it),
 * so one account never sees another one's records on a shared device.
 */
export async function hydrate(userId: string): Promise<void> {
  const repo = syncContext.repository();
  const owner = await repo.getMeta('auth_user_id');
  if (owner && owner !== userId) {
    sessionEpoch++;
    await repo.clearAll();
    useConflictStore.getState().clear();
  }
  await repo.setMeta('auth_user_id', userId);
  await runMigrations(userId);
  const [lists, lastSyncAt] = await Promise.all([
    Promise.all(SYNC_KINDS.map((kind) => repo.allRecords(kind))),
    repo.getMeta('lastSyncAt'),
  ]);
  SYNC_KINDS.forEach((kind, i) => {
    storeOf(kind)?.hydrate(lists[i] as RecordOfKind[typeof kind][]);
  });
  const at = Number(lastSyncAt);
  useSyncStore.setState({ lastSyncAt: lastSyncAt && Number.isFinite(at) ? at : 0 });
  // The moment the stores hold the local data; the calendar benchmark measures from here.
  globalThis.performance?.mark?.(HYDRATED_MARK);
}

/** The startup sequence's name for hydrate. */
export const hydrateLocal = hydrate;

export const HYDRATED_MARK = 'tessaly:hydrated';

/** Sign-out: not synchronised, not syncing, no banner; the local database is untouched. */
export function resetSession(): void {
  sessionEpoch++;
  sentUnanswered.clear();
  useSyncStore.setState({ lastSyncAt: 0, syncing: false, syncReason: '', rejected: [] });
}

// ---- one-time migrations of older local data ----

const FOCUS_SESSIONS_PER_DAY = 200;
const DEFAULT_FOCUS_MINUTES = 25;

/** The JSON under a legacy key: undefined when the key is absent, null when it does not parse. */
function readLegacy(key: string): unknown {
  const text = syncContext.settings()?.getItem(key);
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

function removeLegacy(key: string): void {
  try {
    syncContext.settings()?.removeItem(key);
  } catch {
    // A key that cannot be removed is read again by no one: the meta key marks the migration done.
  }
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

function wholeNumber(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function objects(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isFieldSet) : [];
}

function legacyRecords<K extends SyncKind>(value: unknown): RecordOfKind[K][] {
  return (Array.isArray(value) ? value.filter(isWireRecord) : []) as RecordOfKind[K][];
}

/** Runs a migration once: its meta key marks it done, whatever its input held. */
async function once(metaKey: string, legacyKey: string, run: (data: unknown) => Promise<void>) {
  const repo = syncContext.repository();
  if (await repo.getMeta(metaKey)) return;
  const data = readLegacy(legacyKey);
  if (data !== undefined && data !== null) await run(data);
  if (data !== undefined) removeLegacy(legacyKey);
  await repo.setMeta(metaKey, '1');
}

async function runMigrations(userId: string): Promise<void> {
  const repo = syncContext.repository();
  const now = syncContext.now();

  await once('migrated_from_snapshot', `calendar.snapshot.${userId}`, async (data) => {
    if (!isFieldSet(data)) return;
    const byDate = isFieldSet(data.tasksByDate) ? data.tasksByDate : {};
    const tasks = Object.values(byDate).flatMap((day) => legacyRecords<'task'>(day));
    const anniversaries = legacyRecords<'anniversary'>(data.anniversaries);
    const reminders = legacyRecords<'reminder'>(data.reminders);
    if (tasks.length + anniversaries.length + reminders.length > 0) {
      await repo.putRecords('task', tasks);
      await repo.putRecords('anniversary', anniversaries);
      await repo.putRecords('reminder', reminders);
    }
    for (const record of legacyRecords<'task'>(data.pendingTasks)) {
      await repo.enqueuePending('task', record);
    }
    for (const record of legacyRecords<'anniversary'>(data.pendingAnns)) {
      await repo.enqueuePending('anniversary', record);
    }
    for (const record of legacyRecords<'reminder'>(data.pendingReminders)) {
      await repo.enqueuePending('reminder', record);
    }
    const lastSyncAt = wholeNumber(data.lastSyncAt, 0);
    if (lastSyncAt !== 0) await repo.setMeta('lastSyncAt', String(lastSyncAt));
  });

  await once('migrated_notes', 'calendar.prototype.notes', async (data) => {
    const notes = objects(data)
      .filter(isWireRecord)
      .map((n): Note => {
        const at = wholeNumber(n.updatedAt, now);
        return {
          id: n.id,
          user_id: userId,
          title: text(n.title),
          content: text(n.content),
          pinned: Boolean(n.pinned),
          created_at: at,
          updated_at: at,
          deleted_at: null,
          sub_account_id: null,
        };
      });
    await repo.putAndQueue(
      'note',
      notes.map((record) => ({ record })),
    );
  });

  await once('migrated_classes', 'calendar.prototype.classes', async (data) => {
    const classes = objects(data)
      .filter(isWireRecord)
      .map((c): ClassEntry => ({
        id: c.id,
        user_id: userId,
        name: text(c.name),
        weekday: wholeNumber(c.weekday, 1),
        period: wholeNumber(c.period, 1),
        start_time: text(c.startTime),
        end_time: text(c.endTime),
        location: text(c.location),
        teacher: text(c.teacher),
        color: text(c.color, '#0d9488') || '#0d9488',
        week_pattern: 'all',
        created_at: now,
        updated_at: now,
        deleted_at: null,
        sub_account_id: null,
      }));
    await repo.putAndQueue(
      'class',
      classes.map((record) => ({ record })),
    );
  });

  await once('migrated_focus', 'calendar.pomodoro.counts', async (data) => {
    if (!isFieldSet(data)) return;
    const config = readLegacy('calendar.pomodoro.config');
    const configured = isFieldSet(config) ? config.focusMin : undefined;
    const minutes =
      typeof configured === 'number' && configured >= 1 && configured <= 120
        ? configured
        : DEFAULT_FOCUS_MINUTES;
    const days: FocusDay[] = [];
    for (const [date, count] of Object.entries(data)) {
      if (!isValidDateKey(date) || typeof count !== 'number' || !Number.isInteger(count)) continue;
      if (count < 1) continue;
      const [y, m, d] = date.split('-').map(Number) as [number, number, number];
      const noon = localDate(y, m, d, 12).getTime();
      const sessions: FocusSession[] = [];
      for (let i = 0; i < Math.min(count, FOCUS_SESSIONS_PER_DAY); i++) {
        sessions.push({ s: noon + i * 60_000, m: minutes, t: null });
      }
      days.push({
        id: syncContext.newId(),
        user_id: userId,
        date,
        sessions,
        created_at: now,
        updated_at: now,
        deleted_at: null,
        sub_account_id: null,
      });
    }
    await repo.putAndQueue(
      'focus',
      days.map((record) => ({ record })),
    );
  });
}
