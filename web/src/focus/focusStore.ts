// FocusStore: the live focus records in memory, grouped by date key, and the only way the
// interface records a focus session. Focus records belong to no workspace: every workspace's view
// counts them all, and a new one is made with none. Records from different devices may share a
// date, so a date holds a list.
import { create } from 'zustand';
import { isTombstone, type FocusDay, type FocusSession } from '../store';
import { mergeRecordsByDate, syncContext } from '../sync/syncEngine';
import { kindStoreOf, recordContext } from '../modules/recordList';

export type FocusByDate = Record<string, FocusDay[]>;

export interface FocusState {
  byDate: FocusByDate;
  loaded: boolean;
  /** Reads every live record from the local database, once. */
  fetchAll(): Promise<void>;
  /**
   * Appends to the signed-in account's live record of `date`, or starts one. The store shows it
   * at once; the write's failure reaches the caller.
   */
  appendSession(date: string, session: FocusSession): Promise<FocusDay>;
  merge(records: readonly FocusDay[], replace?: boolean): void;
  hydrate(records: readonly FocusDay[]): void;
  reset(): void;
}

export const focusContext = recordContext('focus');

function groupLive(records: readonly FocusDay[]): FocusByDate {
  const out: FocusByDate = {};
  for (const r of records) {
    if (isTombstone(r)) continue;
    (out[r.date] ??= []).push(r);
  }
  return out;
}

/** How many sessions the records of `date` hold together. */
export function focusCountOn(byDate: FocusByDate, date: string): number {
  return (byDate[date] ?? []).reduce((n, day) => n + day.sessions.length, 0);
}

export const useFocusStore = create<FocusState>()((set, get) => ({
  byDate: {},
  loaded: false,

  async fetchAll() {
    if (get().loaded) return;
    const records = await focusContext.repository().allRecords('focus');
    // A hydrate or merge that landed while reading holds versions at least as new.
    if (get().loaded) return;
    set({ byDate: groupLive(records), loaded: true });
  },

  async appendSession(date, session) {
    // Appending before the day's records are known would start a second record for the day.
    if (!get().loaded) await get().fetchAll();
    const userId = focusContext.userId();
    const now = syncContext.now();
    const old =
      get().byDate[date]?.find((d) => d.user_id === userId && d.deleted_at === null) ?? null;
    const next: FocusDay = old
      ? { ...old, sessions: [...old.sessions, session], updated_at: now }
      : {
          id: syncContext.newId(),
          user_id: userId,
          date,
          sessions: [session],
          created_at: now,
          updated_at: now,
          deleted_at: null,
          sub_account_id: null,
        };
    set((s) => {
      const held = s.byDate[date] ?? [];
      const list = old ? held.map((d) => (d.id === old.id ? next : d)) : [...held, next];
      return { byDate: { ...s.byDate, [date]: list } };
    });
    await focusContext.enqueue(next, old);
    return next;
  },

  merge(records, replace = false) {
    const held = get().byDate;
    const next = mergeRecordsByDate(held, records, replace);
    if (next !== held) set({ byDate: next });
  },

  hydrate(records) {
    set({ byDate: groupLive(records), loaded: true });
  },

  reset() {
    set({ byDate: {}, loaded: false });
  },
}));

/** How the sync engine reaches this store. */
export const focusKindStore = kindStoreOf<'focus'>(() => useFocusStore.getState());
