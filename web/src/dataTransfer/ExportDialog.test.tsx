// @vitest-environment jsdom
// The export dialog over a real database (fake-indexeddb); the save is a stand-in that records
// what it was given and answers as the test says.
import { configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../core';
import type { SaveFileOptions, SaveOutcome } from '../platform/files';
import { dialogTestEnvironment } from '../tasks/testDatabase';
import { useTaskStore } from '../tasks/taskStore';
import { ExportDialog } from './ExportDialog';
import { transferContext } from './transferData';

const db = dialogTestEnvironment();
// Every step goes through the wasm core and an in-memory database; a busy machine needs time.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });
const defaults = { ...transferContext };
let saved: SaveFileOptions[] = [];
let answer: () => Promise<SaveOutcome>;

beforeEach(() => {
  saved = [];
  answer = () => Promise.resolve('saved');
  Object.assign(transferContext, {
    repository: () => db().repo,
    now: () => localDate(2025, 3, 10, 8, 5).getTime(),
    save: (options: SaveFileOptions) => {
      saved.push(options);
      return answer();
    },
  });
});
afterEach(() => Object.assign(transferContext, defaults));

async function seed() {
  const store = useTaskStore.getState();
  const task = await store.createTask('2025-03-10', '买菜, "有机"', { tags: ['家'] });
  await store.updateTask(task, {
    subtasks: [
      { text: 'a;b', done: false },
      { text: 'c', done: true },
    ],
  });
  const gone = await store.createTask('2025-03-11', '删掉的');
  await store.deleteMany([gone]);
  await db().repo.putSubAccount({
    id: 'ws',
    user_id: 'u1',
    name: '工作',
    color: '#000000',
    created_at: 1,
    updated_at: 1,
  });
}

const exportButton = (title: string) =>
  screen.getByRole('button', { name: new RegExp(`^${title}`) });

describe('ExportDialog', () => {
  it('saves a JSON backup of the live records under its dated name and closes', async () => {
    await seed();
    const onClose = vi.fn();
    render(<ExportDialog onClose={onClose} />);
    fireEvent.click(exportButton('JSON 全量备份'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(saved).toHaveLength(1);
    expect(saved[0]!.defaultName).toBe('tessaly-export-20250310-0805.json');
    const text = saved[0]!.data as string;
    expect(text.startsWith('{\n  "exported_at": "')).toBe(true);
    const backup = JSON.parse(text) as Record<string, unknown[]>;
    expect(Object.keys(backup)).toEqual([
      'exported_at',
      'tasks',
      'anniversaries',
      'reminders',
      'notes',
      'class_schedules',
      'class_config',
      'sub_accounts',
      'habits',
      'focus_sessions',
    ]);
    expect(backup.tasks!.map((t) => (t as { content: string }).content)).toEqual(['买菜, "有机"']);
    expect(backup.sub_accounts).toHaveLength(1);
  });

  it('saves the task table with its byte-order mark, quoting and the full-width join', async () => {
    await seed();
    render(<ExportDialog onClose={() => {}} />);
    fireEvent.click(exportButton('任务 CSV'));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.defaultName).toBe('tessaly-export-20250310-0805.csv');
    expect(saved[0]!.data).toBe(
      '\uFEFFdate,time,content,completed,priority,recurrence,subtasks,tags,sub_account_id\r\n' +
        '2025-03-10,,"买菜, ""有机""",false,,,a；b;c,家,',
    );
  });

  it('stays open after a cancelled save, and shows the failure text after a failed one', async () => {
    const onClose = vi.fn();
    render(<ExportDialog onClose={onClose} />);
    answer = () => Promise.resolve('cancelled');
    fireEvent.click(exportButton('任务 CSV'));
    await waitFor(() =>
      expect((exportButton('任务 CSV') as HTMLButtonElement).disabled).toBe(false),
    );
    expect(onClose).not.toHaveBeenCalled();
    answer = () => Promise.reject(new Error('disk full'));
    fireEvent.click(exportButton('JSON 全量备份'));
    expect((await screen.findByRole('alert')).textContent).toContain('请求失败，请重试');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('runs one export at a time, the running one reading 导出中…', async () => {
    let finish: (outcome: SaveOutcome) => void = () => {};
    answer = () => new Promise((resolve) => (finish = resolve));
    render(<ExportDialog onClose={() => {}} />);
    fireEvent.click(exportButton('JSON 全量备份'));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(exportButton('JSON 全量备份').textContent).toBe('导出中…');
    expect((exportButton('任务 CSV') as HTMLButtonElement).disabled).toBe(true);
    expect(exportButton('任务 CSV').textContent).toContain('导出');
    fireEvent.click(exportButton('任务 CSV'));
    finish('cancelled');
    await waitFor(() => expect(exportButton('JSON 全量备份').textContent).toBe('导出'));
    expect(saved).toHaveLength(1);
  });
});
