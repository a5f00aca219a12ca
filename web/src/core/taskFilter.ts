// The task filter, the tag counts of the filter bar and the importance/urgency quadrants, decided by
// the core (core/tasks/task_filter.h). A screen hands its whole list over in one call; only the
// fields the rules read cross the boundary, and the answers map back to the caller's own objects.
import { wasm } from './module';
import { answerOrThrow } from './result';

export type FilterPriority = 'high' | 'medium' | 'low';
export type FilterCompletion = '' | 'done' | 'undone';

/** The selection a task is matched against; empty lists and '' select nothing. */
export interface TaskFilterRule {
  tags: readonly string[];
  priorities: readonly FilterPriority[];
  completion: FilterCompletion;
}

/** The fields of a task the filter reads. */
export interface FilterFields {
  tags: readonly string[];
  priority: string;
  completed: boolean;
}

/**
 * For every task, whether it matches: it carries one of the selected tags (when any are
 * selected), has one of the selected priorities (likewise), and is completed or open as asked.
 */
export function matchesFilter(tasks: readonly FilterFields[], filter: TaskFilterRule): boolean[] {
  if (tasks.length === 0) return [];
  return answerOrThrow<boolean[]>(
    wasm().matchesFilter(
      JSON.stringify(
        tasks.map((t) => ({ tags: t.tags, priority: t.priority, completed: t.completed })),
      ),
      JSON.stringify({
        tags: filter.tags,
        priorities: filter.priorities,
        completion: filter.completion,
      }),
    ),
    'a task list or a filter',
  );
}

export interface TagCount {
  tag: string;
  /** The number of tasks carrying the tag. */
  count: number;
}

// The core breaks ties of equal counts by code point, the only order it can know; the bar lists
// tags in the reader's text order, which for Chinese tags is by reading (pinyin), so ties are put
// in this order here and nowhere else.
const TAG_ORDER = new Intl.Collator('zh-CN');

/** Every tag of the tasks with its count: most used first, ties in Chinese text order. */
export function tagCounts(tasks: readonly { tags: readonly string[] }[]): TagCount[] {
  if (tasks.length === 0) return [];
  const counted = answerOrThrow<TagCount[]>(
    wasm().tagCounts(JSON.stringify(tasks.map((t) => ({ tags: t.tags })))),
    'a task list',
  );
  const out: TagCount[] = [];
  for (let from = 0; from < counted.length;) {
    let to = from + 1;
    while (to < counted.length && counted[to]!.count === counted[from]!.count) to += 1;
    out.push(...counted.slice(from, to).sort((a, b) => TAG_ORDER.compare(a.tag, b.tag)));
    from = to;
  }
  return out;
}

/** The fields of a task the quadrants read. */
export interface QuadrantFields {
  date: string;
  priority: string;
  completed: boolean;
  finished: boolean;
  deleted_at: number | null;
}

/** The quadrants in their places on the 2 × 2 grid: top left, top right, bottom left, bottom right. */
export const QUADRANTS = ['importantUrgent', 'important', 'urgent', 'neither'] as const;
export type Quadrant = (typeof QUADRANTS)[number];

export interface QuadrantRow<T> {
  task: T;
  /** Dated before today. */
  overdue: boolean;
}

export type QuadrantLists<T> = Record<Quadrant, QuadrantRow<T>[]>;

/**
 * The open tasks (not deleted, completed or finished, dated by a real day) in their quadrants on
 * `today`: important is priority "high", urgent is dated today or earlier. Each list by date,
 * then priority high, medium, low, none.
 */
export function quadrants<T extends QuadrantFields>(
  tasks: readonly T[],
  today: string,
): QuadrantLists<T> {
  const lists = answerOrThrow<{ index: number; overdue: boolean }[][]>(
    wasm().quadrants(
      JSON.stringify(
        tasks.map((t) => ({
          date: t.date,
          priority: t.priority,
          completed: t.completed,
          finished: t.finished,
          deleted_at: t.deleted_at,
        })),
      ),
      today,
    ),
    'a task list or today',
  );
  const out = {} as QuadrantLists<T>;
  QUADRANTS.forEach((q, i) => {
    out[q] = lists[i]!.map(({ index, overdue }) => ({ task: tasks[index]!, overdue }));
  });
  return out;
}
