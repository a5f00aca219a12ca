// The sync engine's shared state: SyncStore (what the screens read), what the engine needs from
// the rest of the interface, and the count of sessions that keeps a cycle of an ended session
// from writing anything.
import { create } from 'zustand';
import type { ConflictEntry } from '../core/merge';
import { localRepository, type LocalRepository, type SyncKind } from '../store';
import { randomUuid } from './deviceIdentity';
import type { QueryValue } from './serviceClient';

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
  /** The service's live channel is open and has accepted this session. */
  live: boolean;
}

export const SYNC_REFUSED = '服务器拒绝了同步：请先验证邮箱，并检查账户状态后再同步';

/** Edits that follow one another closer than this go up together, this long after the second. */
export const CHANGE_DELAY_MS = 3_000;
/** The first edit after a quiet spell of CHANGE_DELAY_MS goes up this soon. */
export const PROMPT_DELAY_MS = 150;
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
  live: false,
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
  /** Where the conflicts found in push answers go; the shell connects the conflict store. */
  conflicts: (): ConflictSink => ignoreConflicts,
};

/** Points the engine at another repository (tests); returns the previous one. */
export function useRepositoryForSync(next: () => LocalRepository): () => LocalRepository {
  const previous = syncContext.repository;
  syncContext.repository = next;
  return previous;
}

/** Receives the conflicts the engine finds; `clear` forgets them when the database is emptied. */
export interface ConflictSink {
  push(entry: ConflictEntry): void;
  clear(): void;
}

const ignoreConflicts: ConflictSink = { push: () => undefined, clear: () => undefined };

/**
 * Counts sessions. A cycle still waiting for the service when the user signs out, or when
 * another account's hydrate empties the database, must not write what it receives afterwards:
 * it would land in the next account's database.
 */
let sessionEpoch = 0;

export function currentSession(): number {
  return sessionEpoch;
}

/** Ends the current session: work started in it stops at its next step. */
export function endSession(): void {
  sessionEpoch++;
}

export class SessionEnded extends Error {
  constructor() {
    super('the session ended during the cycle');
  }
}

/** Throws SessionEnded when the session `epoch` is over. */
export function stillCurrent(epoch: number): void {
  if (epoch !== sessionEpoch) throw new SessionEnded();
}

/**
 * The account whose local data the last hydrate put into the stores; '' before that and after
 * sign-out. A cycle that writes into stores a hydrate is still filling would be overwritten by
 * it, so work that starts cycles on its own (the live channel) waits for this.
 */
let hydratedUser = '';
const hydrateWaiters = new Set<{ userId: string; then: () => void }>();

export function markHydrated(userId: string): void {
  hydratedUser = userId;
  for (const waiter of [...hydrateWaiters]) {
    if (waiter.userId !== userId) continue;
    hydrateWaiters.delete(waiter);
    waiter.then();
  }
}

export function forgetHydrated(): void {
  hydratedUser = '';
}

/**
 * Calls `then` once the stores hold the local data of `userId` (at once when they already do);
 * the returned function cancels the wait.
 */
export function whenHydrated(userId: string, then: () => void): () => void {
  if (userId && hydratedUser === userId) {
    then();
    return () => undefined;
  }
  const waiter = { userId, then };
  hydrateWaiters.add(waiter);
  return () => hydrateWaiters.delete(waiter);
}
