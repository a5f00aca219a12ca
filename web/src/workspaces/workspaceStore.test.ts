// WorkspaceStore over a real repository (fake-indexeddb) and a stand-in for the service's
// workspace and share endpoints; the sweep runs through the features that hold the records.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { countdownsFeature } from '../countdowns/feature';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { anniversaryRecord } from '../countdowns/testAnniversaries';
import { initCoreForTests } from '../core/testCases';
import { installFeatures } from '../shell/feature';
import { serviceErrorText } from '../sync/serviceClient';
import { tasksFeature } from '../tasks/feature';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { workspacesFeature } from './feature';
import { share, openTestWorkspaces, workspace, type TestWorkspaces } from './testWorkspaces';
import {
  currentWorkspaceFilter,
  visibleInWorkspace,
  workspaceFilterOf,
  type InWorkspace,
} from './visibility';
import {
  CURRENT_WORKSPACE_META,
  JOINED_WORKSPACES_META,
  useWorkspaceStore,
} from './workspaceStore';

let t: TestWorkspaces;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestWorkspaces();
  installFeatures([tasksFeature, countdownsFeature, workspacesFeature], { userId: () => 'u1' });
});
afterEach(() => t.close());

const store = () => useWorkspaceStore.getState();
const ids = (list: readonly { id: string }[]) => list.map((w) => w.id);

describe('visibleInWorkspace', () => {
  const listed = { loaded: true, list: [{ id: 'w1' }] };
  const unloaded = { loaded: false, list: [] };
  it.each<[string, InWorkspace, string, typeof listed, boolean]>([
    ['its own record, a workspace chosen', { sub_account_id: 'w1' }, 'w1', listed, true],
    ['a main-workspace record, a workspace chosen', { sub_account_id: null }, 'w1', listed, false],
    ['another workspace’s record', { sub_account_id: 'w2' }, 'w1', listed, false],
    ['a main-workspace record under "all"', { sub_account_id: null }, 'all', listed, true],
    ['a record without the field under "all"', {}, 'all', listed, true],
    ['a record of a known workspace under "all"', { sub_account_id: 'w1' }, 'all', listed, false],
    [
      'a record of a deleted workspace under "all"',
      { sub_account_id: 'gone' },
      'all',
      listed,
      true,
    ],
    ['any record before the list loads', { sub_account_id: 'w1' }, 'all', unloaded, true],
    ['a chosen workspace before the list loads', { sub_account_id: null }, 'w1', unloaded, false],
  ])('%s', (_, record, current, known, visible) => {
    expect(visibleInWorkspace(record, current, known)).toBe(visible);
    expect(
      workspaceFilterOf({ currentId: current, ...known, list: known.list as never })(record),
    ).toBe(visible);
  });

  it('hands out the same filter until the workspace, the list or loaded changes', async () => {
    const first = currentWorkspaceFilter();
    expect(currentWorkspaceFilter()).toBe(first);
    await store().setCurrent('w1');
    const second = currentWorkspaceFilter();
    expect(second).not.toBe(first);
    expect(second({ sub_account_id: 'w1' })).toBe(true);
  });
});

