// The engine's work on the queue: the enqueue operations every store writes through, the change,
// retry and poll timers, the live channel's notices, and the cycle (push the pending rows in
// batches, apply each answer through the core's push plan, clear what the service acknowledged,
// then pull).
//
// Nothing here is locked: the interface runs on one thread, `syncing` keeps cycles from
// overlapping, and the queue reads that decide what to clear or overwrite happen inside the
// repository's transactions, so an edit made while an upload is under way is never lost.
import {
  planPushAnswer,
  type PendingUpload,
  type PushAnswer,
  type SyncRecord,
} from '../core/merge';
import {
  isFieldSet,
  KINDS,
  SYNC_KINDS,
  type Anniversary,
  type ClassEntry,
  type FocusDay,
  type Habit,
  type Note,
  type PendingChange,
  type RecordOfKind,
  type Reminder,
  type SyncKind,
  type Task,
} from '../store';
import { isWireRecord, mergeIntoStore } from './kindRegistry';
import { isNetworkFailure, statusOf } from './serviceClient';
import {
  currentSession,
  endSession,
  RETRY_MAX_MS,
  RETRY_START_MS,
  CHANGE_DELAY_MS,
  forgetHydrated,
  PROMPT_DELAY_MS,
  PUSH_BATCH,
  SessionEnded,
  stillCurrent,
  SYNC_REFUSED,
  syncContext,
  useSyncStore,
  type RejectedRecord,
} from './syncState';

let changeTimer: ReturnType<typeof setTimeout> | null = null;
/** Runs for CHANGE_DELAY_MS after every enqueue: while it runs, edits come in a burst. */
let quietTimer: ReturnType<typeof setTimeout> | null = null;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let retryDelay = RETRY_START_MS;
let pollTimer: ReturnType<typeof setInterval> | null = null;
let listening = false;
/** Something asked for a cycle while one was running: it runs once more when it ends. */
let followUp = false;

/** A cycle started by a trigger: its failures are not shown (the retry timer takes over). */
function triggeredCycle(): void {
  sync().catch(() => {});
}

/**
 * A cycle for news the running one may have missed (an edit queued after its push read the
 * queue, a change announced after its pull): it starts at once, or right after the running one.
 * Any number of requests during one cycle give one more.
 */
export function requestCycle(): void {
  if (useSyncStore.getState().syncing) followUp = true;
  else triggeredCycle();
}

/** One pending timer: later changes before it fires do not move it. */
function armChangeTimer(delay = CHANGE_DELAY_MS): void {
  if (changeTimer !== null) return;
  changeTimer = setTimeout(() => {
    changeTimer = null;
    requestCycle();
  }, delay);
}

/**
 * A lone edit goes up almost at once; the edits after it within CHANGE_DELAY_MS of each other
 * wait for one upload CHANGE_DELAY_MS after the first of them, as a burst of typing would
 * otherwise send one request per keystroke.
 */
function noteChange(): void {
  const inBurst = quietTimer !== null;
  if (quietTimer !== null) clearTimeout(quietTimer);
  quietTimer = setTimeout(() => {
    quietTimer = null;
  }, CHANGE_DELAY_MS);
  armChangeTimer(inBurst ? CHANGE_DELAY_MS : PROMPT_DELAY_MS);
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
  if (quietTimer !== null) clearTimeout(quietTimer);
  if (retryTimer !== null) clearTimeout(retryTimer);
  changeTimer = null;
  quietTimer = null;
  retryTimer = null;
  retryDelay = RETRY_START_MS;
  followUp = false;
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
  noteChange();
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

/** One cycle: push, then pull. Returns at once while a cycle is running. */
export async function sync(): Promise<void> {
  if (useSyncStore.getState().syncing) return;
  const epoch = currentSession();
  useSyncStore.setState({ syncing: true });
  followUp = false;
  let succeeded = false;
  try {
    await push(epoch);
    await pull(epoch);
    retryDelay = RETRY_START_MS;
    // A retry still armed from an earlier failure would outlast the reset back-off and keep the
    // next failure from being retried after the first delay.
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
    succeeded = true;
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
    if (epoch === currentSession()) {
      useSyncStore.setState({ syncing: false });
      // After a failure the retry timer's cycle picks up whatever was asked for meanwhile.
      if (followUp && succeeded) {
        followUp = false;
        triggeredCycle();
      }
    }
  }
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
      if (step.conflict) syncContext.conflicts().push(step.conflict);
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

/** Sign-out: not synchronised, not syncing, no banner; the local database is untouched. */
export function resetSession(): void {
  endSession();
  sentUnanswered.clear();
  followUp = false;
  forgetHydrated();
  useSyncStore.setState({ lastSyncAt: 0, syncing: false, syncReason: '', rejected: [] });
}
