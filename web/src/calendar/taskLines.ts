// What the views show of a day's tasks: how many lines fit, the overflow text, the tooltip, which
// tasks may be dragged to another day, and the year view's shade levels.
import type { Task } from '../store';

/** At most this many task lines in a month cell; the rest become "+{n} 更多". */
export const CELL_TASK_LINES = 3;

/** The lines a cell shows and the overflow line, if any. */
export function cellTasks(sorted: readonly Task[]): { shown: readonly Task[]; more: string } {
  const hidden = sorted.length - CELL_TASK_LINES;
  return {
    shown: hidden > 0 ? sorted.slice(0, CELL_TASK_LINES) : sorted,
    more: hidden > 0 ? `+${hidden} 更多` : '',
  };
}

/** A task line's tooltip; a recurring task is moved through its editor, never by dragging. */
export function taskTooltip(task: Task): string {
  const text = task.time ? `${task.time} ${task.content}` : task.content;
  return task.recurrence && !task.completed ? `重复任务请用编辑修改日期 · ${text}` : text;
}

/** "{done}/{total}" of the subtasks, or empty when the task has none. */
export function subtaskCount(task: Task): { text: string; title: string } | null {
  if (task.subtasks.length === 0) return null;
  const done = task.subtasks.filter((s) => s.done).length;
  const text = `${done}/${task.subtasks.length}`;
  return { text, title: `子任务 ${text}` };
}

/** Only a plain open task moves by dragging: neither completed, finished nor recurring. */
export function isDraggable(task: Task): boolean {
  return !task.completed && !task.finished && !task.recurrence;
}

/** The MIME type a dragged task line carries its id under. */
export const TASK_DRAG_TYPE = 'application/x-tessaly-task';
