// The import and export wrappers over the wasm core: what crosses, both ways.
import { beforeAll, describe, expect, it } from 'vitest';
import { localDate } from './dates';
import { initCoreForTests } from './testCases';
import { exportFileName, readImportFile, writeBackup, writeTaskCsv } from './transfer';

beforeAll(initCoreForTests);

const EMPTY = {
  tasks: [],
  anniversaries: [],
  reminders: [],
  notes: [],
  class_schedules: [],
  class_config: null,
  sub_accounts: [],
  habits: [],
  focus_sessions: [],
};

describe('transfer', () => {
  it('writes a backup that reads back to the same records, without their workspace', () => {
    const task = {
      id: 'a',
      date: '2025-01-02',
      content: '周报 "v2"',
      subtasks: [{ text: 'x', done: true }],
      sub_account_id: 'ws',
      big: 2 ** 53 - 1,
    };
    const reminder = {
      id: 'r',
      content: '吃药',
      trigger_at: localDate(2025, 1, 2, 8, 30).getTime(),
    };
    const text = writeBackup(
      { ...EMPTY, tasks: [task], reminders: [reminder] },
      Date.UTC(2025, 0, 2),
    );
    expect(text).toContain('"exported_at": "2025-01-02T00:00:00.000Z"');
    const read = readImportFile(text, '2025-03-10');
    expect(read).toEqual({
      source: 'backup',
      items: [
        expect.objectContaining({
          key: 'task:a',
          kind: 'task',
          id: 'a',
          error: '',
          record: { ...task, sub_account_id: null },
          create: null,
        }),
        // The meta is the reminder's local date and time on this machine's clock.
        expect.objectContaining({ key: 'rem:r', meta: '2025-01-02 08:30' }),
      ],
    });
  });

  it('reads a CSV through the core, with the refusal as text', () => {
    expect(readImportFile('\uFEFF标题,日期\n买菜,2024/5/1', '2025-03-10')).toEqual({
      source: 'csv',
      items: [
        expect.objectContaining({
          key: 'csv:2',
          label: '买菜',
          meta: '2024-05-01',
          create: expect.objectContaining({ date: '2024-05-01', content: '买菜' }),
        }),
      ],
    });
    expect(readImportFile('内容\n买菜', '2025-03-10')).toEqual({
      error: '找不到「标题」列——请确认是滴答清单的 CSV 导出',
    });
  });

  it('writes the task table and names the files by the local time', () => {
    expect(writeTaskCsv([{ date: '2025-01-02', content: 'a,b', completed: true }])).toBe(
      '\uFEFFdate,time,content,completed,priority,recurrence,subtasks,tags,sub_account_id\r\n' +
        '2025-01-02,,"a,b",true,,,,,',
    );
    expect(exportFileName(localDate(2025, 1, 2, 23, 7), 'json')).toBe(
      'tessaly-export-20250102-2307.json',
    );
  });
});
