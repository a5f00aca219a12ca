// The wasm build answers the same task-order and tag table as the native tests (core/testdata).
import { beforeAll, describe, expect, it } from 'vitest';
import { normalizeTags, sortTaskLists, sortTasks, type TaskOrderFields } from './tasks';
import { initCoreForTests, loadCases } from './testCases';

type Case = TaskOrderFields & { id: string };

interface TaskOrderTable {
  taskOrder: { name: string; tasks: Case[]; want: string[] }[];
  normalizeTags: { name: string; tags: string[]; want: string[] }[];
}

const table = loadCases<TaskOrderTable>('task_order_cases.json');

beforeAll(initCoreForTests);

describe('wasm core answers the shared task-order table', () => {
  it.each(table.taskOrder)('taskOrder: $name', ({ tasks, want }) => {
    expect(sortTasks(tasks).map((t) => t.id)).toEqual(want);
  });
  it.each(table.normalizeTags)('normalizeTags: $name', ({ tags, want }) => {
    expect(normalizeTags(tags)).toEqual(want);
  });
});

describe('sortTaskLists', () => {
  it('orders several days in one call and hands back the same objects', () => {
    const a = { id: 'a', time: '09:00', priority: '', sort_order: 0, created_at: 1, extra: 1 };
    const b = { id: 'b', time: '', priority: 'low', sort_order: 0, created_at: 2, extra: 2 };
    const [first, empty, second] = sortTaskLists([[a, b], [], [b, a]]);
    expect(first).toEqual([b, a]);
    expect(second![0]).toBe(b);
    expect(empty).toEqual([]);
  });
});
