// @vitest-environment jsdom
// The history viewer over a real repository (fake-indexeddb), the sync engine's real restore
// operations, and the real service client with a scripted service behind its transport.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Anniversary, Task } from '../store';
import { ServiceClient } from '../sync/serviceClient';
import { stopSyncTimers, syncContext } from '../sync/syncEngine';
import { dialogTestEnvironment, type TestTaskDatabase } from '../tasks/testDatabase';
import { taskRecord } from '../tasks/testTasks';
import { HistoryDialog } from './HistoryDialog';
import type { HistoryFilter } from './historyRows';

interface Answer {
  status: number;
  body: unknown;
}
type Route = (path: string) => Answer | Promise<Answer>;

const BASE = 'http://svc/api/v1';
const NOW = 50_000_000;

const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
let route: Route;
let sent: string[];
const defaults = { ...syncContext };

beforeEach(() => {
  db = testDb();
  sent = [];
  route = () => ({ status: 200, body: { data: { items: [] } } });
  const client = new ServiceClient({
    baseUrl: () => BASE,
    transport: async (req) => {
      const path = `${req.method} ${req.url.slice(BASE.length)}`;
      sent.push(path);
      const answer = await route(path);
      return {
        status: answer.status,
        text: typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body),
      };
    },
    tokens: { accessToken: () => 'token', refresh: () => Promise.resolve(null) },
  });
  Object.assign(syncContext, { service: () => client, now: () => NOW });
});

afterEach(() => {
  stopSyncTimers();
  Object.assign(syncContext, defaults);
});

function open(filter?: HistoryFilter, now = () => Date.now()) {
  const onClose = vi.fn();
  render(<HistoryDialog filter={filter} onClose={onClose} now={now} />);
  return onClose;
}

const dialog = () => screen.getByRole('dialog', { name: '历史记录' });
const tab = (name: string) => screen.getByRole('tab', { name });

async function rows(list: '本机快照' | '云端历史' = '本机快照'): Promise<HTMLElement[]> {
  const loaded = await waitFor(() => {
    const shown = screen.getByRole('list', { name: list });
    expect(shown.getAttribute('aria-busy')).toBeNull();
    return shown;
  });
  return within(loaded).getAllByRole('listitem');
}

function rowWith(text: string): HTMLElement {
  const row = screen
    .getAllByRole('listitem')
    .find((li) => li.querySelector('.history-row__summary')?.textContent === text);
  if (!row) throw new Error(`no row ${text}`);
  return row;
}

const button = (row: HTMLElement, name: string) => within(row).getByRole('button', { name });

function anniversary(id: string, title: string, updatedAt: number): Anniversary {
  return {
    id,
    user_id: 'u1',
    created_at: 1_000,
    updated_at: updatedAt,
    deleted_at: null,
    sub_account_id: null,
    title,
    target_date: '2020-05-20',
  } as unknown as Anniversary;
}

/** The task 买菜 on 1 May, changed to 买肉 and then deleted: two snapshots, newest first. */
async function editedTask(): Promise<{ original: Task }> {
  const original = taskRecord('t1', { content: '买菜', date: '2024-05-01', updated_at: 1_000 });
  await db.repo.putTask(original);
  await db.repo.putTask({ ...original, content: '买肉', updated_at: 2_000 });
  await db.repo.putTask({ ...original, content: '买肉', updated_at: 3_000, deleted_at: 3_000 });
  return { original };
}

