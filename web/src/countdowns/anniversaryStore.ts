// AnniversaryStore: the live countdown days of the signed-in account in memory, and the only way
// the interface changes one. Each operation changes the list at once and hands the record to the
// sync engine, which writes it with its pending row and merges it back here. A failed write
// reaches the caller (the editor shows it); the in-memory change stays, as for the other kinds.
//
// The list keeps creation order, so a countdown day keeps its row in the list dialog when it is
// edited or merged back from the queue, and every device lists them alike.
import { create } from 'zustand';
import type { Anniversary, AnniversaryCategory } from '../store';
import { syncContext } from '../sync/syncEngine';
import {
  inCreationOrder,
  kindStoreOf,
  newRecordFields,
  publicListOperations,
  recordContext,
  recordListOperations,
  workspaceAfter,
  type RecordListOperations,
  type WorkspaceInput,
} from '../modules/recordList';

export const DEFAULT_ANNIVERSARY_COLOR = '#f43f5e';

export interface AnniversaryInput extends WorkspaceInput {
  title: string;
  target_date: string;
  rules: string[];
  color?: string;
  category?: AnniversaryCategory;
  calendar?: 'solar' | 'lunar';
}

export interface AnniversaryState extends Omit<RecordListOperations<Anniversary>, 'save' | 'add'> {
  anniversaries: Anniversary[];
  loaded: boolean;

  create(input: AnniversaryInput): Promise<Anniversary>;
  /** Resolves to the new version, or null when the countdown day is no longer in the list. */
  update(id: string, input: AnniversaryInput): Promise<Anniversary | null>;
  /**
   * Drops the countdown days of a workspace from memory only, nothing handed over: the caller
   * has removed them from the local database already.
   */
  dropWorkspace(workspaceId: string): void;
}

export const anniversaryContext = recordContext('anniversary');

export const useAnniversaryStore = create<AnniversaryState>()((set, get) => {
  const list = recordListOperations({
    kind: 'anniversary',
    field: 'anniversaries',
    context: anniversaryContext,
    order: inCreationOrder,
    get,
    set,
  });
  return {
    anniversaries: [],
    loaded: false,
    ...publicListOperations(list),

    create(input) {
      return list.add({
        ...newRecordFields(anniversaryContext, input),
        title: input.title,
        target_date: input.target_date,
        rules: [...input.rules],
        color: input.color ?? DEFAULT_ANNIVERSARY_COLOR,
        category: input.category ?? 'default',
        calendar: input.calendar ?? 'solar',
      });
    },

    async update(id, input) {
      const old = get().anniversaries.find((a) => a.id === id);
      if (!old) return null;
      return list.save(
        {
          ...old,
          title: input.title,
          target_date: input.target_date,
          rules: [...input.rules],
          color: input.color ?? old.color,
          category: input.category ?? old.category,
          calendar: input.calendar ?? (old.calendar === 'lunar' ? 'lunar' : 'solar'),
          sub_account_id: workspaceAfter(input, old),
          updated_at: syncContext.now(),
        },
        old,
      );
    },

    dropWorkspace(workspaceId) {
      const held = get().anniversaries;
      const kept = held.filter((a) => a.sub_account_id !== workspaceId);
      if (kept.length !== held.length) set({ anniversaries: kept });
    },
  };
});

/** Removes a workspace's countdown days from the local database, then from the store. */
export async function sweepWorkspaceAnniversaries(workspaceId: string): Promise<void> {
  await anniversaryContext.repository().deleteAnniversariesBySubAccount(workspaceId);
  useAnniversaryStore.getState().dropWorkspace(workspaceId);
}

/** How the sync engine reaches this store. */
export const anniversaryKindStore = kindStoreOf<'anniversary'>(() =>
  useAnniversaryStore.getState(),
);
