// @vitest-environment jsdom
// Every view that lists records shows those of the current workspace: a record of another
// workspace is hidden, and shows once that workspace is chosen (the view follows the switch
// without being opened again).
import { act, cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { MonthGrid } from '../calendar/MonthGrid';
import { WeekView } from '../calendar/WeekView';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { AnniversaryListDialog } from '../countdowns/AnniversaryListDialog';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { useCountdownMarks } from '../countdowns/CountdownDayMarks';
import { anniversaryRecord, openTestAnniversaryDatabase } from '../countdowns/testAnniversaries';
import { useHabitCountsByDate } from '../modules/habits/HabitDayMarks';
import { HabitPanel } from '../modules/habits/HabitPanel';
import { useHabitStore } from '../modules/habits/habitStore';
import { habitRecord, openTestHabitDatabase } from '../modules/habits/testHabits';
import { NotesPage } from '../modules/notes/NotesPage';
import { useNoteStore } from '../modules/notes/noteStore';
import { noteRecord, openTestNoteDatabase } from '../modules/notes/testNotes';
import { ReminderPanel } from '../modules/reminders/ReminderPanel';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { openTestReminderDatabase, reminderRecord } from '../modules/reminders/testReminders';
import { SchedulePage } from '../modules/timetable/SchedulePage';
import { useClassStore } from '../modules/timetable/classStore';
import { courseRecord, openTestTimetable } from '../modules/timetable/testTimetable';
import { DEFAULT_DISPLAY_SETTINGS } from '../shell/settings';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { DayTaskDialog } from '../tasks/DayTaskDialog';
import { useTaskStore } from '../tasks/taskStore';
import { openTestTaskDatabase } from '../tasks/testDatabase';
import { taskRecord } from '../tasks/testTasks';
import { workspace } from './testWorkspaces';
import { useWorkspaceStore } from './workspaceStore';

const DAY = '2025-03-10';
const NOW = localDate(2025, 3, 10, 10).getTime();

let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  media = fakeWindowWidth(1280);
  // Two workspaces known, the main one current.
  useWorkspaceStore.setState({
    list: [workspace('w1', { name: '工作' }), workspace('w2', { name: '家庭' })],
    loaded: true,
    currentId: 'all',
  });
});
afterEach(() => {
  cleanup();
  media.restore();
  useWorkspaceStore.getState().reset();
});

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

const choose = (id: string) => act(() => useWorkspaceStore.setState({ currentId: id }));
const shown = (text: string) => screen.queryAllByText(text, { exact: false }).length > 0;

/**
 * The main-workspace record "主" shows and the "工作" one does not under "all"; after switching to
 * w1 it is the other way round.
 */
async function expectSwitching() {
  await settle();
  expect([shown('主记录'), shown('工作记录')]).toEqual([true, false]);
  await choose('w1');
  await settle();
  expect([shown('主记录'), shown('工作记录')]).toEqual([false, true]);
}

/** Lists of every workspace: both records whichever workspace is current. */
async function expectBothAlways() {
  await settle();
  expect([shown('主记录'), shown('工作记录')]).toEqual([true, true]);
  await choose('w1');
  await settle();
  expect([shown('主记录'), shown('工作记录')]).toEqual([true, true]);
}

