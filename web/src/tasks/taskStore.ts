// TaskStore: every live task of the signed-in account in memory, grouped by day, and the only way
// the interface changes a task. An operation changes the in-memory state at once, then hands each
// changed record to the sync engine's `enqueueRecord`, which writes it, queues it for upload and
// merges it back here. A failed write reaches the caller; the in-memory change stays.
//
// Each day's list is replaced, never changed in place, and untouched days keep their arrays, so a
// view that watches one day re-renders only when that day changes.
import { create } from 'zustand';
import { monthRange, normalizeTags, toMonthKey, type Day } from '../core';
import { randomUuid } from '../sync/deviceIdentity';
import {
  isTombstone,
  localRepository,
  type LocalRepository,
  type Task,
  type TaskPriority,
} from '../store';
import { enqueueRecord, type KindStore } from '../sync/syncEngine';
import { currentWorkspaceId } from '../workspaces/workspaceStore';

export type TasksByDate = Record<string, Task[]>;

export interface CreateTaskOptions {
  recurrence?: string;
  count?: number | null;
  priority?: TaskPriority;
  time?: string;
  tags?: readonly string[];
}

export type TaskPatch = Partial<Omit<Task, 'id'>>;

export interface TaskState {
  tasksByDate: TasksByDate;
  /** Month keys re-read from the local database since the last hydrate. */
  loadedMonths: ReadonlySet<string>;

  fetchMonth(day: Day): Promise<void>;
  createTask(date: string, content: string, options?: CreateTaskOptions): Promise<Task>;
  updateTask(task: Task, patch: TaskPatch): Promise<Task>;
  moveTask(task: Task, date: string): Promise<void>;
  completeMany(tasks: readonly Task[], completed: boolean): Promise<void>;
  /** Marks the tasks deleted; answers the deleted versions, which `restoreMany` takes back. */
  deleteMany(tasks: readonly Task[]): Promise<Task[]>;
  /** Brings deleted versions back to life as new changes, on the days they were deleted from. */
  restoreMany(deleted: readonly Task[]): Promise<void>;
  /**
   * Store merge: a held task newer than the incoming one stays, unless `replace` says the
   * incoming versions are what the database now holds whatever their time (a push answer).
   */
  mergeTasks(records: readonly Task[], replace?: boolean): void;
  /** Every live task of the local database, as read at hydrate; no month counts as loaded. */
  hydrate(tasks: readonly Task[]): void;
  /**
   * Drops the tasks of a workspace from memory only, nothing handed over: the caller has removed
   * them from the local database already (a shared workspace this account may no longer use).
   */
  dropWorkspace(workspaceId: string): void;
  reset(): void;
}

/** What the store needs from the rest of the interface; the shell fills it in at start. */
export const taskContext = {
  userId: (): string => '',
  /** `currentId` of the workspaces: "all" or a workspace id. */
  currentWorkspace: (): string => currentWorkspaceId(),
  now: (): number => Date.now(),
  newId: (): string => randomUuid(),
  repository: (): LocalRepository => localRepository(),
  enqueue: (record: Task, previous: Task | null): Promise<void> =>
    enqueueRecord('task', record, previous),
};

function groupByDate(tasks: readonly Task[]): TasksByDate {
  const out: TasksByDate = {};
  for (const t of tasks) (out[t.date] ??= []).push(t);
  return out;
}

/** Merge order within a day: `sort_order`, then `created_at`. */
function byStoredOrder(a: Task, b: Task): number {
  return a.sort_order - b.sort_order || a.created_at - b.created_at;
}

/** The map with the given ids replaced by their new versions, in place within their days. */
function replaceInPlace(map: TasksByDate, records: readonly Task[]): TasksByDate {
  const byId = new Map(records.map((r) => [r.id, r]));
  const next = { ...map };
  for (const [date, list] of Object.entries(map)) {
    if (!list.some((t) => byId.has(t.id))) continue;
    next[date] = list.map((t) => byId.get(t.id) ?? t);
  }
  return next;
}

function removeIds(map: TasksByDate, ids: ReadonlySet<string>): TasksByDate {
  const next = { ...map };
  for (const [date, list] of Object.entries(map)) {
    if (!list.some((t) => ids.has(t.id))) continue;
    const kept = list.filter((t) => !ids.has(t.id));
    if (kept.length > 0) next[date] = kept;
    else delete next[date];
  }
  return next;
}

/** Hands the records over one after another; the first failure stops the batch. */
async function handOver(pairs: readonly [Task, Task | null][]): Promise<void> {
  for (const [record, previous] of pairs) await taskContext.enqueue(record, previous);
}

