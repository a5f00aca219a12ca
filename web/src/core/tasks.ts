// The order of a day's tasks and the tag rules of a new task. Only the ordering fields cross the
// boundary, and a whole grid's days are ordered in one call.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** The fields of a task that decide its place among the tasks of its day. */
export interface TaskOrderFields {
  time: string;
  priority: string;
  sort_order: number;
  created_at: number;
}

function orderFields(t: TaskOrderFields): TaskOrderFields {
  return {
    time: t.time,
    priority: t.priority,
    sort_order: t.sort_order,
    created_at: t.created_at,
  };
}

/**
 * Each list in task order: tasks without a time first, then by time, then priority high,
 * medium, low, none, then `sort_order`, then `created_at`. The lists are not changed.
 */
export function sortTaskLists<T extends TaskOrderFields>(lists: readonly (readonly T[])[]): T[][] {
  const orders = answerOrThrow<number[][]>(
    wasm().taskOrder(JSON.stringify(lists.map((list) => list.map(orderFields)))),
    'a task list',
  );
  return lists.map((list, i) => orders[i]!.map((at) => list[at]!));
}

/** One list in task order. */
export function sortTasks<T extends TaskOrderFields>(tasks: readonly T[]): T[] {
  if (tasks.length < 2) return [...tasks];
  return sortTaskLists([tasks])[0]!;
}

/** Tags of a new task: trimmed, at most 10 characters each, no repeats, at most 5. */
export function normalizeTags(tags: readonly string[]): string[] {
  const text = wasm().normalizeTags(JSON.stringify(tags.filter((t) => typeof t === 'string')));
  return answerOrNull<string[]>(text) ?? [];
}
