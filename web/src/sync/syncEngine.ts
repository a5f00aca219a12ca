// The sync engine's local half: the enqueue operation through which every task change reaches the
// local database, the pending-change queue and the task store, and `lastSyncAt`, which tells
// whether this device has finished a first pull for the signed-in account. The upload, the pull
// and their timers join this module with the synchronisation itself; `armChangeTimer` is where
// the change timer starts.
import { create } from 'zustand';
import { localRepository, type LocalRepository, type Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';

export interface SyncState {
  /** Service time of the last successful pull; 0 = never synchronised on this device. */
  lastSyncAt: number;
  syncing: boolean;
}

export const useSyncStore = create<SyncState>()(() => ({ lastSyncAt: 0, syncing: false }));

let repository: () => LocalRepository = localRepository;

/** Points the engine at another repository (tests); returns the previous one. */
export function useRepositoryForSync(next: () => LocalRepository): () => LocalRepository {
  const previous = repository;
  repository = next;
  return previous;
}

/** Starts the debounced upload; nothing to upload to until the synchronisation exists. */
function armChangeTimer(): void {}

/**
 * Writes a task (keeping a snapshot of the version it replaces), queues it for upload with
 * `previous` as the base of a first change, and merges it into the task store. Completes after
 * the merge; the upload happens later.
 */
export async function enqueueTask(record: Task, previous?: Task | null): Promise<void> {
  const repo = repository();
  await repo.putTask(record);
  await repo.enqueuePending('task', record, previous ?? null);
  useTaskStore.getState().mergeTasks([record]);
  armChangeTimer();
}

/**
 * Prepares the local database for a user and fills the task store and `lastSyncAt` from it. A
 * database that belongs to another account is emptied first, so one account never sees another
 * one's records on a shared device.
 */
export async function hydrateLocal(userId: string): Promise<void> {
  const repo = repository();
  const owner = await repo.getMeta('auth_user_id');
  if (owner && owner !== userId) await repo.clearAll();
  await repo.setMeta('auth_user_id', userId);
  const [tasks, lastSyncAt] = await Promise.all([repo.allTasks(), repo.getMeta('lastSyncAt')]);
  useTaskStore.getState().hydrate(tasks);
  const at = Number(lastSyncAt);
  useSyncStore.setState({ lastSyncAt: lastSyncAt && Number.isFinite(at) ? at : 0 });
  // The moment the stores hold the local data; the calendar benchmark measures from here.
  globalThis.performance?.mark?.(HYDRATED_MARK);
}

export const HYDRATED_MARK = 'tessaly:hydrated';

/** Sign-out: not synchronised, not syncing; the local database is untouched. */
export function resetSession(): void {
  useSyncStore.setState({ lastSyncAt: 0, syncing: false });
}
