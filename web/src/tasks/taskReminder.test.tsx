// @vitest-environment jsdom
// The day dialog as the calendar page mounts it (no createReminder given): "同时创建提醒" creates
// a real reminder through the reminder store.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reminderContext, reminderKindStore, useReminderStore } from '../modules/reminders';
import {
  DISPLAY_SETTINGS_KEY,
  memorySettingsStorage,
  resetDisplaySettingsForTests,
} from '../shell/settings';
import { registerKindStore } from '../sync/syncEngine';
import { DayTaskDialog } from './DayTaskDialog';
import { useTaskStore } from './taskStore';
import { dialogTestEnvironment, type TestTaskDatabase } from './testDatabase';

const DAY = '2025-03-13';
const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
const reminderDefaults = { ...reminderContext };

beforeEach(() => {
  db = testDb();
  registerKindStore('reminder', reminderKindStore);
  reminderContext.userId = () => 'u1';
  useReminderStore.getState().reset();
});
afterEach(() => {
  Object.assign(reminderContext, reminderDefaults);
});

function open(smart = false) {
  resetDisplaySettingsForTests(
    memorySettingsStorage({ [DISPLAY_SETTINGS_KEY]: JSON.stringify({ smartParse: smart }) }),
  );
  render(<DayTaskDialog date={DAY} onClose={vi.fn()} today={() => DAY} />);
  return screen.getByPlaceholderText('输入任务，回车添加') as HTMLInputElement;
}

function add(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: 'Enter' });
}

const reminders = () => useReminderStore.getState().reminders;
const at = (day: number, hour: number) => new Date(2025, 2, day, hour, 0, 0).getTime();

describe('the task dialog’s reminder', () => {
  it('creates a one-off reminder with the task’s text at its date and time', async () => {
    const input = open();
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '15:00' } });
    fireEvent.click(screen.getByLabelText('同时创建提醒'));
    add(input, '开会');
    await waitFor(() => expect(reminders()).toHaveLength(1));
    expect(reminders()[0]).toMatchObject({
      user_id: 'u1',
      content: '开会',
      trigger_at: at(13, 15),
      recurrence: '',
      count: null,
      finished: false,
      advance_days: [],
    });
    await waitFor(async () =>
      expect((await db.repo.allRecords('reminder')).map((r) => r.content)).toEqual(['开会']),
    );
    expect(useTaskStore.getState().tasksByDate[DAY]!.map((t) => t.content)).toEqual(['开会']);
  });

  it('creates none without the tick', async () => {
    const input = open();
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '15:00' } });
    add(input, '开会');
    await waitFor(() => expect(useTaskStore.getState().tasksByDate[DAY]).toHaveLength(1));
    expect(reminders()).toEqual([]);
  });

  it('ticks it for a time found by smart input, on the recognised day', async () => {
    const input = open(true);
    fireEvent.change(input, { target: { value: '明天下午3点 开会' } });
    await waitFor(() => expect(input.value).toBe('开会'));
    expect(screen.getByLabelText('同时创建提醒')).toHaveProperty('checked', true);
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(reminders()).toHaveLength(1));
    expect(reminders()[0]).toMatchObject({ content: '开会', trigger_at: at(14, 15) });
  });

  it('offers 补建提醒 after a failed reminder and creates it on retry', async () => {
    const write = reminderContext.enqueue;
    reminderContext.enqueue = vi.fn(() => Promise.reject(new Error('disk full')));
    const input = open();
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '09:00' } });
    fireEvent.click(screen.getByLabelText('同时创建提醒'));
    add(input, '交报告');
    await screen.findByText('任务已添加，但提醒创建失败');
    expect(await db.repo.allRecords('reminder')).toEqual([]);

    reminderContext.enqueue = write;
    fireEvent.click(screen.getByRole('button', { name: '补建提醒（交报告）' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /补建提醒/ })).toBeNull());
    const stored = await db.repo.allRecords('reminder');
    expect(stored.map((r) => [r.content, r.trigger_at])).toEqual([['交报告', at(13, 9)]]);
  });
});
