// The task load the calendar benchmarks share: a year of tasks around a day, several a day.
import type { Task } from '../src/store';
import { taskRecord } from '../src/tasks/testTasks';

/** A year of tasks around `today`, several a day: about 830 fall in the displayed month. */
export function yearOfTasks(count: number, today: string, userId: string): Task[] {
  const start = new Date(`${today.slice(0, 7)}-01T00:00:00`);
  start.setMonth(start.getMonth() - 6);
  const pad = (n: number) => String(n).padStart(2, '0');
  return Array.from({ length: count }, (_, i) => {
    const d = new Date(start);
    d.setDate(d.getDate() + (i % 365));
    return taskRecord(`00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, {
      user_id: userId,
      date: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`,
      content: `基准任务 ${i}：整理本周的会议纪要`,
      completed: i % 4 === 0,
      priority: (['', 'low', 'medium', 'high'] as const)[i % 4]!,
      time: i % 3 === 0 ? `${pad(i % 24)}:15` : '',
      created_at: 1_700_000_000_000 + i,
      updated_at: 1_700_000_000_000 + i,
      subtasks: i % 5 === 0 ? [{ text: '一步', done: false }] : [],
    });
  });
}
