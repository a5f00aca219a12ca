// Automatic postponing at start-up and the review plan, computed by the core
// (core/tasks/postpone.h). Tasks cross whole, so fields this code does not know survive; the
// caller reads the window's tasks, writes what the plan gives, then records the run's date.
import { wasm } from './module';
import { answerOrNull } from './result';

export interface PostponeWrite<T> {
  /** "rolled": a repeating task moved on; "postponed": a one-off task moved to today. */
  kind: 'rolled' | 'postponed';
  task: T;
  /** The version handed in, the base of the write. */
  previous: T;
}

export interface PostponePlan<T> {
  /** The last run was today: write nothing, not even the run's date. */
  alreadyRan: boolean;
  /** Rolled repeating tasks first, then postponed one-off tasks, each in the order handed in. */
  writes: PostponeWrite<T>[];
  /** To be stored as the last run's date once every write has been made (also when there were
   * none); null when the last run was today. */
  runDate: string | null;
}

export interface PostponeOptions {
  /** The display setting: whether open one-off tasks roll to today. */
  autoPostpone: boolean;
  /** Date key of the current day. */
  today: string;
  /** Current time in epoch milliseconds; every changed task gets it as `updated_at`. */
  now: number;
  /** Date key of the last completed run, or null when there was none. */
  lastRun: string | null;
}

interface CorePlan {
  alreadyRan: boolean;
  writes: { kind: 'rolled' | 'postponed'; index: number; task: unknown }[];
  runDate: string | null;
}

/** The first and last date keys of the days a run examines (today − 3 … today − 1). */
export function postponeWindow(today: string): { first: string; last: string } | null {
  const window = answerOrNull<[string, string]>(wasm().postponeWindow(today));
  if (!window) return null;
  const [first, last] = window;
  return { first, last };
}

/** The next version of a repeating task; null when it does not repeat or is finished, or when
 * `today` is not a date key or `now` not a moment. */
export function rollRecurringTask<T extends object>(task: T, today: string, now: number): T | null {
  return answerOrNull<T>(wasm().rollRecurringTask(JSON.stringify(task), today, now));
}

/**
 * What the day's run writes, given the tasks of the window; null when `today` is not a date key
 * or `now` not a whole number.
 */
export function planAutoPostpone<T extends object>(
  tasks: readonly T[],
  options: PostponeOptions,
): PostponePlan<T> | null {
  const plan = answerOrNull<CorePlan>(
    wasm().planAutoPostpone(
      JSON.stringify(tasks),
      options.autoPostpone,
      options.today,
      options.now,
      options.lastRun ?? '',
    ),
  );
  if (!plan) return null;
  return {
    alreadyRan: plan.alreadyRan,
    writes: plan.writes.map((w) => ({
      kind: w.kind,
      task: w.task as T,
      previous: tasks[w.index] as T,
    })),
    runDate: plan.runDate,
  };
}

export interface ReviewStep {
  /** 1 to 6. */
  step: number;
  /** Days after the first study date. */
  offset: number;
  date: string;
  /** "【复习·第{step}轮】" and the trimmed name. */
  content: string;
}

/**
 * The six review tasks of a study item; `firstDate` that is not a real date key means today.
 * Empty for a blank name; null when `today` is not a date key.
 */
export function reviewPlan(name: string, firstDate: string, today: string): ReviewStep[] | null {
  return answerOrNull<ReviewStep[]>(wasm().reviewPlan(name, firstDate, today));
}
