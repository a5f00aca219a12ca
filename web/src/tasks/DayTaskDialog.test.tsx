// @vitest-environment jsdom
// The day dialog over the real task store and a fake-indexeddb database.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DISPLAY_SETTINGS_KEY,
  memorySettingsStorage,
  resetDisplaySettingsForTests,
} from '../shell/settings';
import type { Task } from '../store';
import { useUiPanels } from '../shell/uiPanels';
import { DayTaskDialog, ruleBadge, UNDO_NOTICE_MS, type CreateReminder } from './DayTaskDialog';
import { useTaskStore } from './taskStore';
import { dialogTestEnvironment, type TestTaskDatabase } from './testDatabase';
import { taskRecord } from './testTasks';

const DAY = '2025-03-13'; // a Thursday
const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
beforeEach(() => {
  db = testDb();
  resetDisplaySettingsForTests(memorySettingsStorage({}));
});

const store = () => useTaskStore.getState();
const dayTasks = (date = DAY) => store().tasksByDate[date] ?? [];

/** Without `createReminder` the dialog offers no reminder (null switches off the store's). */
function open(props: { createReminder?: CreateReminder; smart?: boolean } = {}) {
  resetDisplaySettingsForTests(
    memorySettingsStorage({
      [DISPLAY_SETTINGS_KEY]: JSON.stringify({ smartParse: !!props.smart }),
    }),
  );
  const onClose = vi.fn();
  render(
    <DayTaskDialog
      date={DAY}
      onClose={onClose}
      createReminder={props.createReminder ?? null}
      today={() => DAY}
    />,
  );
  const input = screen.getByPlaceholderText('输入任务，回车添加') as HTMLInputElement;
  return { onClose, input };
}

async function addTask(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: 'Enter' });
  await waitFor(() => expect(input.value).toBe(''));
}

/** Puts tasks in the store and the database, as a hydrate would. */
async function seed(tasks: Task[]) {
  for (const t of tasks) await db.repo.putTask(t);
  act(() => store().hydrate(tasks));
}

const row = (content: string) =>
  screen.getByText(content, { selector: '.task-row__content' }).closest('li')!;

describe('adding', () => {
  it('keeps rule, count, priority, time and tags for the next task, and focuses the input', async () => {
    const { input } = open();
    expect(screen.getByRole('dialog', { name: `${DAY} 的任务` })).toBeTruthy();
    expect(screen.getByText('还没有任务，在下面添加一条吧')).toBeTruthy();
    fireEvent.click(screen.getByRole('option', { name: '每周' }));
    fireEvent.change(screen.getByLabelText('重复次数'), { target: { value: '3' } });
    fireEvent.click(within(screen.getByRole('radiogroup', { name: '优先级' })).getByText('高'));
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '09:30' } });
    const tagInput = screen.getByLabelText('添加标签（回车确认）');
    fireEvent.change(tagInput, { target: { value: '#工作' } });
    fireEvent.keyDown(tagInput, { key: 'Enter' });

    await addTask(input, '  写周报 ');
    await addTask(input, '开周会');
    expect(document.activeElement).toBe(input);
    const saved = await db.repo.tasksByDateRange(DAY, DAY);
    expect(
      saved.map((t) => [t.content, t.recurrence, t.count, t.priority, t.time, t.tags]),
    ).toEqual([
      ['写周报', 'weekly', 3, 'high', '09:30', ['工作']],
      ['开周会', 'weekly', 3, 'high', '09:30', ['工作']],
    ]);
    // Choosing "不重复" empties the count as well.
    fireEvent.click(screen.getByRole('option', { name: '不重复' }));
    expect(screen.queryByLabelText('重复次数')).toBeNull();
    await addTask(input, '单次');
    expect(dayTasks().find((t) => t.content === '单次')).toMatchObject({
      recurrence: '',
      count: null,
    });
  });

  it('ignores blank input and shows a failed write on the error line, keeping the input', async () => {
    const { input } = open();
    fireEvent.change(input, { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: '添加' })).toHaveProperty('disabled', true);
    vi.spyOn(db.repo, 'putAndQueue').mockRejectedValueOnce(new Error('disk full'));
    fireEvent.change(input, { target: { value: '买菜' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '请求失败，请重试');
    expect(input.value).toBe('买菜');
  });

  it('offers the reminder only with a time, and a failed reminder keeps the task and offers a retry', async () => {
    const createReminder = vi
      .fn<CreateReminder>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue(undefined);
    const { input } = open({ createReminder });
    expect(screen.queryByLabelText('同时创建提醒')).toBeNull();
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '15:00' } });
    fireEvent.click(screen.getByLabelText('同时创建提醒'));
    await addTask(input, '开会');
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      '任务已添加，但提醒创建失败',
    );
    expect(dayTasks().map((t) => t.content)).toEqual(['开会']);
    expect(createReminder).toHaveBeenCalledWith('开会', new Date(2025, 2, 13, 15, 0, 0).getTime());
    fireEvent.click(screen.getByRole('button', { name: '补建提醒（开会）' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /补建提醒/ })).toBeNull());
    expect(createReminder).toHaveBeenCalledTimes(2);
    // Clearing the time clears the flag with it.
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '16:00' } });
    expect(screen.getByLabelText('同时创建提醒')).toHaveProperty('checked', false);
  });
});

