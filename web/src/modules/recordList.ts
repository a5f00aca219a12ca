// What the record stores of the modules (notes, courses, reminders, habits) share: the context
// the shell fills in, the bookkeeping fields of a new record, and the list operations that do not
// depend on the kind. Every store keeps its live records in one list in its own display order;
// an operation changes the list at once and hands the record to the sync engine's enqueue, which
// writes it with its pending row and merges it back. A failed write reaches the caller; the
// in-memory change stays.
import {
  isTombstone,
  type LocalRepository,
  type RecordOfKind,
  type SyncedFields,
  type SyncKind,
} from '../store';
import { enqueueRecord, mergeRecordList, syncContext, type KindStore } from '../sync/syncEngine';
import { currentWorkspaceId } from '../workspaces/workspaceStore';

/** What a record store needs from the rest of the interface; the shell fills it in at start. */
export interface RecordContext<R> {
  userId: () => string;
  /** `currentId` of the workspaces: "all" or a workspace id. */
  currentWorkspace: () => string;
  repository: () => LocalRepository;
  enqueue: (record: R, previous: R | null) => Promise<void>;
}

export function recordContext<K extends SyncKind>(kind: K): RecordContext<RecordOfKind[K]> {
  return {
    userId: () => '',
    currentWorkspace: currentWorkspaceId,
    // The sync engine's database, so that a store and the engine always work on the same one.
    repository: () => syncContext.repository(),
    enqueue: (record, previous) => enqueueRecord(kind, record, previous),
  };
}

/**
 * Creation order, then id: a record keeps its row when it is edited or merged back from the queue,
 * and every device lists the records alike. Returns a new list.
 */
export function inCreationOrder<R extends SyncedFields>(records: readonly R[]): R[] {
  return [...records].sort(
    (a, b) => a.created_at - b.created_at || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

/** A create's or update's choice of workspace: given (null included) to set it. */
export interface WorkspaceInput {
  sub_account_id?: string | null;
}

/**
 * The bookkeeping of a new record: a fresh id, the signed-in user, the input's workspace or
 * else the current one (the main workspace while "all" is shown), created and updated now.
 */
export function newRecordFields<R>(context: RecordContext<R>, input: WorkspaceInput): SyncedFields {
  const now = syncContext.now();
  const current = context.currentWorkspace();
  return {
    id: syncContext.newId(),
    user_id: context.userId(),
    sub_account_id:
      input.sub_account_id !== undefined
        ? input.sub_account_id
        : current === 'all'
          ? null
          : current,
    created_at: now,
    updated_at: now,
    deleted_at: null,
  };
}

/** The workspace after an update: the input's whenever it gives one (null included). */
export function workspaceAfter(input: WorkspaceInput, old: SyncedFields): string | null {
  return input.sub_account_id !== undefined ? input.sub_account_id : old.sub_account_id;
}

/** The part of a store's state the list operations read and write. */
export type RecordListState<F extends string, R> = { loaded: boolean } & { [key in F]: R[] };

export interface RecordListOperations<R> {
  /** Reads every live record from the local database, once. */
  fetchAll(): Promise<void>;
  /** Shows `next` in place of `old` at once, then hands it over. */
  save(next: R, old: R): Promise<R>;
  /** Shows a new record at once (after the others, unless the order says otherwise), then hands it over. */
  add(record: R): Promise<R>;
  /** Soft delete: the tombstone is handed over and the record leaves the list; unknown ids are ignored. */
  remove(id: string): Promise<void>;
  /** Store merge of records written by the sync engine (see `KindStore.merge`). */
  merge(records: readonly R[], replace?: boolean): void;
  /** The live records read at the sync engine's hydrate. */
  hydrate(records: readonly R[]): void;
  /** Empty and not loaded (sign-out). */
  reset(): void;
}

/**
 * The list operations of a store whose list is the member `field`, kept in `order` (which
 * returns a new list and never changes its argument).
 */
export function recordListOperations<K extends SyncKind, F extends string>(options: {
  kind: K;
  field: F;
  context: RecordContext<RecordOfKind[K]>;
  order: (records: readonly RecordOfKind[K][]) => RecordOfKind[K][];
  get: () => RecordListState<F, RecordOfKind[K]>;
  set: (partial: Partial<RecordListState<F, RecordOfKind[K]>>) => void;
}): RecordListOperations<RecordOfKind[K]> {
  type R = RecordOfKind[K];
  const { kind, field, context, order, get, set } = options;
  const list = (): R[] => get()[field];
  const show = (records: R[], loaded?: boolean) =>
    set({ [field]: records, ...(loaded === undefined ? {} : { loaded }) } as Partial<
      RecordListState<F, R>
    >);
  const live = (records: readonly R[]) => order(records.filter((r) => !isTombstone(r)));

  return {
    async fetchAll() {
      if (get().loaded) return;
      const records = await context.repository().allRecords(kind);
      // A hydrate or merge that landed while reading holds versions at least as new.
      if (get().loaded) return;
      show(live(records), true);
    },

    async save(next, old) {
      show(order(list().map((r) => (r.id === next.id ? next : r))));
      await context.enqueue(next, old);
      return next;
    },

    async add(record) {
      show(order([...list(), record]));
      await context.enqueue(record, null);
      return record;
    },

    async remove(id) {
      const old = list().find((r) => r.id === id);
      if (!old) return;
      const at = syncContext.now();
      show(list().filter((r) => r.id !== id));
      await context.enqueue({ ...old, deleted_at: at, updated_at: at }, old);
    },

    merge(records, replace = false) {
      const held = list();
      const next = mergeRecordList(held, records, replace);
      if (next !== held) show(order(next));
    },

    hydrate(records) {
      show(live(records), true);
    },

    reset() {
      show([], false);
    },
  };
}

/** The operations a store offers as they are (create and update are its own). */
export function publicListOperations<R>(
  list: RecordListOperations<R>,
): Omit<RecordListOperations<R>, 'save' | 'add'> {
  const { fetchAll, remove, merge, hydrate, reset } = list;
  return { fetchAll, remove, merge, hydrate, reset };
}

/** How the sync engine reaches a store with these operations. */
export function kindStoreOf<K extends SyncKind>(
  operations: () => Pick<RecordListOperations<RecordOfKind[K]>, 'merge' | 'hydrate'>,
): KindStore<K> {
  return {
    merge: (records, replace) => operations().merge(records, replace),
    hydrate: (records) => operations().hydrate(records),
  };
}
