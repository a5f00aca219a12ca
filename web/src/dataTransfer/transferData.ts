// The work behind the two dialogs: reading the local database into a backup or a task table and
// saving it, and running an import through the normal change path (the sync engine's enqueue
// operations, `createTask`, the timetable configuration's save), so that every imported record
// is queued for upload like a local edit.
import { exportFileName, toDateKey, writeBackup, writeTaskCsv, type ImportItem } from '../core';
import { civilDateTimeText } from '../core/recurrence';
import { saveFile, type SaveOutcome } from '../platform/files';
import {
  localRepository,
  normaliseClassConfig,
  type LocalRepository,
  type RecordOfKind,
  type SyncKind,
  type Task,
  type ClassConfig,
} from '../store';
import { enqueueRecord, sync } from '../sync/syncEngine';
import { useClassConfigStore } from '../modules/timetable/classConfigStore';
import {
  taskContext,
  useTaskStore,
  type CreateTaskOptions,
  type TaskPatch,
} from '../tasks/taskStore';

/** What export and import reach; tests swap members. */
export const transferContext = {
  repository: (): LocalRepository => localRepository(),
  now: (): number => Date.now(),
  save: (options: Parameters<typeof saveFile>[0]): Promise<SaveOutcome> => saveFile(options),
  enqueue: <K extends SyncKind>(kind: K, record: RecordOfKind[K]): Promise<void> =>
    enqueueRecord(kind, record),
  createTask: (date: string, content: string, options: CreateTaskOptions): Promise<Task> =>
    useTaskStore.getState().createTask(date, content, options),
  updateTask: (task: Task, patch: TaskPatch): Promise<Task> =>
    useTaskStore.getState().updateTask(task, patch),
  saveClassConfig: (config: ClassConfig): Promise<unknown> =>
    useClassConfigStore.getState().save(config),
  sync: (): Promise<void> => sync(),
  /** The signed-in account, which imported records belong to. */
  userId: (): string => taskContext.userId(),
};

export type ExportFormat = 'json' | 'csv';

