// @vitest-environment jsdom
// The import dialog over a real database (fake-indexeddb), the task store and the sync engine's
// local enqueue; the file dialog, the timetable configuration's save and the synchronisation are
// stand-ins that record what they were given.
import {
  act,
  cleanup,
  configure,
  fireEvent,
  render,
  screen,
  within,
} from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../core';
import type { ClassConfig, Task } from '../store';
import { dialogTestEnvironment } from '../tasks/testDatabase';
import { useTaskStore } from '../tasks/taskStore';
import { ImportDialog } from './ImportDialog';
import { errorReport, transferContext } from './transferData';

const db = dialogTestEnvironment();
// Every step goes through the wasm core and an in-memory database; a busy machine needs time.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });
const defaults = { ...transferContext };
let synced = 0;
let savedConfigs: ClassConfig[] = [];

beforeEach(() => {
  synced = 0;
  savedConfigs = [];
  Object.assign(transferContext, {
    // The backups below are the signed-in account's own, so their records keep their ids.
    userId: () => 'other',
    repository: () => db().repo,
    now: () => localDate(2025, 3, 10, 9).getTime(),
    sync: () => {
      synced++;
      return Promise.reject(new Error('offline'));
    },
    saveClassConfig: (config: ClassConfig) => {
      savedConfigs.push(config);
      return Promise.resolve(false);
    },
  });
});
afterEach(() => Object.assign(transferContext, defaults));

const BACKUP = JSON.stringify({
  exported_at: '2025-03-01T00:00:00.000Z',
  tasks: [
    {
      id: 'task-1',
      user_id: 'other',
      date: '2025-03-12',
      content: '交报告',
      completed: false,
      subtasks: 'broken',
      tags: [],
      sub_account_id: 'ws-9',
      created_at: 10,
      updated_at: 20,
      deleted_at: null,
      custom_field: 'kept',
    },
    { id: 'task-2', date: '2024/5/1', content: '日期不对' },
  ],
  anniversaries: [{ id: 'ann-1', title: '生日', target_date: '1990-03-15', rules: ['yearly'] }],
  notes: [{ id: 'note-1', title: '', content: '只有正文' }],
  class_config: { id: 'cc', term_start: '2025-02-24', term_weeks: 18, periods: [] },
  sub_accounts: [{ id: 'ws-9', name: '工作' }],
});

function openWith(file: { name: string; text: string } | Error | null) {
  const pickFile = vi.fn(() =>
    file instanceof Error ? Promise.reject(file) : Promise.resolve(file),
  );
  const onClose = vi.fn();
  render(<ImportDialog onClose={onClose} signedIn pickFile={pickFile} />);
  return { pickFile, onClose };
}

async function choose() {
  fireEvent.click(screen.getByRole('button', { name: /选择文件|已选择/ }));
}

async function confirmImport(count: number) {
  fireEvent.click(screen.getByRole('button', { name: `导入 ${count} 条` }));
  const dialog = await screen.findByRole('alertdialog', { name: '确认导入' });
  expect(dialog.textContent).toContain(
    `将导入 ${count} 条数据并立即同步到云端（多端可见）。此操作不可撤销，确认继续？`,
  );
  fireEvent.click(within(dialog).getByRole('button', { name: '确认导入' }));
}

const summary = () => screen.getByText(/^共 \d+ 条 · 已选/).textContent;

