import { expect, test } from '@playwright/test';
import { injectStore } from './support/bundle';
import type { Task } from '../src/store';

function task(id: string, date: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    user_id: 'u1',
    created_at: 1_000,
    updated_at: 1_000,
    deleted_at: null,
    sub_account_id: null,
    date,
    content: `任务 ${id}`,
    completed: false,
    sort_order: 0,
    postpone_count: 0,
    recurrence: '',
    count: null,
    finished: false,
    priority: '',
    time: '',
    subtasks: [{ text: '子任务', done: false }],
    tags: ['工作'],
    ...fields,
  };
}

test('records written through the repository are read back after a reload', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const kept = { ...task('b', '2024-05-02'), zz_future_field: { x: [1, '二'] } };
  const written = {
    tasks: [task('a', '2024-05-01'), kept, task('c', '2024-06-01')],
    edit: { ...kept, content: '改过的', updated_at: 2_000 },
    tombstone: { ...task('a', '2024-05-01'), deleted_at: 3_000, updated_at: 3_000 },
  };

  await page.goto('/');
  await injectStore(page);
  await page.evaluate(async ({ tasks, edit, tombstone }) => {
    const repo = window.TessalyStore.localRepository();
    await repo.putTasks(tasks);
    await repo.putTask(edit);
    await repo.putTask(tombstone);
    await repo.enqueuePending('task', edit, tasks[1]);
    await repo.setMeta('lastSyncAt', '1714521600000');
  }, written);

  await page.reload();
  await injectStore(page);
  const read = await page.evaluate(async () => {
    const repo = window.TessalyStore.localRepository();
    const databases = await indexedDB.databases();
    return {
      all: await repo.allTasks(),
      may: (await repo.tasksByDateRange('2024-05-01', '2024-05-31')).map((t) => t.id),
      pending: await repo.pendingRows(),
      meta: await repo.getMeta('lastSyncAt'),
      snapshots: await repo.listSnapshots({ entity: 'task' }),
      database: databases.find((d) => d.name === 'calendar-local'),
    };
  });

  expect(read.all.map((t) => t.id)).toEqual(['b', 'c']);
  expect(JSON.stringify(read.all[0])).toBe(JSON.stringify(written.edit));
  expect(read.may).toEqual(['b']);
  expect(read.pending).toEqual([
    { key: 'task:b', entity: 'task', record: written.edit, base: written.tasks[1] },
  ]);
  expect(read.meta).toBe('1714521600000');
  expect(read.snapshots.map((s) => [s.recordId, s.reason])).toEqual(
    expect.arrayContaining([
      ['a', 'delete'],
      ['b', 'update'],
    ]),
  );
  expect(read.snapshots).toHaveLength(2);
  expect(read.snapshots.find((s) => s.recordId === 'b')?.snapshot).toEqual(written.tasks[1]);
  // Dexie keeps schema version 9 as IndexedDB version 90.
  expect(read.database?.version).toBe(90);
  expect(errors).toEqual([]);
});