describe('refresh', () => {
  it('lists the own workspaces, then the accepted shares; keeps the invitations', async () => {
    t.service.own = [workspace('w2'), workspace('w1')];
    t.service.owned = [share('o1', { workspace_id: 'w1', status: 'pending', owner_user_id: 'u1' })];
    t.service.joined = [
      share('j1'),
      share('j2', { workspace_name: '', workspace_color: '' }),
      share('p1', { status: 'pending' }),
    ];
    await store().refresh();
    expect(store()).toMatchObject({ loaded: true, currentId: 'all' });
    expect(store().list).toEqual([
      workspace('w2'),
      workspace('w1'),
      {
        id: 'ws-j1',
        user_id: 'owner',
        name: '共享j1',
        color: '#ec4899',
        created_at: 2_000,
        updated_at: 2_000,
        shared_from: 'owner@example.com',
      },
      expect.objectContaining({ id: 'ws-j2', name: '共享日历', color: '#0ea5e9' }),
    ]);
    expect(ids(store().ownedShares)).toEqual(['o1']);
    expect(ids(store().pendingShares)).toEqual(['p1']);
    // Only the own workspaces are stored.
    expect(ids(await t.repo.allSubAccounts()).sort()).toEqual(['w1', 'w2']);
  });

  it('without the workspace list uses the stored one; without the share lists shows no shares', async () => {
    await t.repo.putSubAccounts([workspace('stored')]);
    t.service.own = [workspace('w1')];
    t.service.joined = [share('j1'), share('p1', { status: 'pending' })];
    t.service.owned = [share('o1', { workspace_id: 'stored' })];
    t.service.unreachable('GET /sub-accounts');
    t.service.unreachable('GET /shares');
    await store().refresh();
    expect(store()).toMatchObject({ loaded: true, ownedShares: [], pendingShares: [] });
    expect(ids(store().list)).toEqual(['stored']);

    t.service.heal();
    t.service.refuse('GET /shares', '服务器维护中');
    await store().refresh();
    expect(ids(store().list)).toEqual(['w1']);
    expect(ids(await t.repo.allSubAccounts())).toEqual(['w1']);
  });

  it('drops entries the service sends without an id', async () => {
    t.service.own = [workspace('w1'), { name: '坏的' } as never];
    t.service.joined = [{ status: 'active' } as never, share('j1')];
    await store().refresh();
    expect(ids(store().list)).toEqual(['w1', 'ws-j1']);
  });
});

describe('the sweep of shared workspaces that went away', () => {
  async function seedShared() {
    const tasks = [
      taskRecord('shared-task', { sub_account_id: 'ws-j1' }),
      taskRecord('own-task', { sub_account_id: 'w1' }),
      taskRecord('main-task', { date: '2025-03-11' }),
      taskRecord('alone', { sub_account_id: 'ws-j1', date: '2025-03-12' }),
    ];
    const days = [
      anniversaryRecord({ id: 'shared-day', sub_account_id: 'ws-j1' }),
      anniversaryRecord({ id: 'own-day', sub_account_id: 'w1' }),
    ];
    await t.repo.putTasks(tasks);
    await t.repo.putAnniversaries(days);
    useTaskStore.getState().hydrate(tasks);
    useAnniversaryStore.getState().hydrate(days);
  }

  const storedTaskIds = async () => ids(await t.repo.allTasks()).sort();
  const storedDayIds = async () => ids(await t.repo.allAnniversaries()).sort();
  const heldTaskIds = () =>
    Object.values(useTaskStore.getState().tasksByDate)
      .flat()
      .map((x) => x.id)
      .sort();

  it('removes the tasks and countdown days of a share that ended while running', async () => {
    await seedShared();
    t.service.own = [workspace('w1')];
    t.service.joined = [share('j1')];
    await store().hydrate();
    expect(await storedTaskIds()).toEqual(['alone', 'main-task', 'own-task', 'shared-task']);

    t.service.joined = [];
    await store().refresh();
    expect(await storedTaskIds()).toEqual(['main-task', 'own-task']);
    expect(await storedDayIds()).toEqual(['own-day']);
    expect(heldTaskIds()).toEqual(['main-task', 'own-task']);
    // A day left without tasks is dropped, not kept empty.
    expect(useTaskStore.getState().tasksByDate).not.toHaveProperty('2025-03-12');
    expect(ids(useAnniversaryStore.getState().anniversaries)).toEqual(['own-day']);
  });

  it('removes nothing on a device that never saw the share, nor while the list cannot be read', async () => {
    await seedShared();
    // Nothing saved says this device ever had the share: its records stay.
    await store().hydrate();
    expect(await storedTaskIds()).toHaveLength(4);

    t.service.joined = [share('j1')];
    await store().refresh();
    t.service.joined = [];
    t.service.unreachable('GET /shares');
    await store().refresh();
    expect(await storedTaskIds()).toHaveLength(4);
    expect(heldTaskIds()).toHaveLength(4);

    // The set of joined workspaces survived the failed read: the next good one sweeps.
    t.service.heal();
    await store().refresh();
    expect(await storedTaskIds()).toEqual(['main-task', 'own-task']);
  });

  it('sweeps a share that ended while the program was closed at the next start', async () => {
    await seedShared();
    t.service.joined = [share('j1')];
    await store().refresh();
    // The program ends (memory gone); meanwhile the owner revokes the share.
    store().reset();
    t.service.joined = [];
    await store().hydrate();
    expect(await storedTaskIds()).toEqual(['main-task', 'own-task']);
    expect(await storedDayIds()).toEqual(['own-day']);
    expect(await t.repo.getMeta(JOINED_WORKSPACES_META)).toBe('[]');
  });

  it('reads an unreadable saved set as empty', async () => {
    await seedShared();
    for (const saved of ['{', '{"ws-j1": 1}', '"ws-j1"']) {
      await t.repo.setMeta(JOINED_WORKSPACES_META, saved);
      store().reset();
      await store().hydrate();
      expect(await storedTaskIds()).toHaveLength(4);
    }
  });
});