describe('smart input', () => {
  it('recognises after the pause, adds to the recognised day, and never loses the typed text', async () => {
    const { input } = open({ smart: true });
    fireEvent.change(input, { target: { value: '明天下午3点 开会' } });
    expect(input.value).toBe('明天下午3点 开会');
    await waitFor(() => expect(input.value).toBe('开会'));
    expect(screen.getByText('2025-03-14 15:00')).toBeTruthy();
    expect(screen.getByLabelText('任务时间（空为全天）')).toHaveProperty('value', '15:00');

    fireEvent.click(screen.getByRole('button', { name: '撤销智能识别' }));
    expect(input.value).toBe('明天下午3点 开会');
    expect(screen.getByLabelText('任务时间（空为全天）')).toHaveProperty('value', '');
    expect(document.activeElement).toBe(input);

    // The undone text is recognised again after the next pause; adding uses the recognised day.
    fireEvent.change(input, { target: { value: '周三交报告' } });
    await waitFor(() => expect(input.value).toBe('交报告'));
    await addTask(input, '交报告');
    expect(dayTasks('2025-03-19').map((t) => t.content)).toEqual(['交报告']);
    expect(screen.queryByRole('button', { name: '撤销智能识别' })).toBeNull();
  });

  it('does nothing while switched off or when nothing is recognised', async () => {
    const { input } = open({ smart: false });
    fireEvent.change(input, { target: { value: '明天开会' } });
    await new Promise((r) => setTimeout(r, 500));
    expect(input.value).toBe('明天开会');
    cleanup();
    const again = open({ smart: true }).input;
    fireEvent.change(again, { target: { value: '买牛奶' } });
    await new Promise((r) => setTimeout(r, 500));
    expect(again.value).toBe('买牛奶');
    expect(screen.queryByRole('button', { name: '撤销智能识别' })).toBeNull();
  });
});