describe('views follow the current workspace', { timeout: 20_000 }, () => {
  it('tasks: month grid, week view and the day task dialog', async () => {
    const db = openTestTaskDatabase();
    try {
      useTaskStore
        .getState()
        .hydrate([
          taskRecord('a', { date: DAY, content: '主记录' }),
          taskRecord('b', { date: DAY, content: '工作记录', sub_account_id: 'w1' }),
        ]);
      const grid = render(
        <MonthGrid
          anchor={DAY}
          today={DAY}
          settings={DEFAULT_DISPLAY_SETTINGS}
          compact={false}
          lunar={false}
          dragging={false}
          onOpenDay={() => undefined}
          onDropTask={() => undefined}
        />,
      );
      await expectSwitching();
      grid.unmount();

      await choose('all');
      const week = render(
        <WeekView start={DAY} today={DAY} showHolidays={false} onOpenDay={() => undefined} />,
      );
      await expectSwitching();
      week.unmount();

      await choose('all');
      render(<DayTaskDialog date={DAY} onClose={() => undefined} today={() => DAY} />);
      await expectSwitching();
    } finally {
      db.close();
    }
  });

  it('countdown days: the list dialog and the calendar marks', async () => {
    const db = openTestAnniversaryDatabase();
    try {
      useAnniversaryStore
        .getState()
        .hydrate([
          anniversaryRecord({ id: 'a', title: '主记录', target_date: DAY }),
          anniversaryRecord({ id: 'b', title: '工作记录', target_date: DAY, sub_account_id: 'w1' }),
        ]);
      const dialog = render(<AnniversaryListDialog onClose={() => undefined} now={() => NOW} />);
      await expectSwitching();
      dialog.unmount();

      await choose('all');
      const days = [DAY];
      function Marks() {
        const draw = useCountdownMarks(days);
        return <div>{draw?.(DAY, { view: 'week', compact: false, cellFontSize: 12 })}</div>;
      }
      render(<Marks />);
      await expectSwitching();
    } finally {
      db.close();
    }
  });

  it('reminders: the panel lists every workspace’s', async () => {
    const db = openTestReminderDatabase(NOW);
    try {
      useReminderStore.getState().hydrate([
        reminderRecord({ id: 'a', content: '主记录', trigger_at: NOW + 60_000 }),
        reminderRecord({
          id: 'b',
          content: '工作记录',
          trigger_at: NOW + 60_000,
          sub_account_id: 'w1',
        }),
      ]);
      render(<ReminderPanel onClose={() => undefined} now={() => NOW} />);
      await expectBothAlways();
    } finally {
      db.close();
    }
  });

  it('notes: the page lists every workspace’s', async () => {
    const db = openTestNoteDatabase();
    try {
      useNoteStore
        .getState()
        .hydrate([
          noteRecord({ id: 'a', title: '主记录' }),
          noteRecord({ id: 'b', title: '工作记录', sub_account_id: 'w1' }),
        ]);
      render(
        <MemoryRouter>
          <NotesPage />
        </MemoryRouter>,
      );
      await settle();
      const list = () => screen.getByRole('list', { name: '笔记列表' }).textContent;
      expect(list()).toContain('主记录');
      expect(list()).toContain('工作记录');
      await choose('w1');
      expect(list()).toContain('工作记录');
      expect(list()).toContain('主记录');
    } finally {
      db.close();
    }
  });

  it('courses: the timetable page', async () => {
    const db = openTestTimetable();
    try {
      useClassStore
        .getState()
        .hydrate([
          courseRecord({ id: 'a', name: '主记录', weekday: 1, period: 1 }),
          courseRecord({ id: 'b', name: '工作记录', weekday: 2, period: 1, sub_account_id: 'w1' }),
        ]);
      render(
        <MemoryRouter>
          <SchedulePage today={() => DAY} />
        </MemoryRouter>,
      );
      await expectSwitching();
    } finally {
      db.close();
    }
  });

  it('habits: the panel lists every workspace’s, the calendar counts the current one’s', async () => {
    const db = openTestHabitDatabase();
    try {
      useHabitStore
        .getState()
        .hydrate([
          habitRecord({ id: 'a', name: '主记录' }),
          habitRecord({ id: 'b', name: '工作记录', sub_account_id: 'w1', records: { [DAY]: 1 } }),
        ]);
      const panel = render(<HabitPanel onClose={() => undefined} today={DAY} />);
      await expectBothAlways();
      panel.unmount();

      await choose('all');
      const days = [DAY];
      function Counts() {
        const count = useHabitCountsByDate(days, true)?.get(DAY);
        return <p>{count ? `${count.done}/${count.total}` : '无'}</p>;
      }
      render(<Counts />);
      await settle();
      expect(screen.getByText('0/1')).toBeTruthy();
      await choose('w1');
      expect(screen.getByText('1/1')).toBeTruthy();
    } finally {
      db.close();
    }
  });
});