describe('the current workspace', () => {
  it('is restored after a restart, and falls back to "all" once its workspace is gone', async () => {
    t.service.own = [workspace('w1')];
    await store().hydrate();
    await store().setCurrent('w1');
    expect(await t.repo.getMeta(CURRENT_WORKSPACE_META)).toBe('w1');

    // A restart: the store starts empty and the database keeps the choice.
    store().reset();
    expect(store().currentId).toBe('all');
    await store().hydrate();
    expect(store().currentId).toBe('w1');

    // Deleted on another device meanwhile.
    store().reset();
    t.service.own = [];
    await store().hydrate();
    expect(store().currentId).toBe('all');
    expect(await t.repo.getMeta(CURRENT_WORKSPACE_META)).toBe('all');
  });

  it('fills the stored list at hydrate before the service answers', async () => {
    await t.repo.putSubAccounts([workspace('w1')]);
    await t.repo.setMeta(CURRENT_WORKSPACE_META, 'w1');
    t.service.unreachable('GET');
    await store().hydrate();
    expect(store()).toMatchObject({ currentId: 'w1', loaded: true });
    expect(ids(store().list)).toEqual(['w1']);
  });

  it('is where a new task goes', async () => {
    t.service.own = [workspace('w1')];
    await store().hydrate();
    await store().setCurrent('w1');
    expect((await useTaskStore.getState().createTask('2025-03-10', '新')).sub_account_id).toBe(
      'w1',
    );
    await store().setCurrent('all');
    expect((await useTaskStore.getState().createTask('2025-03-10', '新')).sub_account_id).toBe(
      null,
    );
  });
});

