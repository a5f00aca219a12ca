// @vitest-environment jsdom
// The statistics page opened at 10:00 on Wednesday 2025-03-12 over records handed to the task and
// focus contexts' repositories: placeholders until the tasks are read and a sync has completed,
// the sections' texts, the milestones following the countdown days, and tooltips by keyboard.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { localDate } from '../core';
import { initCoreForTests } from '../core/testCases';
import { anniversaryRecord } from '../countdowns/testAnniversaries';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { focusContext } from '../focus/focusStore';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import type { Anniversary, FocusDay, LocalRepository, Task } from '../store';
import { useSyncStore } from '../sync/syncEngine';
import { taskContext } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { StatsPage } from './StatsPage';

const NOW = localDate(2025, 3, 12, 10).getTime();

const saved = { tasks: taskContext.repository, focus: focusContext.repository };
let media: FakeWindowWidth;
/** Resolves the pending task read; the focus read answers at once. */
let releaseTasks: () => void;

function serve(tasks: Task[] | Error, focusDays: FocusDay[] = []) {
  const gate = new Promise<void>((resolve) => {
    releaseTasks = resolve;
  });
  taskContext.repository = () =>
    ({
      allTasks: () => gate.then(() => (tasks instanceof Error ? Promise.reject(tasks) : tasks)),
    }) as unknown as LocalRepository;
  focusContext.repository = () =>
    ({ allRecords: () => Promise.resolve(focusDays) }) as unknown as LocalRepository;
}

