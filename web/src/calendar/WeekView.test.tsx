// @vitest-environment jsdom
// The week view's column headers and its reminders: every workspace's unfinished reminders of the
// day, ascending, amber while ahead and grey from their time on, as the clock moves.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { reminderRecord } from '../modules/reminders/testReminders';
import {
  memorySettingsStorage,
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings';
import type { Reminder } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { workspace } from '../workspaces/testWorkspaces';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { remindersByDay, WeekView } from './WeekView';

const MONDAY = '2025-03-10';
const at = (day: number, hour: number, minute = 0) =>
  localDate(2025, 3, day, hour, minute).getTime();

const REMINDERS: Reminder[] = [
  reminderRecord({ id: 'meeting', content: '晨会', trigger_at: at(10, 9) }),
  reminderRecord({ id: 'pill', content: '吃药', trigger_at: at(10, 7, 5) }),
  // Another workspace's: reminders show whatever workspace is chosen.
  reminderRecord({ id: 'report', content: '交周报', trigger_at: at(10, 17), sub_account_id: 'w1' }),
  reminderRecord({ id: 'rung', content: '已响过', trigger_at: at(10, 8), finished: true }),
  reminderRecord({ id: 'wed', content: '取快递', trigger_at: at(12, 18, 30) }),
  reminderRecord({ id: 'later', content: '下周的', trigger_at: at(17, 9) }),
];

beforeAll(initCoreForTests);
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(at(10, 8, 30));
  resetDisplaySettingsForTests(memorySettingsStorage());
  useDisplaySettings.getState().updateDisplaySettings({ showReminder: true });
  useReminderStore.setState({ reminders: REMINDERS, loaded: true });
  useTaskStore.getState().reset();
  useWorkspaceStore.setState({ list: [workspace('w1')], loaded: true, currentId: 'all' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useReminderStore.getState().reset();
  useWorkspaceStore.getState().reset();
});

const column = (date: string) => document.querySelector<HTMLElement>(`[data-date="${date}"]`)!;
const reminderLines = (date: string) =>
  [...column(date).querySelectorAll<HTMLElement>('[data-reminder-id]')].map((li) => ({
    text: li.textContent,
    title: li.title,
    passed: li.classList.contains('cal-reminder--passed'),
  }));

function renderWeek() {
  return render(
    <WeekView start={MONDAY} today={MONDAY} showHolidays onOpenDay={() => undefined} />,
  );
}

describe('remindersByDay', () => {
  it('keeps the unfinished reminders of the given days, ascending by time', () => {
    const byDay = remindersByDay(REMINDERS, ['2025-03-10', '2025-03-12']);
    expect(byDay.get('2025-03-10')!.map((r) => r.id)).toEqual(['pill', 'meeting', 'report']);
    expect(byDay.get('2025-03-12')!.map((r) => r.id)).toEqual(['wed']);
    expect(byDay.has('2025-03-17')).toBe(false);
  });
});

describe('WeekView reminders', () => {
  it('lists the day’s reminders with time and content; grey once passed, amber before', () => {
    renderWeek();
    expect(reminderLines(MONDAY)).toEqual([
      { text: '07:05吃药', title: '07:05 提醒 · 吃药', passed: true },
      { text: '09:00晨会', title: '09:00 提醒 · 晨会', passed: false },
      { text: '17:00交周报', title: '17:00 提醒 · 交周报', passed: false },
    ]);
    expect(column(MONDAY).querySelector('svg')).not.toBeNull();
  });

  it('turns a reminder grey when its time comes, without anything else changing', () => {
    renderWeek();
    act(() => vi.advanceTimersByTime(30 * 60_000 - 1));
    expect(reminderLines(MONDAY).map((r) => r.passed)).toEqual([true, false, false]);
    act(() => vi.advanceTimersByTime(1));
    expect(reminderLines(MONDAY).map((r) => r.passed)).toEqual([true, true, false]);
    act(() => vi.advanceTimersByTime(8 * 3_600_000));
    expect(reminderLines(MONDAY).map((r) => r.passed)).toEqual([true, true, true]);
  });

  it('a column with only a reminder has no "—"; an empty one has', () => {
    renderWeek();
    expect(column('2025-03-12').textContent).toBe('周三3/1218:30取快递');
    expect(column('2025-03-11').querySelector('.cal-week__none')?.textContent).toBe('—');
    expect(column('2025-03-12').querySelector('.cal-week__none')).toBeNull();
  });

  it('shows no reminder while reminders are off', () => {
    useDisplaySettings.getState().updateDisplaySettings({ showReminder: false });
    useTaskStore.setState({ tasksByDate: { [MONDAY]: [taskRecord('t1', { content: '写周报' })] } });
    renderWeek();
    expect(reminderLines(MONDAY)).toEqual([]);
    expect(screen.getByText('写周报')).toBeTruthy();
    expect(column('2025-03-12').querySelector('.cal-week__none')?.textContent).toBe('—');
  });
});

describe('WeekView column header', () => {
  it('shows the weekday, month/day and the holiday badge, and marks today', () => {
    render(
      <WeekView start="2025-09-29" today="2025-09-30" showHolidays onOpenDay={() => undefined} />,
    );
    const head = (date: string) => column(date).querySelector('header')!;
    expect(head('2025-09-29').textContent).toBe('周一9/29');
    // National Day is a rest day.
    expect(head('2025-10-01').textContent).toBe('周三10/1休');
    expect(column('2025-09-30').classList.contains('cal-week__day--today')).toBe(true);
    expect(column('2025-09-29').classList.contains('cal-week__day--today')).toBe(false);
  });
});
