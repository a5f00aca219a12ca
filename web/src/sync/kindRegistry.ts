// The kinds' in-memory stores as the engine knows them (only through their registration), and the
// store merges the list stores share.
import { isFieldSet, isTombstone, kindOf, type RecordOfKind, type SyncKind } from '../store';
import type { SyncRecord } from '../core/merge';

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

const kindStores: KindStores = {};

/** Each feature registers its kind's store here; a kind without one is kept on disk only. */
export function registerKindStore<K extends SyncKind>(kind: K, store: KindStore<K>): void {
  (kindStores as Record<SyncKind, KindStore<K> | undefined>)[kind] = store;
}

export function storeOf<K extends SyncKind>(kind: K): KindStore<K> | undefined {
  return (kindStores as Record<SyncKind, KindStore<K> | undefined>)[kind];
}

export function mergeIntoStore<K extends SyncKind>(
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

/** A record from the service that can be stored: a field set with a non-empty text id. */
export function isWireRecord(value: unknown): value is SyncRecord & { id: string } {
  return isFieldSet(value) && typeof value.id === 'string' && value.id !== '';
}
