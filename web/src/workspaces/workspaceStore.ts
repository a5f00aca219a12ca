// WorkspaceStore: the account's workspaces (its own, kept by the account service and mirrored in
// the local table `subAccounts`, then those other accounts share with it), the current workspace
// and the invitations. Shared entries live only in memory: they come from the accepted
// invitations of every refresh.
//
// When a shared workspace stops being available (the owner revoked the share or deleted the
// workspace), its tasks and countdown days must leave this device. The store remembers which
// shared workspaces the last successful read of the share lists saw (the joined set) and hands
// every one that is gone to `workspaceContext.sweep`, which the feature list fills in: the folders
// that hold those records remove them from the local database and from their stores.
//
// The joined set is saved in the meta table, so an access that ended while the program was closed
// is swept at the first refresh after the next start. Were it kept in memory only, those records
// would stay on the device for good, and since their workspace is in no list they would show
// under the main workspace as if they were the user's own.
import { create } from 'zustand';
import { isFieldSet, type LocalRepository, type SubAccount } from '../store';
import { serviceClient } from '../shell/session';
import { sync, syncContext } from '../sync/syncEngine';

export const ALL_WORKSPACES = 'all';
export const CURRENT_WORKSPACE_META = 'currentSubAccountId';
/** The joined set, as a JSON list of workspace ids. */
export const JOINED_WORKSPACES_META = 'joinedSubAccountIds';
export const SHARED_WORKSPACE_NAME = '共享日历';
export const SHARED_WORKSPACE_COLOR = '#0ea5e9';
/** How an entry without a colour is drawn. */
export const NO_COLOR = '#94a3b8';
export const WORKSPACE_COLORS = [
  '#0d9488',
  '#f43f5e',
  '#f59e0b',
  '#10b981',
  '#3b82f6',
  '#8b5cf6',
  '#ec4899',
  '#6366f1',
] as const;
export const MAX_WORKSPACE_NAME = 32;
/** The member count the share dialog shows the workspace's invitations against. */
export const MAX_MEMBERS = 5;

/** A workspace of the list; `shared_from` (the owner's e-mail) marks one shared with the account. */
export interface Workspace extends SubAccount {
  shared_from?: string;
}

export type ShareStatus = 'active' | 'pending';

export interface Share {
  id: string;
  workspace_id: string;
  workspace_name: string;
  workspace_color: string;
  owner_user_id: string;
  owner_email: string;
  member_email: string;
  status: ShareStatus;
  created_at: number;
  updated_at: number;
}

export interface WorkspaceChanges {
  name?: string;
  color?: string;
}

export interface WorkspaceState {
  /** The own workspaces in the service's order, then the shared ones. */
  list: Workspace[];
  /** "all" for the main workspace, else a workspace id. */
  currentId: string;
  /** The list has been filled at least once. */
  loaded: boolean;
  /** Invitations this account sent, whatever their status. */
  ownedShares: Share[];
  /** Invitations to this account still waiting for an answer. */
  pendingShares: Share[];

  /** The saved current workspace and the stored list, then a refresh. */
  hydrate(): Promise<void>;
  /** The service's lists replace the held ones; never fails (see the file's top). */
  refresh(): Promise<void>;
  setCurrent(id: string): Promise<void>;
  create(name: string, color: string): Promise<Workspace>;
  update(id: string, changes: WorkspaceChanges): Promise<void>;
  remove(id: string): Promise<void>;
  invite(workspaceId: string, email: string): Promise<void>;
  respondInvite(shareId: string, accept: boolean): Promise<void>;
  revoke(shareId: string): Promise<void>;
  /** Empty and not loaded, "all" current (sign-out); the saved choice stays for the next start. */
  reset(): void;
}

/** The part of the service client the store uses; each call resolves to the answer's `data`. */
export interface WorkspaceService {
  get<T = unknown>(path: string): Promise<T>;
  post<T = unknown>(path: string, body?: unknown): Promise<T>;
  put<T = unknown>(path: string, body?: unknown): Promise<T>;
  delete<T = unknown>(path: string): Promise<T>;
}

/** What the store needs from the rest of the interface. */
export const workspaceContext = {
  service: (): WorkspaceService => serviceClient,
  // The sync engine's database, so that the store and the engine always work on the same one.
  repository: (): LocalRepository => syncContext.repository(),
  now: (): number => Date.now(),
  /** Removes a workspace's tasks and countdown days from this device; the features fill it in. */
  sweep: (workspaceId: string): Promise<void> => {
    void workspaceId;
    return Promise.resolve();
  },
  /** Starts a synchronisation, so that the records of a workspace just joined arrive at once. */
  requestSync: (): void => {
    sync().catch(() => undefined);
  },
};