describe('workspace operations', () => {
  it('creates: the new workspace goes after the own ones and into the table', async () => {
    t.service.own = [workspace('w1')];
    t.service.joined = [share('j1')];
    await store().refresh();
    const created = await store().create('工作', '#f43f5e');
    expect(created).toMatchObject({ name: '工作', color: '#f43f5e' });
    expect(ids(store().list)).toEqual(['w1', created.id, 'ws-j1']);
    expect(ids(await t.repo.allSubAccounts()).sort()).toEqual([created.id, 'w1'].sort());
  });

  it('keeps a workspace created while an older refresh was still under way', async () => {
    t.service.own = [workspace('w1')];
    await store().refresh();
    // A refresh whose list answer left before the creation and lands after it.
    const get = t.service.get.bind(t.service);
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    t.service.get = async <T>(path: string): Promise<T> => {
      const answer = await get<T>(path);
      if (path === '/sub-accounts') await held;
      return answer;
    };
    const stale = store().refresh();
    t.service.get = get;
    // The answer on its way holds the list as it was.
    t.service.own = [...t.service.own];
    const created = await store().create('工作', '#f43f5e');
    release();
    await stale;
    expect(ids(store().list)).toEqual(['w1', created.id]);
  });

  it('updates the name and colour with the answer', async () => {
    t.service.own = [workspace('w1')];
    await store().refresh();
    t.clock.now = 9_000;
    await store().update('w1', { name: '学习' });
    expect(store().list[0]).toMatchObject({ name: '学习', color: '#3b82f6', updated_at: 9_000 });
    expect((await t.repo.allSubAccounts())[0]).toMatchObject({ name: '学习' });
  });

  it('removing the current workspace makes "all" current and keeps only the other own entries', async () => {
    t.service.own = [workspace('w1'), workspace('w2')];
    t.service.joined = [share('j1')];
    await store().refresh();
    await store().setCurrent('w1');
    await store().remove('w1');
    expect(store().currentId).toBe('all');
    expect(ids(store().list)).toEqual(['w2', 'ws-j1']);
    expect(ids(await t.repo.allSubAccounts())).toEqual(['w2']);
    expect(await t.repo.getMeta(CURRENT_WORKSPACE_META)).toBe('all');
  });

  it('passes failures to the caller and changes nothing', async () => {
    t.service.own = [workspace('w1')];
    await store().refresh();
    t.service.refuse('DELETE', '无权删除');
    const failure = await store()
      .remove('w1')
      .catch((e: unknown) => e);
    expect(serviceErrorText(failure)).toBe('无权删除');
    expect(ids(store().list)).toEqual(['w1']);
    t.service.refuse('POST /sub-accounts', '名称已存在');
    await expect(store().create('w1', '#0d9488')).rejects.toThrow();
  });

  it('an answer without the created workspace is a failure', async () => {
    t.service.post = () => Promise.resolve({} as never);
    const failure = await store()
      .create('工作', '#0d9488')
      .catch((e: unknown) => e);
    expect(serviceErrorText(failure)).toBe('请求失败，请重试');
    expect(store().list).toEqual([]);
  });

  it('accepting refreshes, then asks for a synchronisation; declining does not', async () => {
    t.service.joined = [share('p1', { status: 'pending' }), share('p2', { status: 'pending' })];
    await store().refresh();
    await store().respondInvite('p1', true);
    expect(ids(store().list)).toEqual(['ws-p1']);
    expect(ids(store().pendingShares)).toEqual(['p2']);
    expect(t.syncs.count).toBe(1);
    await store().respondInvite('p2', false);
    expect(store().pendingShares).toEqual([]);
    expect(t.syncs.count).toBe(1);
    expect(t.service.calls).toContain('POST /shares/p1/accept');
    expect(t.service.calls).toContain('POST /shares/p2/decline');
  });

  it('invites and revokes, each followed by a refresh', async () => {
    t.service.own = [workspace('w1')];
    await store().refresh();
    await store().invite('w1', 'friend@example.com');
    expect(store().ownedShares).toEqual([
      expect.objectContaining({ workspace_id: 'w1', member_email: 'friend@example.com' }),
    ]);
    await store().revoke(store().ownedShares[0]!.id);
    expect(store().ownedShares).toEqual([]);
  });

  it('reset empties everything but keeps the saved choice', async () => {
    t.service.own = [workspace('w1')];
    t.service.owned = [share('o1')];
    t.service.joined = [share('p1', { status: 'pending' })];
    await store().refresh();
    await store().setCurrent('w1');
    store().reset();
    expect(store()).toMatchObject({
      list: [],
      currentId: 'all',
      loaded: false,
      ownedShares: [],
      pendingShares: [],
    });
    expect(await t.repo.getMeta(CURRENT_WORKSPACE_META)).toBe('w1');
  });

  it('drops an answer that arrives after a reset', async () => {
    t.service.own = [workspace('w1')];
    const refreshing = store().refresh();
    store().reset();
    await refreshing;
    expect(store()).toMatchObject({ list: [], loaded: false });
  });
});
