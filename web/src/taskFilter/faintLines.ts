// Which task lines of the month grid are drawn faint: while the filter is active, those of the
// tasks that do not match it. Worked out for the whole grid in one call to the core; each cell
// receives its own day's answer as a text, so a cell re-renders only when its own answer changes.
import { useMemo } from 'react';
import { matchesFilter } from '../core';
import type { Task } from '../store';
import { useTaskStore } from '../tasks/taskStore';
import { filterActive, useTaskFilter } from './taskFilterStore';
import './taskFilter.css';

/** The class a faint line carries (the stylesheet of this folder draws it). */
export const FAINT_LINE_CLASS = 'cal-task--faint';

const SEPARATOR = '\n';
const NONE: Readonly<Record<string, string>> = Object.freeze({});

/**
 * For the grid's days, the ids of the tasks drawn faint, per day, joined into one text; days
 * without any are left out. Nothing while the filter is inactive, and then the grid does not
 * follow the task store at all.
 */
export function useFaintLines(days: readonly string[]): Readonly<Record<string, string>> {
  const tags = useTaskFilter((s) => s.tags);
  const priorities = useTaskFilter((s) => s.priorities);
  const completion = useTaskFilter((s) => s.completion);
  const active = filterActive({ tags, priorities, completion });
  const tasksByDate = useTaskStore((s) => (active ? s.tasksByDate : null));
  return useMemo(() => {
    if (!tasksByDate) return NONE;
    const tasks: Task[] = [];
    const dayOf: string[] = [];
    for (const day of days) {
      for (const task of tasksByDate[day] ?? []) {
        tasks.push(task);
        dayOf.push(day);
      }
    }
    const matches = matchesFilter(tasks, { tags, priorities, completion });
    const out: Record<string, string> = {};
    tasks.forEach((task, i) => {
      if (matches[i]) return;
      const day = dayOf[i]!;
      const held = out[day];
      out[day] = held === undefined ? task.id : held + SEPARATOR + task.id;
    });
    return out;
  }, [tasksByDate, days, tags, priorities, completion]);
}

/** Whether a cell's answer (from useFaintLines) names the task. */
export function isFaintLine(faint: string, taskId: string): boolean {
  return faint !== '' && faint.split(SEPARATOR).includes(taskId);
}