describe('smart input while typing on', () => {
  // Input methods commit a word at a time: type, pause, type on.
  const timeField = () => screen.getByLabelText('任务时间（空为全天）') as HTMLInputElement;
  const chip = () => document.querySelector('.task-recognition__chip')?.textContent ?? null;
  const pause = () => act(() => vi.advanceTimersByTime(400));

  it.each([
    {
      about: 'a time after a taken date',
      typed: ['明天', '下午3点开会'],
      lines: ['', '开会'],
      chips: ['2025-03-14', '2025-03-14 15:00'],
    },
    {
      about: 'a date after a taken time',
      typed: ['下午3点', '明天开会'],
      lines: ['', '开会'],
      chips: ['15:00', '2025-03-14 15:00'],
    },
    {
      about: 'plain words after a taken date, then a time',
      typed: ['明天', '开会', ' 晚上8点'],
      lines: ['', '开会', '开会'],
      chips: ['2025-03-14', '2025-03-14', '2025-03-14 20:00'],
    },
  ])('goes on after $about, and 撤销 gives back everything typed', ({ typed, lines, chips }) => {
    vi.useFakeTimers();
    try {
      const { input } = open({ smart: true });
      typed.forEach((word, i) => {
        fireEvent.change(input, { target: { value: input.value + word } });
        pause();
        expect([input.value, chip()]).toEqual([lines[i], chips[i]]);
      });
      expect(timeField().value).toBe(
        chips
          .at(-1)!
          .split(' ')
          .find((p) => p.includes(':')),
      );
      fireEvent.click(screen.getByRole('button', { name: '撤销智能识别' }));
      expect(input.value).toBe(typed.join(''));
      expect(timeField().value).toBe('');
      // The restored text is not taken again after the next pause.
      pause();
      pause();
      expect(input.value).toBe(typed.join(''));
      expect(chip()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('gives a recognised time to its own task only, keeping the time chosen by hand', async () => {
    const { input } = open({ smart: true });
    fireEvent.change(input, { target: { value: '下午3点 开会' } });
    await waitFor(() => expect(input.value).toBe('开会'));
    await addTask(input, '开会');
    await addTask(input, '买牛奶');
    expect(dayTasks().map((t) => [t.content, t.time])).toEqual([
      ['开会', '15:00'],
      ['买牛奶', ''],
    ]);

    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '09:30' } });
    fireEvent.change(input, { target: { value: '晚上8点 跑步' } });
    await waitFor(() => expect(input.value).toBe('跑步'));
    await addTask(input, '跑步');
    expect(screen.getByLabelText('任务时间（空为全天）')).toHaveProperty('value', '09:30');
    // A recognised time the user then changed by hand is the user's choice and stays.
    fireEvent.change(input, { target: { value: '晚上9点 读书' } });
    await waitFor(() => expect(input.value).toBe('读书'));
    fireEvent.change(screen.getByLabelText('任务时间（空为全天）'), { target: { value: '21:15' } });
    await addTask(input, '读书');
    expect(screen.getByLabelText('任务时间（空为全天）')).toHaveProperty('value', '21:15');
    expect(dayTasks().map((t) => [t.content, t.time])).toEqual([
      ['开会', '15:00'],
      ['买牛奶', ''],
      ['跑步', '20:00'],
      ['读书', '21:15'],
    ]);
  });

  it('sets the repeat from 每周一 for that task, then gives the picker back', async () => {
    const { input } = open({ smart: true });
    fireEvent.change(input, { target: { value: '每周一开例会' } });
    await waitFor(() => expect(input.value).toBe('开例会'));
    expect(screen.getByRole('option', { name: '每周' }).getAttribute('aria-selected')).toBe('true');
    await addTask(input, '开例会');
    expect(dayTasks('2025-03-17').map((t) => [t.content, t.recurrence])).toEqual([
      ['开例会', 'weekly'],
    ]);
    expect(screen.getByRole('option', { name: '不重复' }).getAttribute('aria-selected')).toBe(
      'true',
    );
  });

  it('says where a task typed for another day went, and opens that day', async () => {
    const { input } = open({ smart: true });
    fireEvent.change(input, { target: { value: '后天交报告' } });
    await waitFor(() => expect(input.value).toBe('交报告'));
    await addTask(input, '交报告');
    const notice = screen.getByRole('status');
    expect(notice.textContent).toContain('已添加到 3月15日');
    expect(screen.getByText('还没有任务，在下面添加一条吧')).toBeTruthy();
    fireEvent.click(within(notice).getByRole('button', { name: '查看' }));
    expect(useUiPanels.getState().cmdTaskDate).toBe('2025-03-15');
    act(() => useUiPanels.getState().setCmdTaskDate(null));
    // A task for the dialog's own day needs no word.
    await addTask(input, '买菜');
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('tags typed in the line', () => {
  it.each([
    { line: '写周报 #工作', chosen: [], content: '写周报', tags: ['工作'] },
    { line: '写周报#工作 #紧急', chosen: ['工作'], content: '写周报', tags: ['工作', '紧急'] },
    { line: '学 C# 入门', chosen: [], content: '学 C# 入门', tags: [] },
    { line: '#工作', chosen: [], content: '#工作', tags: [] },
    {
      line: '整理 #甲 #乙',
      chosen: ['a', 'b', 'c', 'd'],
      content: '整理 #乙',
      tags: ['a', 'b', 'c', 'd', '甲'],
    },
  ])('"$line" with $chosen chosen', async ({ line, chosen, content, tags }) => {
    const { input } = open();
    const tagInput = screen.getByLabelText('添加标签（回车确认）');
    for (const tag of chosen) {
      fireEvent.change(tagInput, { target: { value: tag } });
      fireEvent.keyDown(tagInput, { key: 'Enter' });
    }
    await addTask(input, line);
    expect(dayTasks().map((t) => [t.content, t.tags])).toEqual([[content, tags]]);
    // Tags taken from one line are not kept for the next task.
    await addTask(input, '下一条');
    expect(dayTasks().find((t) => t.content === '下一条')!.tags).toEqual(chosen);
  });
});

describe('list, editing and batch actions', () => {
  const seeded = () => [
    taskRecord('a', { date: DAY, content: '早会', time: '09:00', priority: 'high' }),
    taskRecord('b', {
      date: DAY,
      content: '健身',
      recurrence: 'daily',
      count: 4,
      tags: ['运动', '健康', '习惯'],
      subtasks: [
        { text: '跑步', done: true },
        { text: '拉伸', done: false },
      ],
    }),
    taskRecord('c', { date: DAY, content: '读书', completed: true }),
  ];

  it('shows badges and edits a task in place, writing only what changed', async () => {
    await seed(seeded());
    open();
    const gym = row('健身');
    expect(within(gym).getByText('每天 · 剩 4 次')).toBeTruthy();
    expect(within(gym).getByTitle('子任务 1/2').textContent).toBe('✓1/2');
    expect(within(gym).getByText('+1')).toBeTruthy();
    expect(within(row('读书')).getByText('已完成')).toBeTruthy();

    fireEvent.click(within(row('早会')).getByRole('button', { name: '修改任务' }));
    const put = vi.spyOn(db.repo, 'putAndQueue');
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(screen.queryByLabelText('修改任务内容')).toBeNull());
    expect(put).not.toHaveBeenCalled();

    fireEvent.click(within(row('健身')).getByRole('button', { name: '修改任务' }));
    fireEvent.change(screen.getByLabelText('修改任务内容'), { target: { value: ' 健身房 ' } });
    fireEvent.click(screen.getByLabelText('完成子任务：拉伸'));
    fireEvent.click(screen.getByLabelText('删除子任务：跑步'));
    const sub = screen.getByLabelText('添加子任务');
    fireEvent.change(sub, { target: { value: '  深蹲 ' } });
    fireEvent.keyDown(sub, { key: 'Enter' });
    fireEvent.keyDown(screen.getByLabelText('修改任务内容'), { key: 'Enter' });
    await waitFor(() => expect(screen.queryByLabelText('修改任务内容')).toBeNull());
    const saved = (await db.repo.tasksByDateRange(DAY, DAY)).find((t) => t.id === 'b')!;
    expect(saved.content).toBe('健身房');
    expect(saved.subtasks).toEqual([
      { text: '拉伸', done: true },
      { text: '深蹲', done: false },
    ]);
    expect(saved.tags).toEqual(['运动', '健康', '习惯']);
  });

  it('completes, un-completes and deletes the selection', async () => {
    await seed(seeded());
    open();
    fireEvent.click(screen.getByRole('button', { name: '全选' }));
    expect(screen.getByText('已选 3 项')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '取消全选' }));
    fireEvent.click(row('早会'));
    fireEvent.click(row('健身'));
    fireEvent.click(screen.getByRole('button', { name: '完成（2）' }));
    await waitFor(() => expect(screen.queryByText(/已选/)).toBeNull());
    expect(dayTasks().every((t) => t.completed)).toBe(true);
    expect(
      dayTasks()
        .find((t) => t.id === 'b')!
        .subtasks.every((s) => s.done),
    ).toBe(true);

    fireEvent.click(row('早会'));
    fireEvent.click(screen.getByRole('button', { name: '未完成（1）' }));
    await waitFor(() => expect(screen.queryByText(/已选/)).toBeNull());
    expect(dayTasks().find((t) => t.id === 'a')!.completed).toBe(false);

    fireEvent.click(row('读书'));
    fireEvent.click(screen.getByRole('button', { name: '删除（1）' }));
    await waitFor(() =>
      expect(
        dayTasks()
          .map((t) => t.id)
          .sort(),
      ).toEqual(['a', 'b']),
    );
    const all = await db.repo.allTasks();
    expect(all.find((t) => t.id === 'c')).toBeUndefined();
  });

  it('brings deleted tasks back from the notice, and lets the notice go after a while', async () => {
    await seed(seeded());
    open();
    fireEvent.click(row('早会'));
    fireEvent.click(row('读书'));
    fireEvent.click(screen.getByRole('button', { name: '删除（2）' }));
    const notice = await screen.findByRole('status');
    expect(notice.textContent).toContain('已删除 2 项');
    expect(dayTasks().map((t) => t.id)).toEqual(['b']);
    fireEvent.click(within(notice).getByRole('button', { name: '撤销删除' }));
    await waitFor(() =>
      expect(
        dayTasks()
          .map((t) => t.id)
          .sort(),
      ).toEqual(['a', 'b', 'c']),
    );
    expect(screen.queryByRole('status')).toBeNull();
    await waitFor(async () => {
      const stored = await db.repo.allTasks();
      expect(
        stored
          .filter((t) => t.deleted_at === null)
          .map((t) => t.id)
          .sort(),
      ).toEqual(['a', 'b', 'c']);
    });
    expect(dayTasks().find((t) => t.id === 'c')!.completed).toBe(true);

    vi.useFakeTimers();
    try {
      fireEvent.click(row('早会'));
      fireEvent.click(screen.getByRole('button', { name: '删除（1）' }));
      // The database works on timers too: step a millisecond at a time until the delete is done.
      for (let i = 0; i < 200 && !screen.queryByRole('status'); i++) {
        await act(() => vi.advanceTimersByTimeAsync(1));
      }
      expect(screen.getByRole('status').textContent).toContain('已删除 1 项');
      await act(() => vi.advanceTimersByTimeAsync(UNDO_NOTICE_MS - 500));
      expect(screen.getByRole('status')).toBeTruthy();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(UNDO_NOTICE_MS);
      });
      expect(screen.queryByRole('status')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('drops from the selection a task that leaves the day', async () => {
    await seed(seeded());
    open();
    fireEvent.click(row('早会'));
    fireEvent.click(row('读书'));
    await act(() =>
      store().moveTask(
        dayTasks().find((t) => t.id === 'c')!,
        '2025-03-20',
      ),
    );
    expect(screen.getByText('已选 1 项')).toBeTruthy();
  });
});

describe('tag editor', () => {
  it('cleans, cuts and limits tags, and suggests tags used elsewhere', async () => {
    await seed([taskRecord('x', { date: '2025-03-01', tags: ['学习', '学校'] })]);
    open();
    const tagInput = screen.getByLabelText('添加标签（回车确认）');
    fireEvent.focus(tagInput);
    fireEvent.change(tagInput, { target: { value: '#学' } });
    const list = screen.getByRole('listbox', { name: '标签建议' });
    expect(
      within(list)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['#学习', '#学校']);
    fireEvent.click(within(list).getByText('#学校'));
    const typed = (text: string) => {
      fireEvent.change(tagInput, { target: { value: text } });
      fireEvent.keyDown(tagInput, { key: 'Enter' });
    };
    typed('  ');
    typed('学校');
    typed('abcdefghijklm');
    typed('c');
    typed('d');
    typed('e');
    expect(
      screen
        .getAllByRole('button', { name: /^移除标签：/ })
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual([
      '移除标签：学校',
      '移除标签：abcdefghij',
      '移除标签：c',
      '移除标签：d',
      '移除标签：e',
    ]);
    // Cut to ten characters it is a tag the task has: nothing to add, so no limit to report.
    typed('#abcdefghijXYZ');
    expect(screen.queryByText('每条任务最多 5 个标签')).toBeNull();
    expect((tagInput as HTMLInputElement).value).toBe('');
    typed('f');
    expect(screen.getByText('每条任务最多 5 个标签')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '移除标签：f' })).toBeNull();
  });
});

describe('ruleBadge', () => {
  it.each([
    [{ recurrence: 'daily', count: null, finished: false }, '每天 · 无限'],
    [{ recurrence: 'weekly', count: 2, finished: false }, '每周 · 剩 2 次'],
    [{ recurrence: 'weekly', count: -1, finished: false }, '每周 · 剩 0 次'],
    [{ recurrence: 'daily', count: 0, finished: true }, '每天 · 已结束'],
    [{ recurrence: 'sometimes', count: null, finished: false }, '重复 · 无限'],
  ])('%j reads %s', (task, text) => {
    expect(ruleBadge(task)).toBe(text);
  });
});
