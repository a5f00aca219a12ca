// Which records a view shows in the current workspace. A workspace chosen shows exactly its own
// records. The main workspace ("all") shows the records of no workspace, and also those of a
// workspace the list does not know (deleted, or no longer shared), and every record before the
// list has loaded, so that nothing disappears from sight merely because its workspace is gone.
import { useWorkspaceStore, ALL_WORKSPACES, type WorkspaceState } from './workspaceStore';

/** A record with a workspace; missing and null both mean the main workspace. */
export interface InWorkspace {
  sub_account_id?: string | null;
}

/** What the rule needs to know of the workspace list. */
export interface KnownWorkspaces {
  loaded: boolean;
  list: readonly { id: string }[];
}

export function visibleInWorkspace(
  record: InWorkspace,
  currentId: string,
  known: KnownWorkspaces,
): boolean {
  return visible(record, currentId, known.loaded, (id) => known.list.some((w) => w.id === id));
}

function visible(
  record: InWorkspace,
  currentId: string,
  loaded: boolean,
  listed: (id: string) => boolean,
): boolean {
  const workspace = record.sub_account_id ?? '';
  if (currentId !== ALL_WORKSPACES) return workspace === currentId;
  return workspace === '' || !loaded || !listed(workspace);
}

/** The rule bound to one state of the store. */
export type WorkspaceFilter = (record: InWorkspace) => boolean;

type FilterInputs = Pick<WorkspaceState, 'currentId' | 'loaded' | 'list'>;

let lastInputs: FilterInputs | null = null;
let lastFilter: WorkspaceFilter = () => true;

/**
 * The filter of a store state. The same function comes back while the current workspace, the
 * list and `loaded` stay the same, so views can keep it among their memo dependencies.
 */
export function workspaceFilterOf(state: FilterInputs): WorkspaceFilter {
  if (
    lastInputs &&
    lastInputs.currentId === state.currentId &&
    lastInputs.loaded === state.loaded &&
    lastInputs.list === state.list
  ) {
    return lastFilter;
  }
  const { currentId, loaded } = state;
  const ids = new Set(state.list.map((w) => w.id));
  lastInputs = { currentId, loaded, list: state.list };
  lastFilter = (record) => visible(record, currentId, loaded, (id) => ids.has(id));
  return lastFilter;
}

/** The filter of the current workspace as it stands now (for work outside a render). */
export function currentWorkspaceFilter(): WorkspaceFilter {
  return workspaceFilterOf(useWorkspaceStore.getState());
}

/** The filter of the current workspace; the calling view re-renders when it changes. */
export function useWorkspaceFilter(): WorkspaceFilter {
  return useWorkspaceStore(workspaceFilterOf);
}

/** The records the filter lets through; the list itself when it keeps them all. */
export function visibleRecords<R extends InWorkspace>(
  records: readonly R[],
  visible: WorkspaceFilter,
): readonly R[] {
  const kept = records.filter(visible);
  return kept.length === records.length ? records : kept;
}
