// SyncStore: keeps the local database and the account service in step for the seven synchronised
// kinds. The engine is split by job; this module is its one door for the rest of the interface.
//   syncState     SyncStore, the engine's context (repository, service, clock, conflict sink)
//   kindRegistry  the kinds' stores as registered by the features, and the list merges
//   cycle         enqueue, timers, push and pull
//   hydrate       preparing the database for an account and filling the stores
//   migrations    one-time moves of older data
//   liveChannel   the service's change notices, each answered with a cycle
import { hydrateLocal as hydrateStores } from './hydrate';
import { markHydrated } from './syncState';

export * from './syncState';
export * from './kindRegistry';
export * from './cycle';
export * from './hydrate';
export * from './liveChannel';

/**
 * The start-up's hydrate step. Once it has settled (as the sync after it does, failed or not),
 * the account's live channel may open.
 */
export async function hydrateLocal(userId: string): Promise<void> {
  try {
    await hydrateStores(userId);
  } finally {
    markHydrated(userId);
  }
}