describe('ImportDialog', () => {
  it('asks for a sign-in and offers nothing else while signed out', () => {
    render(<ImportDialog onClose={() => {}} signedIn={false} pickFile={vi.fn()} />);
    expect(screen.getByText('数据导入需要登录后才能写入账户，请先登录再试。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /选择文件/ })).toBeNull();
  });

  it('imports a backup with its ids and no workspace; the second import of it writes nothing', async () => {
    openWith({ name: 'backup.json', text: BACKUP });
    await choose();
    expect(
      await screen.findByRole('button', { name: '已选择：backup.json（点此重选）' }),
    ).toBeTruthy();
    expect(summary()).toBe('共 5 条 · 已选 4 条 · 异常 1 条');
    const faulty = screen.getByText('日期不对');
    expect(faulty.className).toContain('--faulty');
    expect(screen.getByTitle('日期缺失或格式错误').textContent).toContain('异常');

    await confirmImport(4);
    expect(await screen.findByText('导入完成：成功 4 条')).toBeTruthy();
    const task = await db().repo.getRecord('task', 'task-1');
    expect(task).toMatchObject({
      id: 'task-1',
      user_id: 'other',
      sub_account_id: null,
      subtasks: [],
      updated_at: 20,
      custom_field: 'kept',
    });
    expect(await db().repo.getRecord('anniversary', 'ann-1')).toMatchObject({ title: '生日' });
    const pending = (await db().repo.pendingRows()).map((r) => r.key);
    expect(pending).toEqual(['anniversary:ann-1', 'note:note-1', 'task:task-1']);
    expect(savedConfigs).toEqual([expect.objectContaining({ term_start: '2025-02-24' })]);
    expect(useTaskStore.getState().tasksByDate['2025-03-12']?.map((t) => t.id)).toEqual(['task-1']);
    expect(synced).toBe(1);

    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    cleanup();
    openWith({ name: 'backup.json', text: BACKUP });
    await act(choose);
    await screen.findAllByText('已存在');
    expect(screen.getAllByTitle('本地已存在，将跳过')).toHaveLength(3);
    expect(summary()).toBe('共 5 条 · 已选 1 条 · 已存在跳过 3 条 · 异常 1 条');
  });

  it('skips records stored meanwhile even when ticked by hand, and counts only what it wrote', async () => {
    openWith({ name: 'backup.json', text: BACKUP });
    await choose();
    await screen.findByText('交报告');
    // Stored after the preview was made, before the run.
    await db().repo.putTask({ ...(JSON.parse(BACKUP) as { tasks: Task[] }).tasks[0]! });
    fireEvent.click(screen.getByRole('button', { name: '全选' }));
    expect(summary()).toBe('共 5 条 · 已选 4 条 · 异常 1 条');
    await confirmImport(4);
    expect(await screen.findByText('导入完成：成功 3 条')).toBeTruthy();
    expect((await db().repo.pendingRows()).map((r) => r.key)).not.toContain('task:task-1');
  });

  it('reads a 滴答清单 table: mapped columns, a faulty date, and a run that lists its failures', async () => {
    const csv = [
      '\uFEFF任务名,计划日期,开始时间,优先级,重复规则',
      '"买菜, ""有机""",2024/5/1,09:30,高,每周',
      '写周报,2023-02-30,,,',
      '读书,,25:00,low,每天',
    ].join('\r\n');
    openWith({ name: 'ticktick.csv', text: csv });
    await choose();
    await screen.findByText('买菜, "有机"');
    expect(screen.getByText('2024-05-01 09:30')).toBeTruthy();
    expect(screen.getByTitle('日期无法识别：2023-02-30')).toBeTruthy();
    expect(screen.getByText('2025-03-10')).toBeTruthy();
    expect(summary()).toBe('共 3 条 · 已选 2 条 · 异常 1 条');

    // The faulty row ticked by hand goes on today; the second write fails.
    fireEvent.click(screen.getByText('写周报'));
    let calls = 0;
    const create = transferContext.createTask;
    transferContext.createTask = (date, content, options) =>
      ++calls === 2 ? Promise.reject(new Error('磁盘已满')) : create(date, content, options);
    await confirmImport(3);
    expect(await screen.findByText('导入完成：成功 2 条，失败 1 条')).toBeTruthy();
    expect(screen.getByText('写周报（日期异常）：磁盘已满')).toBeTruthy();
    const tasks = Object.values(useTaskStore.getState().tasksByDate).flat();
    expect(tasks.map((t) => [t.date, t.content, t.time, t.priority, t.recurrence])).toEqual([
      ['2024-05-01', '买菜, "有机"', '09:30', 'high', 'weekly'],
      ['2025-03-10', '读书', '', 'low', 'daily'],
    ]);
  });

  it.each([
    ['内容,日期\n买菜,2024-01-01', '找不到「标题」列——请确认是滴答清单的 CSV 导出'],
    ['{"tasks": [', '不是有效的 JSON 文件'],
    ['标题\n', 'CSV 里没有可识别的数据行'],
  ])('shows a refusal in red with no preview: %s', async (text, message) => {
    openWith({ name: 'x', text });
    await choose();
    expect((await screen.findByRole('alert')).textContent).toContain(message);
    expect(screen.queryByRole('button', { name: /^导入/ })).toBeNull();
  });

  it('says the file could not be read when reading fails', async () => {
    openWith(new Error('EACCES'));
    await choose();
    expect((await screen.findByRole('alert')).textContent).toContain('读取文件失败');
  });

  it('refuses 2,001 items with the limit message and offers no import', async () => {
    const rows = Array.from({ length: 2001 }, (_, i) => `任务${i},2025-01-01`);
    openWith({ name: 'big.csv', text: ['标题,日期', ...rows].join('\n') });
    await choose();
    expect((await screen.findByRole('alert')).textContent).toContain(
      '共 2001 条，超过单次 2000 条上限，请分批导出后再导入。',
    );
    expect(screen.queryByRole('button', { name: /^导入/ })).toBeNull();
  });

  it('selects nothing with 清空, disabling the import, and every sound item with 全选', async () => {
    openWith({ name: 'backup.json', text: BACKUP });
    await choose();
    await screen.findByText('交报告');
    fireEvent.click(screen.getByRole('button', { name: '清空' }));
    expect((screen.getByRole('button', { name: '导入 0 条' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.click(screen.getByRole('button', { name: '全选' }));
    expect((screen.getByRole('button', { name: '导入 4 条' }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });

  it('shows progress while a long import runs and the page stays responsive', async () => {
    const rows = Array.from({ length: 120 }, (_, i) => `任务${i},2025-01-01`);
    openWith({ name: 'long.csv', text: ['标题,日期', ...rows].join('\n') });
    await choose();
    await screen.findByText('任务119');
    await confirmImport(120);
    const status = await screen.findByText(/^正在导入 \d+ \/ 120$/);
    expect(status).toBeTruthy();
    // Polled by hand: waitFor's observer re-runs its query on every change of the list and
    // slows the run itself down tenfold.
    for (let i = 0; i < 600 && !screen.queryByText('导入完成：成功 120 条'); i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    expect(screen.queryByText('导入完成：成功 120 条')).toBeTruthy();
  }, 90_000);
});

describe('errorReport', () => {
  it('writes the head, a blank line and one failure per line, each ending in a line break', () => {
    const text = errorReport('a.csv', localDate(2025, 3, 10, 9, 5, 7), {
      successes: 2,
      failures: ['x（2025-01-01）：失败', 'y（日期异常）：失败'],
    });
    expect(text).toBe(
      '数据导入错误报告（a.csv）\n导入时间：2025-03-10 09:05:07\n成功 2 条，失败 2 条\n\n' +
        'x（2025-01-01）：失败\ny（日期异常）：失败\n',
    );
  });
});
