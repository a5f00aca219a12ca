// Export and import preview in Chromium with 20,000 records in the local database: reading every
// list and writing the JSON backup (what "JSON 全量备份" does before the save), the task table,
// and reading a backup back for the import preview (the whole 20,000-record file, which the
// preview refuses for its size after reading it, and one of 2,000 items with the local ids
// collected to mark existing ones). Prints its figures; it asserts nothing about speed.
import { test } from '@playwright/test';
import { injectCore, injectStore } from '../e2e/support/bundle';
import { withSavedSession } from '../e2e/support/session';

const TASKS = 16_000;
const EACH_OTHER = 1_000;
const RUNS = 5;

test('transfer: export and import preview of 20,000 records', async ({ page }) => {
  test.setTimeout(300_000);
  const { userId } = await withSavedSession(page);
  await page.goto('/login');
  await injectStore(page);
  await injectCore(page);
  const figures = await page.evaluate(
    async ({ userId, tasks, others, runs }) => {
      const core = window.TessalyCore;
      const repo = window.TessalyStore.localRepository();
      await core.initCore();
      const id = (kind: number, i: number) =>
        `00000000-0000-4000-800${kind}-${String(i).padStart(12, '0')}`;
      const base = (kind: number, i: number) => ({
        id: id(kind, i),
        user_id: userId,
        sub_account_id: null,
        created_at: 1_700_000_000_000 + i,
        updated_at: 1_700_000_000_000 + i,
        deleted_at: null,
      });
      const day = (i: number) =>
        `2025-${String((i % 12) + 1).padStart(2, '0')}-${String((i % 28) + 1).padStart(2, '0')}`;
      await repo.putTasks(
        Array.from({ length: tasks }, (_, i) => ({
          ...base(1, i),
          date: day(i),
          content: `基准任务 ${i}：整理本周的会议纪要, "重要"`,
          completed: i % 4 === 0,
          sort_order: 0,
          postpone_count: 0,
          recurrence: '',
          count: null,
          finished: false,
          priority: (['', 'low', 'medium', 'high'] as const)[i % 4]!,
          time: i % 3 === 0 ? '09:30' : '',
          subtasks: i % 5 === 0 ? [{ text: '一步;两步', done: false }] : [],
          tags: i % 2 === 0 ? ['工作'] : [],
        })),
      );
      await repo.putAnniversaries(
        Array.from({ length: others }, (_, i) => ({
          ...base(2, i),
          title: `纪念日 ${i}`,
          target_date: day(i),
          rules: ['yearly'],
          color: '#f43f5e',
          category: 'default' as const,
          calendar: 'solar' as const,
        })),
      );
      await repo.putReminders(
        Array.from({ length: others }, (_, i) => ({
          ...base(3, i),
          content: `提醒 ${i}`,
          trigger_at: 1_750_000_000_000 + i * 60_000,
          recurrence: '',
          count: null,
          fired_count: 0,
          finished: false,
          advance_days: [],
        })),
      );
      await repo.putNotes(
        Array.from({ length: others }, (_, i) => ({
          ...base(4, i),
          title: `笔记 ${i}`,
          content: '正文\n第二行',
          pinned: false,
        })),
      );
      await repo.putClasses(
        Array.from({ length: others }, (_, i) => ({
          ...base(5, i),
          name: `课程 ${i}`,
          weekday: (i % 7) + 1,
          period: (i % 8) + 1,
          start_time: '08:00',
          end_time: '08:45',
          location: '',
          teacher: '',
          color: '#0d9488',
          week_pattern: 'all' as const,
        })),
      );

      const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
      const exportMs: number[] = [];
      const readMs: number[] = [];
      const writeMs: number[] = [];
      const stringifyMs: number[] = [];
      const csvMs: number[] = [];
      const previewMs: number[] = [];
      const smallPreviewMs: number[] = [];
      let text = '';
      let csv = '';
      for (let r = 0; r < runs; r++) {
        let start = performance.now();
        const lists = await Promise.all([
          repo.allTasks(),
          repo.allAnniversaries(),
          repo.allReminders(),
          repo.allNotes(),
          repo.allClasses(),
          repo.getClassConfig(),
          repo.allSubAccounts(),
          repo.allHabits(),
          repo.allFocusSessions(),
        ]);
        const readAt = performance.now();
        const members = {
          tasks: lists[0],
          anniversaries: lists[1],
          reminders: lists[2],
          notes: lists[3],
          class_schedules: lists[4],
          class_config: lists[5],
          sub_accounts: lists[6],
          habits: lists[7],
          focus_sessions: lists[8],
        };
        text = core.writeBackup(members, Date.now());
        const end = performance.now();
        exportMs.push(end - start);
        readMs.push(readAt - start);
        writeMs.push(end - readAt);
        const s0 = performance.now();
        JSON.stringify(members);
        stringifyMs.push(performance.now() - s0);

        start = performance.now();
        csv = core.writeTaskCsv(await repo.allTasks());
        csvMs.push(performance.now() - start);

        start = performance.now();
        const read = core.readImportFile(text, '2025-03-10');
        if (!('error' in read)) throw new Error('a 20,000-record backup must be refused');
        previewMs.push(performance.now() - start);
      }
      const small = core.writeBackup(
        {
          tasks: (JSON.parse(text) as { tasks: unknown[] }).tasks.slice(0, 2000) as never,
          anniversaries: [],
          reminders: [],
          notes: [],
          class_schedules: [],
          class_config: null,
          sub_accounts: [],
          habits: [],
          focus_sessions: [],
        },
        Date.now(),
      );
      for (let r = 0; r < runs; r++) {
        const start = performance.now();
        const read = core.readImportFile(small, '2025-03-10');
        if ('error' in read) throw new Error(read.error);
        const lists = await Promise.all([
          repo.allTasks(),
          repo.allAnniversaries(),
          repo.allReminders(),
          repo.allNotes(),
          repo.allClasses(),
        ]);
        const ids = new Set(lists.flatMap((l) => l.map((x) => x.id)));
        const existing = read.items.filter((i) => ids.has(i.id)).length;
        if (existing !== 2000) throw new Error(`expected every item to exist, got ${existing}`);
        smallPreviewMs.push(performance.now() - start);
      }
      return {
        bytes: text.length,
        csvBytes: csv.length,
        exportMs: median(exportMs),
        readMs: median(readMs),
        writeMs: median(writeMs),
        stringifyMs: median(stringifyMs),
        csvMs: median(csvMs),
        previewMs: median(previewMs),
        smallPreviewMs: median(smallPreviewMs),
      };
    },
    { userId, tasks: TASKS, others: EACH_OTHER, runs: RUNS },
  );
  console.log(
    `transfer (20,000 records, ${(figures.bytes / 1e6).toFixed(1)} MB of JSON) in Chromium: ` +
      `export (read all + backup text) ${figures.exportMs.toFixed(0)} ms ` +
      `(reading ${figures.readMs.toFixed(0)} ms, the backup text ${figures.writeMs.toFixed(0)} ms, ` +
      `of which the records as JSON text alone take ${figures.stringifyMs.toFixed(0)} ms), ` +
      `task table (${TASKS} rows) ${figures.csvMs.toFixed(0)} ms, ` +
      `preview of the whole file (read, refused for size) ${figures.previewMs.toFixed(0)} ms, ` +
      `preview of 2,000 items with the local ids ${figures.smallPreviewMs.toFixed(0)} ms (medians of ${RUNS})`,
  );
});