/** Builds the file of one format from the local database and saves it. */
export async function exportData(format: ExportFormat): Promise<SaveOutcome> {
  const repo = transferContext.repository();
  const at = new Date(transferContext.now());
  const defaultName = exportFileName(at, format);
  if (format === 'csv') {
    return transferContext.save({
      defaultName,
      data: writeTaskCsv(await repo.allTasks()),
      mime: 'text/csv;charset=utf-8',
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    });
  }
  const [tasks, anniversaries, reminders, notes, classes, config, workspaces, habits, focus] =
    await Promise.all([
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
  const text = writeBackup(
    {
      tasks,
      anniversaries,
      reminders,
      notes,
      class_schedules: classes,
      class_config: config,
      sub_accounts: workspaces,
      habits,
      focus_sessions: focus,
    },
    at.getTime(),
  );
  return transferContext.save({
    defaultName,
    data: text,
    mime: 'application/json',
    filters: [{ name: 'JSON', extensions: ['json'] }],
  });
}

/**
 * A backup made by another account: its records become this account's. They cannot keep their
 * ids, which belong to the other account's records on the service, so each gets an id derived
 * from the account and its old id: importing the same backup again finds the same ids and skips
 * them, and a backup of this account's own records keeps its ids as they are.
 */
export async function adoptForeignRecords(items: readonly ImportItem[]): Promise<ImportItem[]> {
  const userId = transferContext.userId();
  return Promise.all(
    items.map(async (item) => {
      const owner = item.record?.user_id;
      if (!item.record || !userId || typeof owner !== 'string' || owner === '' || owner === userId)
        return item;
      const id = item.id === '' ? '' : await derivedId(userId, item.id);
      const record = { ...item.record, user_id: userId, ...(id ? { id } : {}) };
      return { ...item, id, record };
    }),
  );
}

/** A UUID (version 8, RFC 9562) from the SHA-256 of the account and the old id. */
async function derivedId(userId: string, id: string): Promise<string> {
  const digest = new Uint8Array(
    await crypto.subtle.digest('SHA-256', new TextEncoder().encode(`${userId}\n${id}`)),
  );
  digest[6] = (digest[6]! & 0x0f) | 0x80;
  digest[8] = (digest[8]! & 0x3f) | 0x80;
  const hex = Array.from(digest.slice(0, 16), (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The ids of every live record of the five kinds a backup brings back. */
export async function existingIds(): Promise<Set<string>> {
  const repo = transferContext.repository();
  const lists = await Promise.all([
    repo.allTasks(),
    repo.allAnniversaries(),
    repo.allReminders(),
    repo.allNotes(),
    repo.allClasses(),
  ]);
  return new Set(lists.flatMap((list) => list.map((r) => r.id)));
}

const SYNCED: Partial<Record<ImportItem['kind'], SyncKind>> = {
  task: 'task',
  anniversary: 'anniversary',
  reminder: 'reminder',
  note: 'note',
  class: 'class',
};

export interface ImportOutcome {
  successes: number;
  /** label + "（" + meta + "）：" + the failure's message, in run order. */
  failures: string[];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function writeItem(item: ImportItem): Promise<void> {
  const kind = SYNCED[item.kind];
  if (item.create) {
    const c = item.create;
    const options: CreateTaskOptions = {
      recurrence: c.recurrence,
      priority: c.priority,
      time: c.time,
    };
    if (c.tags.length > 0) options.tags = c.tags;
    const task = await transferContext.createTask(c.date, c.content, options);
    if (c.completed || c.subtasks.length > 0) {
      await transferContext.updateTask(task, {
        completed: c.completed,
        subtasks: c.subtasks.map((text) => ({ text, done: false })),
      });
    }
  } else if (item.record && kind) {
    // A synced record needs its id: without one it cannot be stored or sent.
    if (typeof item.record.id !== 'string' || item.record.id === '') {
      throw new Error('记录缺少 id');
    }
    await transferContext.enqueue(kind, item.record as RecordOfKind[typeof kind]);
  } else if (item.record && item.kind === 'class_config') {
    await transferContext.saveClassConfig(normaliseClassConfig(item.record));
  }
}

/**
 * Writes the items one after another, in the order given. A record whose id is stored already
 * is skipped and not counted (a backup imported twice writes nothing the second time); a failed
 * write is listed and the run goes on. A synchronisation starts at the end; its failure is not
 * the import's. `progress` hears after every item.
 */
export async function runImport(
  items: readonly ImportItem[],
  progress?: (done: number, total: number) => void,
): Promise<ImportOutcome> {
  const stored = items.some((i) => i.record && SYNCED[i.kind]) ? await existingIds() : new Set();
  const outcome: ImportOutcome = { successes: 0, failures: [] };
  for (const [index, item] of items.entries()) {
    if (item.id !== '' && SYNCED[item.kind] && stored.has(item.id)) {
      progress?.(index + 1, items.length);
      continue;
    }
    try {
      await writeItem(item);
      if (item.id !== '') stored.add(item.id);
      outcome.successes++;
    } catch (error) {
      outcome.failures.push(`${item.label}（${item.meta}）：${messageOf(error)}`);
    }
    progress?.(index + 1, items.length);
  }
  transferContext.sync().catch(() => {});
  return outcome;
}

export const ERROR_REPORT_NAME = 'calendar-import-errors.txt';

/** The text of the error report. */
export function errorReport(fileName: string, at: Date, outcome: ImportOutcome): string {
  const head = [
    `数据导入错误报告（${fileName}）`,
    `导入时间：${civilDateTimeText(at).slice(0, 19)}`,
    `成功 ${outcome.successes} 条，失败 ${outcome.failures.length} 条`,
    '',
  ];
  return head.map((line) => `${line}\n`).join('') + outcome.failures.map((l) => `${l}\n`).join('');
}

/** Saves the error report like an export; its own failure is not reported. */
export async function saveErrorReport(fileName: string, outcome: ImportOutcome): Promise<void> {
  try {
    await transferContext.save({
      defaultName: ERROR_REPORT_NAME,
      data: errorReport(fileName, new Date(transferContext.now()), outcome),
      mime: 'text/plain;charset=utf-8',
      filters: [{ name: '文本', extensions: ['txt'] }],
    });
  } catch {
    // The report is a courtesy; the result view stays as it is.
  }
}

/** Today's date key, where a CSV row without a date goes. */
export function todayKey(): string {
  return toDateKey(new Date(transferContext.now()));
}
