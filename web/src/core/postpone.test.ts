import { beforeAll, describe, expect, it } from 'vitest';
import { planAutoPostpone, postponeWindow, reviewPlan, rollRecurringTask } from './postpone';
import { initCoreForTests, loadCases } from './testCases';

type Record = { [field: string]: unknown };
interface PostponeTable {
  rollRecurringTask: {
    n: number;
    about: string;
    today: string;
    now: number;
    task: Record;
    want: Record | null;
  }[];
  planAutoPostpone: {
    n: number;
    about: string;
    today: string;
    now: number;
    autoPostpone: boolean;
    lastRun: string;
    tasks: Record[];
    want: {
      alreadyRan: boolean;
      runDate: string | null;
      writes: { kind: 'rolled' | 'postponed'; index: number; task: Record }[];
    };
  }[];
  reviewPlan: {
    name: string;
    firstDate: string;
    today: string;
    want: { step: number; offset: number; date: string; content: string }[];
  }[];
}

const table = loadCases<PostponeTable>('postpone_cases.json');

beforeAll(initCoreForTests);

describe('automatic postponing in the wasm build', () => {
  it.each(table.rollRecurringTask)('rollRecurringTask $n: $about', ({ task, today, now, want }) => {
    const got = rollRecurringTask(task, today, now);
    expect(got).toEqual(want);
    // Field order survives the trip through the core.
    if (got && want) expect(Object.keys(got)).toEqual(Object.keys(want));
  });

  it.each(table.planAutoPostpone)('planAutoPostpone $n: $about', (c) => {
    const plan = planAutoPostpone(c.tasks, {
      autoPostpone: c.autoPostpone,
      today: c.today,
      now: c.now,
      lastRun: c.lastRun === '' ? null : c.lastRun,
    });
    expect(plan).toEqual({
      alreadyRan: c.want.alreadyRan,
      writes: c.want.writes.map((w) => ({
        kind: w.kind,
        task: w.task,
        previous: c.tasks[w.index],
      })),
      runDate: c.want.runDate,
    });
    // The previous version is the very record handed in, ready to serve as the write's base.
    plan?.writes.forEach((w, i) => expect(w.previous).toBe(c.tasks[c.want.writes[i]!.index]));
  });

  it('examines today − 3 to today − 1', () => {
    expect(postponeWindow('2025-03-01')).toEqual({ first: '2025-02-26', last: '2025-02-28' });
    expect(postponeWindow('2025-3-1')).toBeNull();
  });

  it('refuses a bad today or time instead of guessing', () => {
    const task = { id: 'a', date: '2025-03-04', recurrence: 'daily', completed: false };
    const options = { autoPostpone: true, today: '2025-03-05', now: 1, lastRun: null };
    expect(planAutoPostpone([task], { ...options, today: '2025-02-30' })).toBeNull();
    expect(planAutoPostpone([task], { ...options, now: 1.5 })).toBeNull();
    expect(planAutoPostpone([task], { ...options, now: Number.NaN })).toBeNull();
    expect(rollRecurringTask(task, 'today', 1)).toBeNull();
  });
});

describe('review plan in the wasm build', () => {
  it.each(table.reviewPlan)(
    'reviewPlan("$name", "$firstDate")',
    ({ name, firstDate, today, want }) => {
      expect(reviewPlan(name, firstDate, today)).toEqual(want);
    },
  );
});
