// For tests: a stand-in for the account service's workspace and share endpoints that keeps its
// own lists and answers like the service, and the workspace store pointed at it over a fresh
// in-memory database.
import type { SubAccount } from '../store';
import { ServiceError } from '../sync/serviceClient';
import { openTestTaskDatabase, type TestTaskDatabase } from '../tasks/testDatabase';
import {
  useWorkspaceStore,
  workspaceContext,
  type Share,
  type WorkspaceService,
} from './workspaceStore';

export interface FakeWorkspaceService extends WorkspaceService {
  /** The account's own workspaces, in the order the service lists them. */
  own: SubAccount[];
  owned: Share[];
  joined: Share[];
  /** Every call as "METHOD path", in order. */
  calls: string[];
  /** Calls whose "METHOD path" starts with `prefix` fail with a 400 carrying `message`. */
  refuse(prefix: string, message: string): void;
  /** Calls whose "METHOD path" starts with `prefix` get no answer. */
  unreachable(prefix: string): void;
  /** Answers again whatever was refused or unreachable. */
  heal(): void;
}

export function workspace(id: string, fields: Partial<SubAccount> = {}): SubAccount {
  return {
    id,
    user_id: 'u1',
    name: id,
    color: '#3b82f6',
    created_at: 1_000,
    updated_at: 1_000,
    ...fields,
  };
}

export function share(id: string, fields: Partial<Share> = {}): Share {
  return {
    id,
    workspace_id: `ws-${id}`,
    workspace_name: `共享${id}`,
    workspace_color: '#ec4899',
    owner_user_id: 'owner',
    owner_email: 'owner@example.com',
    member_email: 'u1@example.com',
    status: 'active',
    created_at: 2_000,
    updated_at: 2_000,
    ...fields,
  };
}

export function fakeWorkspaceService(): FakeWorkspaceService {
  const failures: { prefix: string; error: () => ServiceError }[] = [];
  let ids = 0;
  const service: FakeWorkspaceService = {
    own: [],
    owned: [],
    joined: [],
    calls: [],
    refuse(prefix, message) {
      failures.push({ prefix, error: () => new ServiceError(400, { message }, false, message) });
    },
    unreachable(prefix) {
      failures.push({
        prefix,
        error: () => new ServiceError(0, undefined, true, 'offline'),
      });
    },
    heal() {
      failures.length = 0;
    },
    get: (path) => answer('GET', path),
    post: (path, body) => answer('POST', path, body),
    put: (path, body) => answer('PUT', path, body),
    delete: (path) => answer('DELETE', path),
  };

  function answer<T>(method: string, path: string, body?: unknown): Promise<T> {
    const call = `${method} ${path}`;
    service.calls.push(call);
    const failure = failures.find((f) => call.startsWith(f.prefix));
    if (failure) return Promise.reject(failure.error());
    return Promise.resolve(respond(method, path, (body ?? {}) as Record<string, string>) as T);
  }

  function respond(method: string, path: string, body: Record<string, string>): unknown {
    const [, base, id, action] = path.split('/');
    if (base === 'sub-accounts') {
      if (method === 'GET') return { sub_accounts: service.own };
      if (method === 'POST') {
        const created = workspace(`new-${++ids}`, { name: body.name, color: body.color });
        service.own.push(created);
        return { sub_account: created };
      }
      if (method === 'PUT') {
        const entry = service.own.find((w) => w.id === id)!;
        Object.assign(entry, body);
        return { name: entry.name, color: entry.color };
      }
      service.own = service.own.filter((w) => w.id !== id);
      return {};
    }
    if (method === 'GET') return { owned: service.owned, joined: service.joined };
    if (method === 'POST' && id === undefined) {
      service.owned.push(
        share(`sent-${++ids}`, {
          workspace_id: body.workspace_id,
          member_email: body.email,
          status: 'pending',
          owner_user_id: 'u1',
        }),
      );
      return {};
    }
    if (action === 'accept') {
      service.joined = service.joined.map((s) => (s.id === id ? { ...s, status: 'active' } : s));
      return {};
    }
    if (action === 'decline') {
      service.joined = service.joined.filter((s) => s.id !== id);
      return {};
    }
    service.owned = service.owned.filter((s) => s.id !== id);
    return {};
  }

  return service;
}

export interface TestWorkspaces extends TestTaskDatabase {
  service: FakeWorkspaceService;
  /** How many synchronisations the store asked for. */
  syncs: { count: number };
}

/** The workspace store over a fresh database and a fake service; `close` puts everything back. */
export function openTestWorkspaces(): TestWorkspaces {
  const db = openTestTaskDatabase();
  const defaults = { ...workspaceContext };
  const service = fakeWorkspaceService();
  const syncs = { count: 0 };
  Object.assign(workspaceContext, {
    service: () => service,
    now: () => db.clock.now,
    requestSync: () => {
      syncs.count++;
    },
  });
  useWorkspaceStore.getState().reset();
  return {
    ...db,
    service,
    syncs,
    close() {
      useWorkspaceStore.getState().reset();
      Object.assign(workspaceContext, defaults);
      db.close();
    },
  };
}
