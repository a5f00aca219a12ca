// @vitest-environment jsdom
// The filter bar and its header entry: when the bar stands, the tag chips (counts over the whole
// task store, the twelve most used), the priority and completion chips, and "清空过滤".
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { FeaturesProvider } from '../shell/feature';
import { ModuleEntries } from '../shell/ModuleEntries';
import { memorySettingsStorage, resetDisplaySettingsForTests } from '../shell/settings';
import type { Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { taskFilterFeature } from './feature';
import { FilterBar } from './FilterBar';
import { useTaskFilter } from './taskFilterStore';

beforeAll(initCoreForTests);
beforeEach(() => {
  resetDisplaySettingsForTests(memorySettingsStorage());
  useTaskStore.getState().reset();
  taskFilterFeature.reset!();
});
afterEach(cleanup);

let n = 0;
function tagged(tags: string[], fields: Partial<Task> = {}): Task {
  n += 1;
  return taskRecord(`t${n}`, { date: '2026-03-10', tags, ...fields });
}

const bar = () => screen.queryByRole('toolbar', { name: '任务过滤' });
const tagChips = () =>
  within(bar()!)
    .queryAllByRole('button')
    .filter((b) => b.classList.contains('tf-chip--tag'));
const chip = (name: string) => within(bar()!).getByRole('button', { name });
const pressed = (button: HTMLElement) => button.getAttribute('aria-pressed') === 'true';

describe('when the bar stands', () => {
  it('only while open or while a filter is active', () => {
    render(<FilterBar />);
    expect(bar()).toBeNull();
    act(() => useTaskFilter.getState().setOpen(true));
    expect(bar()).not.toBeNull();
    act(() => useTaskFilter.getState().cycleCompletion());
    act(() => useTaskFilter.getState().setOpen(false));
    // Closed, but an active filter keeps it in sight.
    expect(bar()).not.toBeNull();
    act(() => useTaskFilter.getState().clear());
    expect(bar()).toBeNull();
  });

  it('the header entry "智能过滤" opens and closes it and is marked while a filter is active', () => {
    render(
      <MemoryRouter>
        <FeaturesProvider value={[taskFilterFeature]}>
          <ModuleEntries className="entry" />
          <FilterBar />
        </FeaturesProvider>
      </MemoryRouter>,
    );
    const entry = screen.getByRole('button', { name: '智能过滤' });
    const mark = () => entry.querySelector('.tf-toggle-mark')!;
    fireEvent.click(entry);
    expect(bar()).not.toBeNull();
    expect(mark().getAttribute('data-active')).toBe('false');
    fireEvent.click(chip('高'));
    expect(mark().getAttribute('data-active')).toBe('true');
    expect(mark().classList.contains('tf-toggle-mark--active')).toBe(true);
    fireEvent.click(chip('清空过滤'));
    fireEvent.click(entry);
    expect(bar()).toBeNull();
  });
});

describe('tag chips', () => {
  it('the twelve most used of fifteen tags, ties by text, counted over every workspace', () => {
    // t15 on three tasks, t13 and t14 on two (one of them in another workspace), the rest once.
    const tags = Array.from({ length: 15 }, (_, i) => `t${String(i + 1).padStart(2, '0')}`);
    useTaskStore
      .getState()
      .hydrate([
        tagged(tags.slice(0, 5)),
        tagged(tags.slice(5, 10)),
        tagged(tags.slice(10, 15)),
        tagged(['t15', 't14', 't13'], { sub_account_id: 'w-other', date: '2026-05-01' }),
        tagged(['t15'], { completed: true }),
      ]);
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    expect(tagChips().map((c) => c.textContent)).toEqual([
      '#t153',
      '#t132',
      '#t142',
      '#t011',
      '#t021',
      '#t031',
      '#t041',
      '#t051',
      '#t061',
      '#t071',
      '#t081',
      '#t091',
    ]);
    expect(tagChips()[0]!.title).toBe('3 个任务');
    expect(tagChips()[3]!.title).toBe('1 个任务');
  });

  it('without tags the bar says where tags come from', () => {
    useTaskStore.getState().hydrate([tagged([])]);
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    expect(tagChips()).toHaveLength(0);
    expect(within(bar()!).getByText('暂无标签（在任务里 # 打标后这里可筛选）')).toBeTruthy();
  });

  it('a chip toggles its tag and is filled while selected; new tags join as tasks arrive', () => {
    useTaskStore.getState().hydrate([tagged(['读书']), tagged(['运动'])]);
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    const reading = () => tagChips().find((c) => c.textContent!.startsWith('#读书'))!;
    fireEvent.click(reading());
    expect(useTaskFilter.getState().tags).toEqual(['读书']);
    expect(pressed(reading())).toBe(true);
    expect(reading().classList.contains('tf-chip--on')).toBe(true);
    fireEvent.click(reading());
    expect(useTaskFilter.getState().tags).toEqual([]);
    expect(pressed(reading())).toBe(false);
    act(() => useTaskStore.getState().mergeTasks([tagged(['读书'])]));
    expect(reading().textContent).toBe('#读书2');
  });
});

describe('priority and completion chips, clearing', () => {
  it('"高", "中", "低" each with its dot toggle their priority', () => {
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    expect(chip('高').querySelector('.tf-dot--high')).not.toBeNull();
    expect(chip('低').querySelector('.tf-dot--low')).not.toBeNull();
    fireEvent.click(chip('中'));
    fireEvent.click(chip('高'));
    expect(useTaskFilter.getState().priorities).toEqual(['medium', 'high']);
    expect(['高', '中', '低'].map((p) => pressed(chip(p)))).toEqual([true, true, false]);
    fireEvent.click(chip('中'));
    expect(useTaskFilter.getState().priorities).toEqual(['high']);
  });

  it('the completion chip cycles and is back at "全部状态" after three presses', () => {
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    const completion = () => bar()!.querySelector<HTMLElement>('.tf-chip--completion')!;
    const seen = [completion().textContent];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(completion());
      seen.push(completion().textContent);
    }
    expect(seen).toEqual(['全部状态', '仅已完成', '仅未完成', '全部状态']);
    expect(useTaskFilter.getState().completion).toBe('');
    expect(pressed(completion())).toBe(false);
  });

  it('"清空过滤" shows only while a filter is active and empties it, the bar staying open', () => {
    useTaskStore.getState().hydrate([tagged(['a'])]);
    useTaskFilter.getState().setOpen(true);
    render(<FilterBar />);
    expect(within(bar()!).queryByRole('button', { name: '清空过滤' })).toBeNull();
    fireEvent.click(tagChips()[0]!);
    fireEvent.click(chip('低'));
    fireEvent.click(bar()!.querySelector<HTMLElement>('.tf-chip--completion')!);
    fireEvent.click(chip('清空过滤'));
    expect(useTaskFilter.getState()).toMatchObject({
      tags: [],
      priorities: [],
      completion: '',
      open: true,
    });
    expect(bar()).not.toBeNull();
    expect(within(bar()!).queryByRole('button', { name: '清空过滤' })).toBeNull();
  });
});

describe('the filter state', () => {
  it('is emptied, bar closed too, at sign-out', () => {
    const s = useTaskFilter.getState();
    s.setOpen(true);
    s.toggleTag('a');
    s.togglePriority('low');
    s.cycleCompletion();
    taskFilterFeature.reset!();
    expect(useTaskFilter.getState()).toMatchObject({
      tags: [],
      priorities: [],
      completion: '',
      open: false,
    });
  });
});