export const useTaskStore = create<TaskState>()((set, get) => ({
  tasksByDate: {},
  loadedMonths: new Set<string>(),

  async fetchMonth(day) {
    const range = monthRange(day);
    if (!range) return;
    const monthKey = range[0].slice(0, 7);
    if (get().loadedMonths.has(monthKey)) return;
    const tasks = await taskContext.repository().tasksByDateRange(range[0], range[1]);
    set((s) => {
      const next: TasksByDate = {};
      for (const [date, list] of Object.entries(s.tasksByDate)) {
        if (!date.startsWith(monthKey)) next[date] = list;
      }
      Object.assign(next, groupByDate(tasks));
      return { tasksByDate: next, loadedMonths: new Set(s.loadedMonths).add(monthKey) };
    });
  },

  async createTask(date, content, options = {}) {
    const now = taskContext.now();
    const workspace = taskContext.currentWorkspace();
    const task: Task = {
      id: taskContext.newId(),
      user_id: taskContext.userId(),
      date,
      content,
      completed: false,
      sort_order: 0,
      postpone_count: 0,
      recurrence: options.recurrence ?? '',
      count: options.count ?? null,
      finished: false,
      priority: options.priority ?? '',
      time: options.time ?? '',
      subtasks: [],
      tags: normalizeTags(options.tags ?? []),
      sub_account_id: workspace === 'all' ? null : workspace,
      created_at: now,
      updated_at: now,
      deleted_at: null,
    };
    set((s) => ({
      tasksByDate: { ...s.tasksByDate, [date]: [...(s.tasksByDate[date] ?? []), task] },
    }));
    await handOver([[task, null]]);
    return task;
  },

  async updateTask(task, patch) {
    const next: Task = { ...task, ...patch, id: task.id, updated_at: taskContext.now() };
    set((s) => ({ tasksByDate: replaceInPlace(s.tasksByDate, [next]) }));
    await handOver([[next, task]]);
    return next;
  },

  async moveTask(task, date) {
    if (date === task.date) return;
    const next: Task = { ...task, date, updated_at: taskContext.now() };
    set((s) => {
      const map = removeIds(s.tasksByDate, new Set([task.id]));
      return { tasksByDate: { ...map, [date]: [...(map[date] ?? []), next] } };
    });
    await handOver([[next, task]]);
  },

  async completeMany(tasks, completed) {
    const at = taskContext.now();
    const pairs = tasks.map((t): [Task, Task] => [
      {
        ...t,
        completed,
        updated_at: at,
        subtasks: completed ? t.subtasks.map((st) => ({ ...st, done: true })) : t.subtasks,
      },
      t,
    ]);
    set((s) => ({
      tasksByDate: replaceInPlace(
        s.tasksByDate,
        pairs.map(([n]) => n),
      ),
    }));
    await handOver(pairs);
  },

  async deleteMany(tasks) {
    const at = taskContext.now();
    const pairs = tasks.map((t): [Task, Task] => [{ ...t, deleted_at: at, updated_at: at }, t]);
    set((s) => ({ tasksByDate: removeIds(s.tasksByDate, new Set(tasks.map((t) => t.id))) }));
    await handOver(pairs);
    return pairs.map(([deleted]) => deleted);
  },

  async restoreMany(deleted) {
    const at = taskContext.now();
    const pairs = deleted.map((t): [Task, Task] => [{ ...t, deleted_at: null, updated_at: at }, t]);
    get().mergeTasks(pairs.map(([restored]) => restored));
    await handOver(pairs);
  },

  mergeTasks(records, replace = false) {
    if (records.length === 0) return;
    set((s) => {
      // One pass finds where every id stands (the invariant keeps ids unique); the days the batch
      // touches are copied once and sorted once at the end.
      // The key an id stands under is remembered rather than read from its `date`: an update that
      // changes the date stands under its old day until this merge moves it.
      const where = new Map<string, { task: Task; key: string }>();
      for (const [key, list] of Object.entries(s.tasksByDate)) {
        for (const task of list) if (!where.has(task.id)) where.set(task.id, { task, key });
      }
      const next = { ...s.tasksByDate };
      const copied = new Set<string>();
      const day = (date: string): Task[] => {
        if (!copied.has(date)) {
          next[date] = [...(next[date] ?? [])];
          copied.add(date);
        }
        return (next[date] ??= []);
      };
      const grown = new Set<string>();
      for (const record of records) {
        const held = where.get(record.id);
        if (held && !replace && held.task.updated_at > record.updated_at) continue;
        if (held) {
          const list = day(held.key);
          const at = list.findIndex((t) => t.id === record.id);
          if (at >= 0) list.splice(at, 1);
          where.delete(record.id);
        }
        if (isTombstone(record)) continue;
        day(record.date).push(record);
        grown.add(record.date);
        where.set(record.id, { task: record, key: record.date });
      }
      for (const date of copied) {
        if (next[date]!.length === 0) delete next[date];
        else if (grown.has(date)) next[date]!.sort(byStoredOrder);
      }
      return { tasksByDate: next };
    });
  },

  hydrate(tasks) {
    set({ tasksByDate: groupByDate(tasks), loadedMonths: new Set() });
  },

  dropWorkspace(workspaceId) {
    const ids = new Set<string>();
    for (const list of Object.values(get().tasksByDate)) {
      for (const t of list) if (t.sub_account_id === workspaceId) ids.add(t.id);
    }
    if (ids.size > 0) set((s) => ({ tasksByDate: removeIds(s.tasksByDate, ids) }));
  },

  reset() {
    set({ tasksByDate: {}, loadedMonths: new Set() });
  },
}));

/** The month key of a day, for callers that track which months they asked for. */
export function monthKeyOf(day: Day): string {
  return typeof day === 'string' ? day.slice(0, 7) : toMonthKey(day);
}

/** Removes a workspace's tasks from the local database, then from the store. */
export async function sweepWorkspaceTasks(workspaceId: string): Promise<void> {
  await taskContext.repository().deleteTasksBySubAccount(workspaceId);
  useTaskStore.getState().dropWorkspace(workspaceId);
}

/** How the sync engine reaches the task store. */
export const taskKindStore: KindStore<'task'> = {
  merge: (records, replace) => useTaskStore.getState().mergeTasks(records, replace),
  hydrate: (records) => useTaskStore.getState().hydrate(records),
};
