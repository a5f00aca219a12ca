// ClassStore: every live course of the signed-in account in memory, and the only way the
// interface changes a course. An operation changes the list at once, then hands the record to the
// sync engine's `enqueueClass`, which writes it with its pending row and merges it back here. A
// failed write reaches the caller; the in-memory change stays.
//
// The list is kept newest first (by `created_at`), so a new course stands at the front and the
// order never depends on which device or merge delivered a record.
import { create } from 'zustand';
import type { ClassEntry, WeekPattern } from '../../store';
import { enqueueClass, mergeRecordList, syncContext, type KindStore } from '../../sync/syncEngine';
import { taskContext } from '../../tasks/taskStore';

export const DEFAULT_COURSE_COLOR = '#0d9488';

/** What a course is made from; the optional members have defaults (see `create`). */
export interface ClassInput {
  name: string;
  weekday: number;
  period: number;
  start_time: string;
  end_time: string;
  location?: string;
  teacher?: string;
  color?: string;
  week_pattern?: WeekPattern;
  sub_account_id?: string | null;
}

export interface ClassState {
  classes: ClassEntry[];
  loaded: boolean;

  /** Reads every live course from the local database, once. */
  fetchAll(): Promise<void>;
  create(input: ClassInput): Promise<ClassEntry>;
  /**
   * Name, weekday, period and times are replaced; location, teacher, colour and pattern only
   * when given; the workspace whenever the input has that member.
   */
  update(id: string, input: ClassInput): Promise<ClassEntry>;
  /** Soft delete: the tombstone is written and synchronised, the course leaves the list. */
  remove(id: string): Promise<void>;
  reset(): void;
  /** The live courses read at the sync engine's hydrate. */
  hydrate(records: readonly ClassEntry[]): void;
  /** Store merge: newer wins, unless `replace` says the records are what the database holds. */
  merge(records: readonly ClassEntry[], replace?: boolean): void;
}

/** What the store needs from the rest of the interface. */
export const classContext = {
  /** The signed-in account, as the shell tells the task store. */
  userId: (): string => taskContext.userId(),
  enqueue: (record: ClassEntry, previous: ClassEntry | null): Promise<void> =>
    enqueueClass(record, previous),
};

function newestFirst(list: readonly ClassEntry[]): ClassEntry[] {
  return [...list].sort((a, b) => b.created_at - a.created_at);
}

function unknownCourse(id: string): Error {
  return new Error(`no course with id ${id}`);
}

export const useClassStore = create<ClassState>()((set, get) => ({
  classes: [],
  loaded: false,

  async fetchAll() {
    if (get().loaded) return;
    const records = await syncContext.repository().allRecords('class');
    set({ classes: newestFirst(records), loaded: true });
  },

  async create(input) {
    const now = syncContext.now();
    const entry: ClassEntry = {
      id: syncContext.newId(),
      user_id: classContext.userId(),
      name: input.name.trim(),
      weekday: input.weekday,
      period: input.period,
      start_time: input.start_time,
      end_time: input.end_time,
      location: input.location ?? '',
      teacher: input.teacher ?? '',
      color: input.color ?? DEFAULT_COURSE_COLOR,
      week_pattern: input.week_pattern ?? 'all',
      sub_account_id: input.sub_account_id ?? null,
      created_at: now,
      updated_at: now,
      deleted_at: null,
    };
    set((s) => ({ classes: [entry, ...s.classes] }));
    await classContext.enqueue(entry, null);
    return entry;
  },

  async update(id, input) {
    const old = get().classes.find((c) => c.id === id);
    if (!old) throw unknownCourse(id);
    const next: ClassEntry = {
      ...old,
      name: input.name.trim(),
      weekday: input.weekday,
      period: input.period,
      start_time: input.start_time,
      end_time: input.end_time,
      location: input.location ?? old.location,
      teacher: input.teacher ?? old.teacher,
      color: input.color ?? old.color,
      week_pattern: input.week_pattern ?? old.week_pattern,
      sub_account_id:
        'sub_account_id' in input ? (input.sub_account_id ?? null) : old.sub_account_id,
      updated_at: syncContext.now(),
    };
    set((s) => ({ classes: s.classes.map((c) => (c.id === id ? next : c)) }));
    await classContext.enqueue(next, old);
    return next;
  },

  async remove(id) {
    const old = get().classes.find((c) => c.id === id);
    if (!old) throw unknownCourse(id);
    const now = syncContext.now();
    const tombstone: ClassEntry = { ...old, deleted_at: now, updated_at: now };
    set((s) => ({ classes: s.classes.filter((c) => c.id !== id) }));
    await classContext.enqueue(tombstone, old);
  },

  reset() {
    set({ classes: [], loaded: false });
  },

  hydrate(records) {
    set({ classes: newestFirst(records), loaded: true });
  },

  merge(records, replace = false) {
    set((s) => {
      const merged = mergeRecordList(s.classes, records, replace);
      return merged === s.classes ? s : { classes: newestFirst(merged) };
    });
  },
}));

/** The sync engine's way into the course list (register it for the kind "class"). */
export const classKindStore: KindStore<'class'> = {
  merge: (records, replace) => useClassStore.getState().merge(records, replace),
  hydrate: (records) => useClassStore.getState().hydrate(records),
};
