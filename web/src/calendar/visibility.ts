// Which records the calendar shows in the current workspace. The workspaces arrive with their own
// store; until then "all" is current and no workspace list has loaded, and under that rule every
// record is visible. The views call this one function so the workspace rule joins in one place.
import type { Task } from '../store';

export function visibleTasks(tasks: readonly Task[] | undefined): readonly Task[] {
  return tasks ?? NO_TASKS;
}

export const NO_TASKS: readonly Task[] = Object.freeze([]);