/** An answer of the service that lacks what the call promises. */
export class UnexpectedAnswer extends Error {
  constructor(path: string) {
    super(`unexpected answer from ${path}`);
    this.name = 'UnexpectedAnswer';
  }
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const time = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

/** A workspace as the service delivers it, or null when it has no usable id. */
export function workspaceFrom(value: unknown): SubAccount | null {
  if (!isFieldSet(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    user_id: text(value.user_id),
    name: text(value.name),
    color: text(value.color),
    created_at: time(value.created_at),
    updated_at: time(value.updated_at),
  };
}

function workspaceList(value: unknown): SubAccount[] {
  if (!Array.isArray(value)) return [];
  return value.map(workspaceFrom).filter((w): w is SubAccount => w !== null);
}

/** An invitation as the service delivers it, or null when it lacks its ids. */
export function shareFrom(value: unknown): Share | null {
  if (!isFieldSet(value) || typeof value.id !== 'string' || typeof value.workspace_id !== 'string')
    return null;
  return {
    id: value.id,
    workspace_id: value.workspace_id,
    workspace_name: text(value.workspace_name),
    workspace_color: text(value.workspace_color),
    owner_user_id: text(value.owner_user_id),
    owner_email: text(value.owner_email),
    member_email: text(value.member_email),
    status: value.status === 'active' ? 'active' : 'pending',
    created_at: time(value.created_at),
    updated_at: time(value.updated_at),
  };
}

function shareList(value: unknown): Share[] {
  if (!Array.isArray(value)) return [];
  return value.map(shareFrom).filter((s): s is Share => s !== null);
}

/** The list entry of a workspace shared with this account through an accepted invitation. */
export function sharedEntry(share: Share): Workspace {
  return {
    id: share.workspace_id,
    user_id: share.owner_user_id,
    name: share.workspace_name || SHARED_WORKSPACE_NAME,
    color: share.workspace_color || SHARED_WORKSPACE_COLOR,
    created_at: share.created_at,
    updated_at: share.updated_at,
    shared_from: share.owner_email,
  };
}

export function isShared(workspace: Workspace): boolean {
  return workspace.shared_from !== undefined;
}

/** The own entries, as the local table keeps them (shared entries never go there). */
function ownEntries(list: readonly Workspace[]): SubAccount[] {
  return list.filter((w) => !isShared(w));
}

const path = (base: string, id: string) => `${base}/${encodeURIComponent(id)}`;

// The ids of the shared workspaces the last successful read of the share lists saw; read from the
// meta table at hydrate.
let joined = new Set<string>();

/** The saved joined set; empty when nothing (or nothing readable) is saved. */
function savedJoined(text: string | null): Set<string> {
  try {
    const ids: unknown = JSON.parse(text ?? '[]');
    return new Set(
      Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string') : [],
    );
  } catch {
    return new Set();
  }
}

// Bumped by `reset`: answers that arrive for a session that has ended are dropped.
let generation = 0;
// Refreshes in the order they started; an answer older than one already applied is dropped.
let refreshesStarted = 0;
let refreshApplied = 0;

/** A change this device made to the list outdates every refresh still under way. */
function supersedeRefreshes(): void {
  refreshApplied = ++refreshesStarted;
}

const initialState = {
  list: [] as Workspace[],
  currentId: ALL_WORKSPACES,
  loaded: false,
  ownedShares: [] as Share[],
  pendingShares: [] as Share[],
};

export const useWorkspaceStore = create<WorkspaceState>()((set, get) => ({
  ...initialState,

  async hydrate() {
    const started = generation;
    const repo = workspaceContext.repository();
    const [saved, stored, joinedText] = await Promise.all([
      repo.getMeta(CURRENT_WORKSPACE_META).catch(() => null),
      repo.allSubAccounts().catch((): SubAccount[] => []),
      repo.getMeta(JOINED_WORKSPACES_META).catch(() => null),
    ]);
    if (started !== generation) return;
    joined = savedJoined(joinedText);
    set({ currentId: saved || ALL_WORKSPACES });
    const own = workspaceList(stored);
    if (own.length > 0) set({ list: own, loaded: true });
    await get().refresh();
  },

  async refresh() {
    const started = generation;
    const order = ++refreshesStarted;
    const service = workspaceContext.service();
    const repo = workspaceContext.repository();

    let own: SubAccount[] | null = null;
    try {
      const data = await service.get<unknown>('/sub-accounts');
      if (isFieldSet(data) && Array.isArray(data.sub_accounts))
        own = workspaceList(data.sub_accounts);
    } catch {
      // Offline or refused: the stored copy below.
    }
    if (started !== generation) return;
    if (own) {
      try {
        await repo.clearSubAccounts();
        await repo.putSubAccounts(own);
      } catch {
        // The list in memory is right; the next refresh stores it again.
      }
    } else {
      try {
        own = workspaceList(await repo.allSubAccounts());
      } catch {
        own = ownEntries(get().list);
      }
    }

    let shares: { owned: Share[]; active: Share[]; pending: Share[] } | null = null;
    try {
      const data = await service.get<unknown>('/shares');
      if (!isFieldSet(data) || !Array.isArray(data.owned) || !Array.isArray(data.joined))
        throw new UnexpectedAnswer('/shares');
      const joinedShares = shareList(data.joined);
      shares = {
        owned: shareList(data.owned),
        active: joinedShares.filter((s) => s.status === 'active'),
        pending: joinedShares.filter((s) => s.status === 'pending'),
      };
    } catch {
      // No shared workspaces and no invitations until a refresh reads them again.
    }
    if (started !== generation || order < refreshApplied) return;
    refreshApplied = order;

    if (shares) {
      const active = new Set(shares.active.map((s) => s.workspace_id));
      const gone = [...joined].filter((id) => !active.has(id));
      // One failing sweep must not keep the others from running.
      const swept = await Promise.allSettled(gone.map((id) => workspaceContext.sweep(id)));
      if (started !== generation) return;
      // A workspace whose sweep failed stays in the set, to be swept again at the next refresh.
      joined = new Set([...active, ...gone.filter((_, i) => swept[i]!.status === 'rejected')]);
      await repo
        .setMeta(JOINED_WORKSPACES_META, JSON.stringify([...joined]))
        .catch(() => undefined);
      if (started !== generation) return;
    }

    const ownIds = new Set(own.map((w) => w.id));
    const shared = (shares?.active ?? [])
      .map(sharedEntry)
      // A workspace both owned and joined (an invitation to oneself) is listed once, as owned.
      .filter((w, i, all) => !ownIds.has(w.id) && all.findIndex((o) => o.id === w.id) === i);
    const list: Workspace[] = [...own, ...shared];
    set({
      list,
      loaded: true,
      ownedShares: shares?.owned ?? [],
      pendingShares: shares?.pending ?? [],
    });
    const { currentId } = get();
    if (currentId !== ALL_WORKSPACES && !list.some((w) => w.id === currentId)) {
      await get()
        .setCurrent(ALL_WORKSPACES)
        .catch(() => undefined);
    }
  },

  async setCurrent(id) {
    set({ currentId: id });
    await workspaceContext.repository().setMeta(CURRENT_WORKSPACE_META, id);
  },

  async create(name, color) {
    const data = await workspaceContext.service().post<unknown>('/sub-accounts', { name, color });
    const created = isFieldSet(data) ? workspaceFrom(data.sub_account) : null;
    if (!created) throw new UnexpectedAnswer('/sub-accounts');
    // Own entries stay ahead of the shared ones.
    set((s) => {
      const own = ownEntries(s.list).filter((w) => w.id !== created.id);
      const shared = s.list.filter(isShared);
      return { list: [...own, created, ...shared] };
    });
    supersedeRefreshes();
    await workspaceContext.repository().putSubAccount(created);
    return created;
  },

  async update(id, changes) {
    const body: WorkspaceChanges = {};
    if (changes.name !== undefined) body.name = changes.name;
    if (changes.color !== undefined) body.color = changes.color;
    const data = await workspaceContext.service().put<unknown>(path('/sub-accounts', id), body);
    if (!isFieldSet(data) || typeof data.name !== 'string' || typeof data.color !== 'string')
      throw new UnexpectedAnswer('/sub-accounts');
    const old = get().list.find((w) => w.id === id);
    if (!old) return;
    const next: Workspace = {
      ...old,
      name: data.name,
      color: data.color,
      updated_at: workspaceContext.now(),
    };
    set((s) => ({ list: s.list.map((w) => (w.id === id ? next : w)) }));
    supersedeRefreshes();
    if (!isShared(next)) await workspaceContext.repository().putSubAccount(next);
  },

  async remove(id) {
    await workspaceContext.service().delete(path('/sub-accounts', id));
    set((s) => ({ list: s.list.filter((w) => w.id !== id) }));
    supersedeRefreshes();
    const repo = workspaceContext.repository();
    await repo.clearSubAccounts();
    await repo.putSubAccounts(ownEntries(get().list));
    if (get().currentId === id) await get().setCurrent(ALL_WORKSPACES);
  },

  async invite(workspaceId, email) {
    await workspaceContext.service().post('/shares', { workspace_id: workspaceId, email });
    await get().refresh();
  },

  async respondInvite(shareId, accept) {
    await workspaceContext
      .service()
      .post(`${path('/shares', shareId)}/${accept ? 'accept' : 'decline'}`);
    await get().refresh();
    if (accept) workspaceContext.requestSync();
  },

  async revoke(shareId) {
    await workspaceContext.service().delete(path('/shares', shareId));
    await get().refresh();
  },

  reset() {
    generation++;
    joined = new Set();
    set({ ...initialState, list: [], ownedShares: [], pendingShares: [] });
  },
}));

/** The current workspace's id, or "all". */
export function currentWorkspaceId(): string {
  return useWorkspaceStore.getState().currentId;
}

/** The workspace a new record takes when its editor names none: the current one, none for "all". */
export function defaultWorkspace(): string | null {
  const id = currentWorkspaceId();
  return id === ALL_WORKSPACES ? null : id;
}
