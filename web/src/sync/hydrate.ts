// Hydrate: prepares the local database for the signed-in account (another account's records are
// removed first), runs the one-time migrations of older data and fills every registered store.
import { SYNC_KINDS, type RecordOfKind } from '../store';
import { storeOf } from './kindRegistry';
import { runMigrations } from './migrations';
import { endSession, syncContext, useSyncStore } from './syncState';

/**
 * Prepares the local database for a user and fills every store and `lastSyncAt` from it. A
 * database that belongs to another account is emptied first (with the conflicts found for it),
 * so one account never sees another one's records on a shared device.
 */
export async function hydrate(userId: string): Promise<void> {
  const repo = syncContext.repository();
  const owner = await repo.getMeta('auth_user_id');
  if (owner && owner !== userId) {
    endSession();
    await repo.clearAll();
    syncContext.conflicts().clear();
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
