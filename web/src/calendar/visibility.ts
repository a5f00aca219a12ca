// Which tasks the calendar shows: those of the current workspace. The views call this one function
// with the filter of their render (`useWorkspaceFilter`), so they re-render when the workspace
// changes; work outside a render takes the workspace as it stands.
import type { Task } from '../store';
import { currentWorkspaceFilter, type WorkspaceFilter } from '../workspaces/visibility';

export function visibleTasks(
  tasks: readonly Task[] | undefined,
  visible: WorkspaceFilter = currentWorkspaceFilter(),
): readonly Task[] {
  if (!tasks || tasks.length === 0) return NO_TASKS;
  const kept = tasks.filter(visible);
  return kept.length === tasks.length ? tasks : kept;
}

export const NO_TASKS: readonly Task[] = Object.freeze([]);
