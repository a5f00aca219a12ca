// The day's automatic postponing, run once at start-up after the stores are hydrated: repeating
// tasks of the last three days roll on to their next occurrence, and, with the setting on, open
// one-off tasks of those days move to today. The plan itself is the core's; this applies it
// through the task store and records the run only once every write has been handed over, so an
// interrupted run is repeated at the next start.
import { planAutoPostpone, postponeWindow, toDateKey } from '../core';
import type { Task } from '../store';
import { taskContext, useTaskStore } from './taskStore';

/** Meta key holding the date key of the last day the run went to its end. */
export const LAST_POSTPONE_KEY = 'lastPostponeDate';

/** Runs the day's postponing; returns the number of tasks it changed. */
export async function autoPostpone(now: number, postponeOneOffs: boolean): Promise<number> {
  const repo = taskContext.repository();
  const today = toDateKey(new Date(now));
  const lastRun = await repo.getMeta(LAST_POSTPONE_KEY);
  if (lastRun === today) return 0;
  const window = postponeWindow(today);
  if (!window) return 0;
  const tasks = await repo.tasksByDateRange(window.first, window.last);
  const plan = planAutoPostpone<Task>(tasks, {
    autoPostpone: postponeOneOffs,
    today,
    now,
    lastRun,
  });
  if (!plan || plan.alreadyRan) return 0;
  if (plan.writes.length > 0) {
    // Shown at once: every changed task leaves its old day and stands under its new one.
    useTaskStore.getState().mergeTasks(plan.writes.map((w) => w.task));
    for (const write of plan.writes) await taskContext.enqueue(write.task, write.previous);
  }
  if (plan.runDate) await repo.setMeta(LAST_POSTPONE_KEY, plan.runDate);
  return plan.writes.length;
}
