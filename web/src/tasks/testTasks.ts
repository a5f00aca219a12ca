// For tests: a complete task record with the defaults of a new task, and the given fields.
import type { Task } from '../store';

export function taskRecord(id: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    user_id: 'u1',
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    sub_account_id: null,
    date: '2025-03-10',
    content: id,
    completed: false,
    sort_order: 0,
    postpone_count: 0,
    recurrence: '',
    count: null,
    finished: false,
    priority: '',
    time: '',
    subtasks: [],
    tags: [],
    ...fields,
  };
}
