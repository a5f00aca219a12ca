// ClassStore: every live course of the signed-in account in memory, and the only way the
// interface changes a course. An operation changes the list at once, then hands the record to the
// sync engine's `enqueueClass`, which writes it with its pending row and merges it back here. A
// failed write reaches the caller; the in-memory change stays.
//
// The list is kept newest first (by `created_at`), so a new course stands at the front and the
// order never depends on which device or merge delivered a record.
import { create } from 'zustand';
import type { ClassEntry, WeekPattern } from '../../store';
import { syncContext } from '../../sync/syncEngine';
import {
  kindStoreOf,
  newRecordFields,
  publicListOperations,
  recordContext,
  recordListOperations,
  workspaceAfter,
  type RecordListOperations,
  type WorkspaceInput,
} from '../recordList';

export const DEFAULT_COURSE_COLOR = '#0d9488';

/** What a course is made from; the optional members have defaults (see `create`). */
export interface ClassInput extends WorkspaceInput {
  name: string;
  weekday: number;
  period: number;
  start_time: string;
  end_time: string;
  location?: string;
  teacher?: string;
  color?: string;
  week_pattern?: WeekPattern;
}

export interface ClassState extends Omit<RecordListOperations<ClassEntry>, 'save' | 'add'> {
  classes: ClassEntry[];
  loaded: boolean;

  create(input: ClassInput): Promise<ClassEntry>;
  /**
   * Name, weekday, period and times are replaced; location, teacher, colour and pattern only
   * when given; the workspace whenever the input gives one.
   */
  update(id: string, input: ClassInput): Promise<ClassEntry>;
}

export const classContext = recordContext('class');

function newestFirst(list: readonly ClassEntry[]): ClassEntry[] {
  return [...list].sort((a, b) => b.created_at - a.created_at);
}

function unknownCourse(id: string): Error {
  return new Error(`no course with id ${id}`);
}

export const useClassStore = create<ClassState>()((set, get) => {
  const list = recordListOperations({
    kind: 'class',
    field: 'classes',
    context: classContext,
    order: newestFirst,
    get,
    set,
  });
  return {
    classes: [],
    loaded: false,
    ...publicListOperations(list),

    create(input) {
      return list.add({
        ...newRecordFields(classContext, { sub_account_id: input.sub_account_id ?? null }),
        name: input.name.trim(),
        weekday: input.weekday,
        period: input.period,
        start_time: input.start_time,
        end_time: input.end_time,
        location: input.location ?? '',
        teacher: input.teacher ?? '',
        color: input.color ?? DEFAULT_COURSE_COLOR,
        week_pattern: input.week_pattern ?? 'all',
      });
    },

    update(id, input) {
      const old = get().classes.find((c) => c.id === id);
      if (!old) return Promise.reject(unknownCourse(id));
      return list.save(
        {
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
          sub_account_id: workspaceAfter(input, old),
          updated_at: syncContext.now(),
        },
        old,
      );
    },

    remove(id) {
      if (!get().classes.some((c) => c.id === id)) return Promise.reject(unknownCourse(id));
      return list.remove(id);
    },
  };
});

/** The sync engine's way into the course list (register it for the kind "class"). */
export const classKindStore = kindStoreOf<'class'>(() => useClassStore.getState());