function focusDay(date: string, minutes: number[]): FocusDay {
  return {
    id: `f-${date}-${minutes.join('-')}`,
    user_id: 'u1',
    date,
    sessions: minutes.map((m, i) => ({ s: i, m, t: null })),
    sub_account_id: null,
    created_at: 1,
    updated_at: 1,
    deleted_at: null,
  };
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

async function open(anniversaries: Anniversary[] = [], width = 1280) {
  media.resize(width);
  useAnniversaryStore.getState().hydrate(anniversaries);
  render(
    <MemoryRouter>
      <StatsPage now={() => NOW} />
    </MemoryRouter>,
  );
  await settle();
}

// Role queries over a page of 600 squares take seconds in jsdom; sections are found by their
// headings and squares and bars by their names instead.
const section = (title: string): HTMLElement =>
  screen.getByText(title, { selector: 'h2' }).closest('section')!;
const named = (root: HTMLElement, name: string): HTMLElement => {
  const found = root.querySelector<HTMLElement>(`[aria-label="${name}"]`);
  if (!found) throw new Error(`nothing named ${name}`);
  return found;
};
const tooltip = (root: HTMLElement) => root.querySelector('[role="tooltip"]');

beforeAll(initCoreForTests);
beforeEach(() => {
  media = fakeWindowWidth(1280);
  useSyncStore.setState({ lastSyncAt: 1 });
});
afterEach(() => {
  cleanup();
  media.restore();
  taskContext.repository = saved.tasks;
  focusContext.repository = saved.focus;
  useAnniversaryStore.getState().reset();
  useSyncStore.setState({ lastSyncAt: 0 });
});

describe('task sections', () => {
  it('show placeholders while the tasks are read, then the figures', async () => {
    serve([
      taskRecord('a', { date: '2025-03-10', completed: true }),
      taskRecord('b', { date: '2025-03-11' }),
      taskRecord('c', { date: '2025-03-17', completed: true }),
    ]);
    await open();
    for (const name of ['过去一年的完成热力', '完成率', '创建 vs 完成']) {
      expect(section(name).getAttribute('aria-busy')).toBe('true');
    }
    expect(within(section('专注报表')).getAllByText('—')).toHaveLength(2);

    releaseTasks();
    await settle();
    const rates = section('完成率');
    expect(rates.getAttribute('aria-busy')).toBe('false');
    // Next week's task is not due yet.
    expect(within(rates).getByText('本周 1/2')).toBeTruthy();
    expect(within(rates).getByText('本月 1/2')).toBeTruthy();
    expect(within(rates).getAllByText('50%')).toHaveLength(2);
    expect(section('过去一年的完成热力').querySelectorAll('[role="img"]')).toHaveLength(364);
  });

  it('stay placeholders until this device has synchronised once', async () => {
    useSyncStore.setState({ lastSyncAt: 0 });
    serve([taskRecord('a', { date: '2025-03-10', completed: true })]);
    await open();
    releaseTasks();
    await settle();
    expect(section('完成率').getAttribute('aria-busy')).toBe('true');
    expect(screen.queryByText('本周 1/1')).toBeNull();
    act(() => useSyncStore.setState({ lastSyncAt: 9 }));
    expect(screen.getByText('本周 1/1')).toBeTruthy();
  });

  it('count a failed read as no tasks: dashes, 0/0 and no arrow', async () => {
    serve(new Error('read failed'));
    await open();
    releaseTasks();
    await settle();
    const rates = section('完成率');
    expect(within(rates).getAllByText('—')).toHaveLength(2);
    expect(within(rates).getByText('本周 0/0')).toBeTruthy();
    expect(within(rates).getByText('本月 0/0')).toBeTruthy();
    expect(within(rates).queryByText(/[↑↓]/)).toBeNull();
  });

  it('follow this month by last month in red when it fell short', async () => {
    serve([
      ...['m1', 'm2', 'm3'].map((id) => taskRecord(id, { date: '2025-03-03', completed: true })),
      taskRecord('m4', { date: '2025-03-04' }),
      ...['l1', 'l2', 'l3', 'l4'].map((id) =>
        taskRecord(id, { date: '2025-02-10', completed: true }),
      ),
      taskRecord('l5', { date: '2025-02-11' }),
    ]);
    await open();
    releaseTasks();
    await settle();
    const arrow = within(section('完成率')).getByText('↓ 80%');
    expect(arrow.classList.contains('stats-arrow--down')).toBe(true);
    expect(within(section('完成率')).getByText('75%')).toBeTruthy();
  });
});

describe('tooltips', () => {
  it('name a heat square and show on keyboard focus; arrows move to the day before', async () => {
    serve([
      ...['a', 'b', 'c', 'd'].map((id) => taskRecord(id, { date: '2025-03-11', completed: true })),
    ]);
    await open();
    releaseTasks();
    await settle();
    const heat = section('过去一年的完成热力');
    const square = named(heat, '3月11日 · 完成 4 项');
    expect(square.getAttribute('data-level')).toBe('3');
    // Today's square is the chart's one tab stop.
    const today = named(heat, '3月12日 · 完成 0 项');
    expect(today.getAttribute('tabindex')).toBe('0');
    expect(square.getAttribute('tabindex')).toBe('-1');

    act(() => today.focus());
    expect(tooltip(heat)?.textContent).toBe('3月12日 · 完成 0 项');
    fireEvent.keyDown(today, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(square);
    expect(tooltip(heat)?.textContent).toBe('3月11日 · 完成 4 项');
    fireEvent.keyDown(square, { key: 'ArrowLeft' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('3月4日 · 完成 0 项');
    act(() => (document.activeElement as HTMLElement).blur());
    expect(tooltip(heat)).toBeNull();
  });

  it('show a bar pair on hover', async () => {
    serve([taskRecord('a', { date: '2025-03-12', completed: true, created_at: NOW - 1000 })]);
    await open();
    releaseTasks();
    await settle();
    const bars = section('创建 vs 完成');
    fireEvent.mouseEnter(named(bars, '3月12日 · 创建 1 / 完成 1'));
    expect(tooltip(bars)?.textContent).toBe('3月12日 · 创建 1 / 完成 1');
    expect(within(bars).getByText('2月11日')).toBeTruthy();
    expect(within(bars).getByText('今天')).toBeTruthy();
  });
});

describe('upcoming anniversaries', () => {
  it('say so when none falls in the next 90 days', async () => {
    serve([]);
    await open([anniversaryRecord({ id: 'today', target_date: '2024-03-12' })]);
    expect(screen.getByText('未来 90 天没有纪念日')).toBeTruthy();
    expect(screen.getByText('去日历页新建一个倒数日吧。')).toBeTruthy();
  });

  it('list the milestones from tomorrow and follow changes of the countdown days', async () => {
    serve([]);
    await open([
      anniversaryRecord({ id: 'b', title: '生日', target_date: '2000-03-13', color: '#3b82f6' }),
    ]);
    releaseTasks();
    await settle();
    const upcoming = section('即将到来的纪念日');
    const list = within(upcoming);
    const rows = () => [...upcoming.querySelectorAll('li')];
    expect(rows().map((li) => li.textContent)).toEqual(['生日3月13日25 周年']);
    expect(list.getByText('25 周年').style.color).toBe('rgb(59, 130, 246)');

    act(() =>
      useAnniversaryStore
        .getState()
        .hydrate([anniversaryRecord({ id: 'c', title: '恋爱', rules: ['countup'] })]),
    );
    expect(rows()).toHaveLength(8);
    expect(rows()[0]!.textContent).toBe('恋爱3月13日第 1 天');
  });
});

describe('focus report', () => {
  it("sums today's sessions of every record and this week's minutes", async () => {
    serve(
      [],
      [
        focusDay('2025-03-12', [25, 25]),
        focusDay('2025-03-12', [5]),
        focusDay('2025-03-10', [40]),
        focusDay('2025-03-09', [120]),
      ],
    );
    await open();
    releaseTasks();
    await settle();
    const report = section('专注报表');
    const focus = within(report);
    expect(focus.getByText('55')).toBeTruthy();
    expect(focus.getByText('今日专注 3 个番茄')).toBeTruthy();
    expect(focus.getByText('95')).toBeTruthy();
    const square = named(report, '3月10日 · 专注 40 分钟');
    expect(square.getAttribute('data-level')).toBe('4');
    expect(named(report, '2025-03-03 起 · 专注 120 分钟 / 1 番茄')).toBeTruthy();
    expect(focus.getByText('本周')).toBeTruthy();
  });
});

it('offers the way back to the calendar only in the wide layout', async () => {
  serve([]);
  await open([], 1280);
  expect(screen.getByText('返回日历', { selector: 'button' })).toBeTruthy();
  cleanup();
  await open([], 800);
  expect(screen.queryByText('返回日历', { selector: 'button' })).toBeNull();
  expect(screen.getByText('统计', { selector: 'h1' })).toBeTruthy();
});
