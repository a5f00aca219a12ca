// Hydrate: prepares the local database for the signed-in account (another account's records are
// removed first), runs the one-time migrations of older data and fills every registered store.
import { SYNC_KINDS, type RecordOfKind } from '../store';
import { storeOf } from './kindRegistry';
import { runMigrations } from './migrations';
import { endSession, syncContext, useSyncStore } from './syncState';

/**
 * The first dates the interface shows at start (the month grid's), or null when none. Their tasks
 * are read and put in the task store first, so the grid can be drawn while the rest is read.
 */
export const hydrateFirst: { range: () => readonly [string, string] | null } = {
  range: () => null,
};

/**
 * Prepares the local database for a user and fills every store and `lastSyncAt` from it. A
 * database that belongs to another account is emptied first (with the conflicts found for it),
 * so one account never sees another one's records on a shared device.
 *
 * The tasks of `hydrateFirst`'s dates and `lastSyncAt` come first, then every store is replaced
 * with all it holds: once this has settled the stores hold what a single read would have given.
 */
export async function hydrate(userId: string): Promise<void> {
  globalThis.performance?.mark?.('tessaly:hydrate-start');
  const repo = syncContext.repository();
  const owner = await repo.getMeta('auth_user_id');
  if (owner && owner !== userId) {
    endSession();
    await repo.clearAll();
    syncContext.conflicts().clear();
  }
  if (owner !== userId) await repo.setMeta('auth_user_id', userId);
  await runMigrations(userId);
  const first = firstRange();
  const tasks = storeOf('task');
  const [shown, lastSyncAt] = await Promise.all([
    first && tasks ? repo.tasksByDateRange(first[0], first[1]) : null,
    repo.getMeta('lastSyncAt'),
  ]);
  if (shown) tasks?.hydrate(shown);
  const at = Number(lastSyncAt);
  useSyncStore.setState({ lastSyncAt: lastSyncAt && Number.isFinite(at) ? at : 0 });
  globalThis.performance?.mark?.(FIRST_HYDRATED_MARK);
  const lists = await Promise.all(SYNC_KINDS.map((kind) => repo.allRecords(kind)));
  SYNC_KINDS.forEach((kind, i) => {
    storeOf(kind)?.hydrate(lists[i] as RecordOfKind[typeof kind][]);
  });
  // The moment the stores hold the local data; the calendar benchmark measures from here.
  globalThis.performance?.mark?.(HYDRATED_MARK);
}

/** The first dates, or null when they are unknown: a failure here only costs the head start. */
function firstRange(): readonly [string, string] | null {
  try {
    return hydrateFirst.range();
  } catch {
    return null;
  }
}

/** The startup sequence's name for hydrate. */
export const hydrateLocal = hydrate;

export const HYDRATED_MARK = 'tessaly:hydrated';
/** The moment the first dates' tasks and `lastSyncAt` are in place. */
export const FIRST_HYDRATED_MARK = 'tessaly:first-hydrated';
