// @vitest-environment jsdom
// The quadrant view over a real (in-memory) local database: where tasks stand, their order, the
// rows, what is left out, that it reads once, and that a row opens its day's dialog on the page.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addDays, toDateKey } from '../core';
import { CalendarPage } from '../calendar/CalendarPage';
import { memorySettingsStorage, resetDisplaySettingsForTests } from '../shell/settings';
import { useUiPanels } from '../shell/uiPanels';
import type { Task } from '../store';
import { useSyncStore } from '../sync/syncEngine';
import { dialogTestEnvironment, type TestTaskDatabase } from '../tasks/testDatabase';
import { taskRecord } from '../tasks/testTasks';
import { workspace } from '../workspaces/testWorkspaces';
import { useWorkspaceStore } from '../workspaces/workspaceStore';
import { QuadrantView } from './QuadrantView';

const TODAY = '2026-03-10';
const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
beforeEach(() => {
  db = testDb();
  resetDisplaySettingsForTests(memorySettingsStorage());
});
afterEach(() => {
  cleanup();
  useWorkspaceStore.getState().reset();
});

async function seed(tasks: Task[]) {
  for (const t of tasks) await db.repo.putTask(t);
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

async function open(today = TODAY) {
  const onOpenDay = vi.fn();
  const view = render(<QuadrantView today={today} onOpenDay={onOpenDay} />);
  await settle();
  return { onOpenDay, view };
}

const quadrant = (title: string) => screen.getByRole('region', { name: title });
const contents = (title: string) =>
  [...quadrant(title).querySelectorAll('.tf-row__content')].map((c) => c.textContent);
const row = (content: string) =>
  screen.getByText(content, { selector: '.tf-row__content' }).closest('button')!;

describe('QuadrantView', () => {
  it('puts each open task in its quadrant; completed and finished tasks stand nowhere', async () => {
    await seed([
      taskRecord('a', { date: '2026-03-09', priority: 'high', content: '高·昨天' }),
      taskRecord('b', { date: '2026-03-11', priority: 'medium', content: '中·明天' }),
      taskRecord('c', { date: '2026-03-20', priority: 'high', content: '高·下周' }),
      taskRecord('d', { date: TODAY, priority: 'low', content: '低·今天' }),
      taskRecord('e', { date: '2026-03-01', priority: 'high', completed: true, content: '已完成' }),
      taskRecord('f', {
        date: '2026-03-01',
        recurrence: 'daily',
        finished: true,
        content: '已结束',
      }),
    ]);
    await open();
    expect(contents('重要且紧急')).toEqual(['高·昨天']);
    expect(contents('重要不紧急')).toEqual(['高·下周']);
    expect(contents('紧急不重要')).toEqual(['低·今天']);
    expect(contents('不重要不紧急')).toEqual(['中·明天']);
    expect(screen.queryByText('已完成')).toBeNull();
    expect(screen.queryByText('已结束')).toBeNull();
  });

  it('heads each quadrant with its title, count and hint; an empty one says "— 空 —"', async () => {
    await seed([
      taskRecord('a', { date: '2026-03-09', priority: 'high' }),
      taskRecord('b', { date: '2026-03-08', priority: 'high' }),
    ]);
    await open();
    const heads = ['重要且紧急', '重要不紧急', '紧急不重要', '不重要不紧急'].map((t) => {
      const head = quadrant(t).querySelector('.tf-quadrant__head')!;
      return [
        head.querySelector('h3')!.textContent,
        head.querySelector('.tf-quadrant__count')!.textContent,
        head.querySelector('.tf-quadrant__hint')!.textContent,
      ];
    });
    expect(heads).toEqual([
      ['重要且紧急', '2', '今天就做'],
      ['重要不紧急', '0', '安排时间做'],
      ['紧急不重要', '0', '尽快处理或委托'],
      ['不重要不紧急', '0', '碎片时间或放弃'],
    ]);
    expect(within(quadrant('重要不紧急')).getByText('— 空 —')).toBeTruthy();
    expect(within(quadrant('重要且紧急')).queryByText('— 空 —')).toBeNull();
    // The places on the grid: red top left … grey bottom right.
    expect(
      [...document.querySelectorAll('.tf-quadrant')].map((s) => s.getAttribute('aria-label')),
    ).toEqual(['重要且紧急', '重要不紧急', '紧急不重要', '不重要不紧急']);
  });

  it('orders a quadrant by date, then high, medium, low, none within a day', async () => {
    await seed([
      taskRecord('n', { date: '2026-03-05', priority: '', content: '无' }),
      taskRecord('l', { date: '2026-03-05', priority: 'low', content: '低' }),
      taskRecord('x', { date: '2026-03-04', priority: '', content: '前一天' }),
      taskRecord('m', { date: '2026-03-05', priority: 'medium', content: '中' }),
    ]);
    await open();
    expect(contents('紧急不重要')).toEqual(['前一天', '中', '低', '无']);
  });

  it('a row: dot, MM-DD red before today, time, content, and the tooltip', async () => {
    await seed([
      taskRecord('a', { date: '2026-03-09', priority: 'high', time: '08:30', content: '交报告' }),
      taskRecord('b', { date: TODAY, priority: '', content: '买菜' }),
    ]);
    await open();
    const late = row('交报告');
    expect(late.textContent).toBe('03-0908:30交报告');
    expect(late.title).toBe('2026-03-09 08:30 交报告');
    expect(late.querySelector('.tf-dot--high')).not.toBeNull();
    expect(late.querySelector('.tf-row__date')!.classList).toContain('tf-row__date--overdue');
    const due = row('买菜');
    expect(due.title).toBe('2026-03-10 买菜');
    expect(due.querySelector('.tf-row__time')).toBeNull();
    expect(due.querySelector('.tf-row__date')!.classList).not.toContain('tf-row__date--overdue');
  });

  it('pressing a row opens its day', async () => {
    await seed([taskRecord('a', { date: '2026-03-09', content: '回电话' })]);
    const { onOpenDay } = await open();
    fireEvent.click(row('回电话'));
    expect(onOpenDay).toHaveBeenCalledWith('2026-03-09');
  });

  it('keeps the tasks of the current workspace only', async () => {
    useWorkspaceStore.setState({ list: [workspace('w1')], loaded: true, currentId: 'all' });
    await seed([
      taskRecord('a', { date: TODAY, content: '主' }),
      taskRecord('b', { date: TODAY, content: '工作', sub_account_id: 'w1' }),
    ]);
    await open();
    expect(contents('紧急不重要')).toEqual(['主']);
    act(() => useWorkspaceStore.setState({ currentId: 'w1' }));
    expect(contents('紧急不重要')).toEqual(['工作']);
  });

  it('reads the tasks once: a later change shows when the view opens again', async () => {
    await seed([taskRecord('a', { date: TODAY, content: '先有' })]);
    const { view } = await open();
    await seed([taskRecord('b', { date: TODAY, content: '后来' })]);
    await settle();
    expect(contents('紧急不重要')).toEqual(['先有']);
    view.unmount();
    await open();
    expect(contents('紧急不重要')).toEqual(['先有', '后来']);
  });
});

describe('the quadrant view on the calendar page', () => {
  beforeEach(() => {
    useUiPanels.setState({ calView: 'month', cmdTaskDate: null });
    useSyncStore.setState({ lastSyncAt: 1 });
  });

  it('is the fourth choice "象限", without stepping; a row opens the task dialog of its day', async () => {
    const today = toDateKey(new Date());
    const yesterday = addDays(today, -1)!;
    await seed([taskRecord('a', { date: yesterday, priority: 'high', content: '昨天的大事' })]);
    render(<CalendarPage pinned={false} />, { wrapper: MemoryRouter });
    const choices = within(screen.getByRole('group', { name: '视图' })).getAllByRole('button');
    expect(choices.map((c) => c.textContent)).toEqual(['月', '周', '年', '象限']);
    fireEvent.click(choices[3]!);
    expect(useUiPanels.getState().calView).toBe('quadrant');
    await settle();
    expect(screen.queryByRole('button', { name: '上月' })).toBeNull();
    expect(screen.queryByRole('button', { name: '下月' })).toBeNull();
    const late = row('昨天的大事');
    expect(late.querySelector('.tf-row__date')!.classList).toContain('tf-row__date--overdue');
    fireEvent.click(late);
    expect(await screen.findByRole('dialog', { name: `${yesterday} 的任务` })).toBeTruthy();
  });
});
