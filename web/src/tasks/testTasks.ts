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

/** The review plan for "单词" first studied on 1 March 2025: date, content and priority. */
export const WORDS_REVIEW_PLAN: readonly (readonly [string, string, string])[] = [
  ['2025-03-02', '【复习·第1轮】单词', 'low'],
  ['2025-03-03', '【复习·第2轮】单词', 'low'],
  ['2025-03-05', '【复习·第3轮】单词', 'low'],
  ['2025-03-08', '【复习·第4轮】单词', 'low'],
  ['2025-03-16', '【复习·第5轮】单词', 'low'],
  ['2025-03-31', '【复习·第6轮】单词', 'low'],
];