describe('HistoryDialog', () => {
  it('lists local snapshots with their kind, summary, tag and time, then the cloud tab', async () => {
    await editedTask();
    open(undefined, () => Date.now() + 90_000);
    expect(within(dialog()).getByText(/本机在覆盖\/删除\/修改前自动留存的旧值/)).toBeTruthy();
    const local = await rows();
    expect(local.map((r) => r.textContent)).toEqual([
      '✅买肉 · 2024-05-01已删除任务 · 1 分钟前清除恢复',
      '✅买菜 · 2024-05-01修改前任务 · 1 分钟前清除恢复',
    ]);

    let answer!: (a: Answer) => void;
    route = () => new Promise((r) => (answer = r));
    fireEvent.click(tab('云端历史'));
    expect(tab('云端历史').getAttribute('aria-selected')).toBe('true');
    expect(within(dialog()).getByText(/服务端在每次修改\/删除前留存的旧值/)).toBeTruthy();
    expect(dialog().querySelectorAll('.history-row--placeholder')).toHaveLength(3);
    answer({ status: 200, body: { data: { items: [] } } });
    expect(await within(dialog()).findByText('还没有历史记录')).toBeTruthy();
    expect(sent).toEqual(['GET /history']);
  });

  it('opened for one anniversary lists only its versions in both tabs', async () => {
    await db.repo.putAnniversary(anniversary('a1', '相识', 1_000));
    await db.repo.putAnniversary(anniversary('a1', '相识纪念', 2_000));
    await db.repo.putAnniversary(anniversary('a2', '生日', 1_000));
    await db.repo.putAnniversary(anniversary('a2', '妈妈生日', 2_000));
    route = () => ({
      status: 200,
      body: {
        data: {
          items: [
            {
              id: 'h1',
              entity: 'anniversary',
              action: 'update',
              snapshot: JSON.stringify(anniversary('a1', '初识', 500)),
              created_at: NOW - 3 * 86_400_000,
            },
          ],
        },
      },
    });
    open({ kind: 'anniversary', id: 'a1' }, () => NOW);
    expect(
      (await rows()).map((r) => r.querySelector('.history-row__summary')?.textContent),
    ).toEqual(['相识']);
    fireEvent.click(tab('云端历史'));
    const cloud = await rows('云端历史');
    expect(cloud.map((r) => r.textContent)).toEqual(['🎂初识修改前倒数日 · 3 天前恢复']);
    expect(sent).toEqual(['GET /history?entity=anniversary&entity_id=a1']);
  });

  it('restores a local snapshot as a new pending change and keeps the snapshot', async () => {
    const { original } = await editedTask();
    // The service is out of reach, so the restored version stays queued.
    route = (path) =>
      path === 'POST /sync/push'
        ? { status: 503, body: '' }
        : { status: 200, body: { data: { items: [] } } };
    open();
    await rows();
    fireEvent.click(button(rowWith('买菜 · 2024-05-01'), '恢复'));
    expect(within(rowWith('买菜 · 2024-05-01')).queryByRole('button', { name: '清除' })).toBeNull();
    fireEvent.click(button(rowWith('买菜 · 2024-05-01'), '确认恢复'));
    // The list reloads with the replaced tombstone kept as a third snapshot.
    await waitFor(async () => expect(await rows()).toHaveLength(3));

    const pending = await db.repo.pendingRows();
    expect(pending.map((p) => [p.key, p.record])).toEqual([
      ['task:t1', { ...original, deleted_at: null, updated_at: NOW }],
    ]);
    expect(await db.repo.allTasks()).toEqual([{ ...original, deleted_at: null, updated_at: NOW }]);
    const kept = await db.repo.listSnapshots({ entity: 'task', recordId: 't1' });
    expect(kept.map((s) => [s.reason, s.snapshot.content, s.snapshot.deleted_at])).toEqual([
      ['update', '买肉', 3_000],
      ['delete', '买肉', null],
      ['update', '买菜', null],
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('says so when the snapshot was pruned before the restore was confirmed', async () => {
    await editedTask();
    open();
    await rows();
    const row = rowWith('买菜 · 2024-05-01');
    fireEvent.click(button(row, '恢复'));
    const oldest = (await db.repo.listSnapshots()).at(-1)!;
    expect(oldest.snapshot).toMatchObject({ content: '买菜' });
    await db.repo.deleteSnapshot(oldest.id);
    fireEvent.click(button(row, '确认恢复'));
    expect((await screen.findByRole('alert')).textContent).toBe('快照不存在或已被清理');
    expect(await db.repo.pendingRows()).toEqual([]);
    // The confirmation stays, ready for another try or to be cancelled.
    expect(button(row, '确认恢复')).toHaveProperty('disabled', false);
    fireEvent.click(button(row, '取消'));
    expect(button(row, '恢复')).toBeTruthy();
  });

  it('clears a snapshot and reloads the list', async () => {
    await editedTask();
    open();
    await rows();
    fireEvent.click(button(rowWith('买肉 · 2024-05-01'), '清除'));
    await waitFor(async () => expect(await rows()).toHaveLength(1));
    const left = await db.repo.listSnapshots();
    expect(left.map((s) => s.reason)).toEqual(['update']);
  });

  it('restores an unreadable cloud version, runs one operation at a time and writes only locally', async () => {
    const restored = taskRecord('t9', { content: '服务端恢复', updated_at: 9_000 });
    let answer!: (a: Answer) => void;
    route = (path) =>
      path === 'GET /history'
        ? {
            status: 200,
            body: {
              data: {
                items: [
                  { id: 'h/1', entity: 'task', action: 'delete', snapshot: '{', created_at: 1 },
                  { id: 'h2', entity: 'note', action: 'update', snapshot: '{}', created_at: 0 },
                ],
              },
            },
          }
        : new Promise((r) => (answer = r));
    open();
    expect(await within(dialog()).findByText('还没有历史记录')).toBeTruthy();
    fireEvent.click(tab('云端历史'));
    const cloud = await rows('云端历史');
    expect(within(cloud[0]!).getByText('(无法解析的历史快照)')).toBeTruthy();
    expect(within(cloud[0]!).getByText('已删除')).toBeTruthy();
    expect(within(cloud[1]!).getByText('(未命名笔记)')).toBeTruthy();
    expect(within(cloud[0]!).queryByRole('button', { name: '清除' })).toBeNull();

    fireEvent.click(button(cloud[0]!, '恢复'));
    fireEvent.click(button(cloud[0]!, '确认恢复'));
    await waitFor(() => expect(button(cloud[0]!, '恢复中…')).toHaveProperty('disabled', true));
    expect(button(cloud[0]!, '取消')).toHaveProperty('disabled', true);
    expect(button(cloud[1]!, '恢复')).toHaveProperty('disabled', true);

    answer({ status: 200, body: { data: { entity: 'task', record: restored } } });
    await waitFor(() => expect(sent.filter((s) => s === 'GET /history')).toHaveLength(2));
    await rows('云端历史');
    expect(sent).toContain('POST /history/h%2F1/restore');
    expect(await db.repo.allTasks()).toEqual([restored]);
    expect(await db.repo.pendingRows()).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each<[string, Answer | 'offline', string]>([
    [
      'the service’s own message',
      {
        status: 404,
        body: { error_code: 'history_not_found', message: '历史记录不存在或已被清理' },
      },
      '历史记录不存在或已被清理',
    ],
    ['no message', { status: 500, body: 'Internal Server Error' }, '恢复失败'],
    ['no answer', 'offline', '无法连接服务器'],
    ['an answer without the record', { status: 200, body: { data: {} } }, '请求失败，请重试'],
  ])('a cloud restore failing with %s shows it', async (_, failure, text) => {
    route = (path) => {
      if (path === 'GET /history') {
        const item = { id: 'h1', entity: 'task', action: 'update', snapshot: '{}', created_at: 1 };
        return { status: 200, body: { data: { items: [item] } } };
      }
      if (failure === 'offline') throw new Error('connection refused');
      return failure;
    };
    open();
    expect(await within(dialog()).findByText('还没有历史记录')).toBeTruthy();
    fireEvent.click(tab('云端历史'));
    const [row] = await rows('云端历史');
    fireEvent.click(button(row!, '恢复'));
    fireEvent.click(button(row!, '确认恢复'));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(await db.repo.allTasks()).toEqual([]);
  });

  it('shows each failed read, and a failed clear', async () => {
    await editedTask();
    const list = vi.spyOn(db.repo, 'listSnapshots').mockRejectedValueOnce(new Error('disk'));
    route = () => ({ status: 503, body: '' });
    open();
    expect((await screen.findByRole('alert')).textContent).toBe('读取历史记录失败');
    fireEvent.click(tab('云端历史'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('读取云端历史失败'));

    list.mockRestore();
    fireEvent.click(tab('本机快照'));
    const [row] = await rows();
    vi.spyOn(db.repo, 'deleteSnapshot').mockRejectedValueOnce(new Error('disk'));
    fireEvent.click(button(row!, '清除'));
    expect((await screen.findByRole('alert')).textContent).toBe('删除失败');
    expect(await db.repo.listSnapshots()).toHaveLength(2);
  });
});
