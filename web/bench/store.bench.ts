// The local store in Chromium over real IndexedDB: bulk writes and normalised reads of 10,000
// tasks. Prints its figures; it asserts nothing about speed.
import { test } from '@playwright/test';
import { injectStore } from '../e2e/support/bundle';

const COUNT = 10_000;
const ROUNDS = 3;

test('store: 10,000 tasks written and read', async ({ page }) => {
  test.setTimeout(300_000);
  await page.goto('/');
  await injectStore(page);
  const figures = await page.evaluate(
    async ({ count, rounds }) => {
      const { localRepository } = window.TessalyStore;
      const repo = localRepository();
      const pad = (n: number) => String(n).padStart(2, '0');
      const tasks = Array.from({ length: count }, (_, i) => ({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        user_id: 'bench-user',
        created_at: 1_700_000_000_000 + i,
        updated_at: 1_700_000_000_000 + i,
        deleted_at: null,
        sub_account_id: i % 5 === 0 ? 'workspace' : null,
        date: `2024-${pad((i % 12) + 1)}-${pad((i % 28) + 1)}`,
        content: `基准任务 ${i}：整理本周的会议纪要并发给大家`,
        completed: i % 3 === 0,
        sort_order: i % 10,
        postpone_count: 0,
        recurrence: i % 7 === 0 ? 'weekly' : '',
        count: null,
        finished: false,
        priority: (['', 'low', 'medium', 'high'] as const)[i % 4]!,
        time: i % 2 === 0 ? `${pad(i % 24)}:30` : '',
        subtasks: [{ text: '第一步', done: false }],
        tags: ['工作'],
      }));
      const time = async (step: () => Promise<unknown>) => {
        const start = performance.now();
        await step();
        return performance.now() - start;
      };
      // The same rows written and read with bare IndexedDB requests, in a table with the same
      // indexes: the floor the repository's figures compare against.
      const raw = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open('tessaly-bench-floor', 1);
        open.onupgradeneeded = () => {
          const store = open.result.createObjectStore('tasks', { keyPath: 'id' });
          for (const index of ['date', 'updated_at', 'sub_account_id']) {
            store.createIndex(index, index);
          }
        };
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const rawStep = (mode: IDBTransactionMode, step: (store: IDBObjectStore) => void) =>
        new Promise<void>((resolve, reject) => {
          const tx = raw.transaction('tasks', mode);
          step(tx.objectStore('tasks'));
          tx.oncomplete = () => resolve();
          tx.onerror = () => reject(tx.error);
        });
      const rows: Record<string, number[]> = {
        'floor: bare IndexedDB put of the same rows': [],
        'floor: bare IndexedDB getAll': [],
        'putTasks, empty table': [],
        'allTasks, normalised': [],
        'putTasks, unchanged (no snapshots)': [],
        'putTasks, all changed (10,000 snapshots)': [],
        'tasksByDateRange, one month': [],
      };
      let read = 0;
      for (let round = 0; round < rounds; round++) {
        await rawStep('readwrite', (store) => store.clear());
        rows['floor: bare IndexedDB put of the same rows']!.push(
          await time(() => rawStep('readwrite', (store) => tasks.forEach((t) => store.put(t)))),
        );
        rows['floor: bare IndexedDB getAll']!.push(
          await time(() => rawStep('readonly', (store) => store.getAll())),
        );
        await repo.clearAll();
        rows['putTasks, empty table']!.push(await time(() => repo.putTasks(tasks)));
        rows['allTasks, normalised']!.push(
          await time(async () => {
            read = (await repo.allTasks()).length;
          }),
        );
        rows['putTasks, unchanged (no snapshots)']!.push(await time(() => repo.putTasks(tasks)));
        const changed = tasks.map((t) => ({ ...t, updated_at: t.updated_at + 1 }));
        rows['putTasks, all changed (10,000 snapshots)']!.push(
          await time(() => repo.putTasks(changed)),
        );
        rows['tasksByDateRange, one month']!.push(
          await time(() => repo.tasksByDateRange('2024-03-01', '2024-03-31')),
        );
      }
      await repo.clearAll();
      raw.close();
      indexedDB.deleteDatabase('tessaly-bench-floor');
      return { rows, read };
    },
    { count: COUNT, rounds: ROUNDS },
  );

  console.log(`store bench: ${COUNT} tasks, ${ROUNDS} rounds, allTasks read ${figures.read}`);
  for (const [name, samples] of Object.entries(figures.rows)) {
    const sorted = [...samples].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)]!;
    const all = samples.map((ms) => ms.toFixed(0)).join(' / ');
    console.log(`  ${name.padEnd(44)} median ${median.toFixed(0).padStart(5)} ms  (${all})`);
  }
});
