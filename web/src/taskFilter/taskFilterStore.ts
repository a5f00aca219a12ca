// TaskFilter: the selection of tags, priorities and a completion state that the month grid draws
// the other tasks faint against, and whether its bar is shown. Kept in memory only: it starts
// empty at every start and is emptied at sign-out.
import { create } from 'zustand';
import type { FilterCompletion, FilterPriority, TaskFilterRule } from '../core';

export interface TaskFilterState extends TaskFilterRule {
  tags: string[];
  priorities: FilterPriority[];
  /** The filter bar is shown (it also shows while the filter is active). */
  open: boolean;

  setOpen(open: boolean): void;
  /** Adds the tag when absent, else removes it. */
  toggleTag(tag: string): void;
  togglePriority(priority: FilterPriority): void;
  /** All tasks, then completed only, then open only, then all again. */
  cycleCompletion(): void;
  /** Empties the selection; the bar stays as it is. */
  clear(): void;
  reset(): void;
}

const NEXT_COMPLETION: Record<FilterCompletion, FilterCompletion> = {
  '': 'done',
  done: 'undone',
  undone: '',
};

function toggled<T>(list: readonly T[], item: T): T[] {
  return list.includes(item) ? list.filter((x) => x !== item) : [...list, item];
}

const EMPTY = {
  tags: [] as string[],
  priorities: [] as FilterPriority[],
  completion: '' as FilterCompletion,
};

export const useTaskFilter = create<TaskFilterState>()((set) => ({
  ...EMPTY,
  open: false,

  setOpen: (open) => set({ open }),
  toggleTag: (tag) => set((s) => ({ tags: toggled(s.tags, tag) })),
  togglePriority: (priority) => set((s) => ({ priorities: toggled(s.priorities, priority) })),
  cycleCompletion: () => set((s) => ({ completion: NEXT_COMPLETION[s.completion] })),
  clear: () => set({ ...EMPTY }),
  reset: () => set({ ...EMPTY, open: false }),
}));

/** A tag, a priority or a completion state is selected. */
export function filterActive(state: TaskFilterRule): boolean {
  return state.tags.length > 0 || state.priorities.length > 0 || state.completion !== '';
}

/** Whether the filter is active; the calling view re-renders when that changes. */
export function useFilterActive(): boolean {
  return useTaskFilter(filterActive);
}
