// @vitest-environment jsdom
// The workspace choice "归属工作空间" in every editor that offers it, over the real stores and
// fresh databases: it shows only while the account has workspaces, starts at the record's own
// workspace or else the current one, and the choice reaches the record.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { AnniversaryEditor } from '../countdowns/AnniversaryEditor';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { anniversaryRecord, openTestAnniversaryDatabase } from '../countdowns/testAnniversaries';
import { HabitPanel } from '../modules/habits/HabitPanel';
import { useHabitStore } from '../modules/habits/habitStore';
import { openTestHabitDatabase } from '../modules/habits/testHabits';
import { NotesPage } from '../modules/notes/NotesPage';
import { useNoteStore } from '../modules/notes/noteStore';
import { noteRecord, openTestNoteDatabase } from '../modules/notes/testNotes';
import { ReminderPanel } from '../modules/reminders/ReminderPanel';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { openTestReminderDatabase } from '../modules/reminders/testReminders';
import { CourseEditor } from '../modules/timetable/CourseEditor';
import { useClassStore } from '../modules/timetable/classStore';
import { courseRecord, openTestTimetable } from '../modules/timetable/testTimetable';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { workspace } from './testWorkspaces';
import { useWorkspaceStore } from './workspaceStore';

const NOW = localDate(2025, 3, 10, 10, 0, 30).getTime();

let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  media = fakeWindowWidth(1280);
  useWorkspaceStore.getState().reset();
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

const selector = () => screen.queryByLabelText<HTMLSelectElement>('归属工作空间');

function withWorkspaces(currentId: string) {
  useWorkspaceStore.setState({
    list: [workspace('w1', { name: '工作' }), workspace('w2', { name: '家庭' })],
    loaded: true,
    currentId,
  });
}

/** One editor: how to open it, save what it holds, and read the record's workspace. */
interface EditorCase {
  /** Opens the editor; returns the function that closes its database. */
  open: () => () => void;
  save: () => void;
  saved: () => string | null | undefined;
}

const EDITORS: Record<string, EditorCase> = {
  'the countdown-day editor (a record of its own)': {
    open() {
      const db = openTestAnniversaryDatabase();
      const day = anniversaryRecord({ id: 'd1', sub_account_id: 'w2' });
      useAnniversaryStore.getState().hydrate([day]);
      render(<AnniversaryEditor anniversary={day} onClose={() => undefined} />);
      return () => db.close();
    },
    save: () => fireEvent.click(screen.getByText('保存')),
    saved: () => useAnniversaryStore.getState().anniversaries[0]?.sub_account_id,
  },
  'the reminder form': {
    open() {
      const db = openTestReminderDatabase(NOW);
      render(<ReminderPanel onClose={() => undefined} now={() => NOW} />);
      fireEvent.change(screen.getByPlaceholderText(/到了时间要提醒你什么/), {
        target: { value: '交报告' },
      });
      return () => db.close();
    },
    save: () => fireEvent.click(screen.getByText('添加提醒')),
    saved: () => useReminderStore.getState().reminders[0]?.sub_account_id,
  },
  'the habit creation box': {
    open() {
      const db = openTestHabitDatabase();
      render(<HabitPanel onClose={() => undefined} today="2025-03-10" />);
      fireEvent.change(screen.getByPlaceholderText('新习惯名称，如：每天读书'), {
        target: { value: '读书' },
      });
      return () => db.close();
    },
    save: () => fireEvent.click(screen.getByText('创建')),
    saved: () => useHabitStore.getState().habits[0]?.sub_account_id,
  },
  'the course editor': {
    open() {
      const db = openTestTimetable();
      render(<CourseEditor course={null} rows={[]} onClose={() => undefined} />);
      fireEvent.change(screen.getByLabelText('课程名称'), { target: { value: '高数' } });
      return () => db.close();
    },
    save: () => fireEvent.click(screen.getByText('保存')),
    saved: () => useClassStore.getState().classes[0]?.sub_account_id,
  },
};

describe.each(Object.entries(EDITORS))('%s', { timeout: 20_000 }, (_, editor) => {
  it('offers no choice without workspaces', async () => {
    const close = editor.open();
    try {
      await settle();
      expect(selector()).toBeNull();
    } finally {
      close();
    }
  });

  it('lists the main workspace and every workspace, and saves the one chosen', async () => {
    withWorkspaces('w1');
    const close = editor.open();
    try {
      await settle();
      const select = selector()!;
      expect([...select.options].map((o) => o.text)).toEqual(['主工作空间', '工作', '家庭']);
      fireEvent.change(select, { target: { value: '' } });
      editor.save();
      await settle();
      expect(editor.saved()).toBeNull();
    } finally {
      close();
    }
  });
});

describe('presets', { timeout: 20_000 }, () => {
  it.each([
    ['a workspace current', 'w1', 'w1'],
    ['"all" current', 'all', ''],
  ])('a new record starts at the current workspace: %s', async (_, current, shown) => {
    withWorkspaces(current);
    const close = EDITORS['the reminder form']!.open();
    try {
      await settle();
      expect(selector()!.value).toBe(shown);
      EDITORS['the reminder form']!.save();
      await settle();
      expect(useReminderStore.getState().reminders[0]?.sub_account_id).toBe(shown || null);
    } finally {
      close();
    }
  });

  it('an existing record starts at its own workspace', async () => {
    withWorkspaces('w1');
    const close = EDITORS['the countdown-day editor (a record of its own)']!.open();
    try {
      expect(selector()!.value).toBe('w2');
    } finally {
      close();
    }
  });

  it('a new course without a choice belongs to no workspace', async () => {
    useWorkspaceStore.setState({ currentId: 'w1' });
    const db = openTestTimetable();
    try {
      render(<CourseEditor course={null} rows={[]} onClose={() => undefined} />);
      fireEvent.change(screen.getByLabelText('课程名称'), { target: { value: '高数' } });
      fireEvent.click(screen.getByText('保存'));
      await settle();
      expect(useClassStore.getState().classes[0]?.sub_account_id).toBeNull();
      cleanup();
      const kept = courseRecord({ id: 'c9', name: '线代', sub_account_id: 'w2', weekday: 3 });
      useClassStore.getState().hydrate([kept]);
      render(<CourseEditor course={kept} rows={[]} onClose={() => undefined} />);
      fireEvent.click(screen.getByText('保存'));
      await settle();
      expect(useClassStore.getState().classes.find((c) => c.id === 'c9')?.sub_account_id).toBe(
        'w2',
      );
    } finally {
      db.close();
    }
  });
});

describe('the note editor', { timeout: 20_000 }, () => {
  it('moves the open note to the workspace chosen, with the text typed so far', async () => {
    withWorkspaces('all');
    const db = openTestNoteDatabase();
    try {
      useNoteStore.getState().hydrate([noteRecord({ id: 'n1', title: '旧标题' })]);
      render(
        <MemoryRouter>
          <NotesPage />
        </MemoryRouter>,
      );
      await settle();
      expect(selector()!.value).toBe('');
      fireEvent.change(screen.getByLabelText('笔记标题'), { target: { value: '新标题' } });
      fireEvent.change(selector()!, { target: { value: 'w2' } });
      await settle();
      expect(useNoteStore.getState().notes[0]).toMatchObject({
        id: 'n1',
        title: '新标题',
        sub_account_id: 'w2',
      });
    } finally {
      db.close();
    }
  });
});
