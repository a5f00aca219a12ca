// The wasm build answers the same task-filter table as the native tests (core/testdata), and the
// wrapper puts ties of tag counts in Chinese text order.
import { beforeAll, describe, expect, it } from 'vitest';
import { wasm } from './module';
import { CoreRefusal } from './result';
import {
  matchesFilter,
  quadrants,
  QUADRANTS,
  tagCounts,
  type FilterFields,
  type QuadrantFields,
  type TaskFilterRule,
} from './taskFilter';
import { initCoreForTests, loadCases } from './testCases';

interface Table {
  matchesFilter: { name: string; filter: Partial<TaskFilterRule>; task: object; want: boolean }[];
  tagCounts: { name: string; tasks: { tags?: unknown }[]; want: [string, number][] }[];
  quadrants: {
    name: string;
    today: string;
    tasks: (Partial<QuadrantFields> & { id: string })[];
    want: string[][];
    overdue: string[];
  }[];
}

const table = loadCases<Table>('task_filter_cases.json');

beforeAll(initCoreForTests);

const rule = (f: Partial<TaskFilterRule>): TaskFilterRule => ({
  tags: [],
  priorities: [],
  completion: '',
  ...f,
});

describe('matchesFilter', () => {
  it.each(table.matchesFilter)('$name', ({ filter, task, want }) => {
    // The cases hold raw records; the wrapper hands over exactly the three fields it names.
    const answer = JSON.parse(wasm().matchesFilter(JSON.stringify([task]), JSON.stringify(filter)));
    expect(answer).toEqual({ ok: [want] });
  });

  it('answers a whole list in one call, task by task', () => {
    const tasks: FilterFields[] = [
      { tags: ['b'], priority: 'high', completed: false },
      { tags: ['b'], priority: 'medium', completed: false },
      { tags: ['c'], priority: 'high', completed: false },
    ];
    expect(matchesFilter(tasks, rule({ tags: ['a', 'b'], priorities: ['high'] }))).toEqual([
      true,
      false,
      false,
    ]);
    expect(matchesFilter([], rule({ tags: ['a'] }))).toEqual([]);
  });

  it('a filter the core cannot read is a fault of this program, never a silent answer', () => {
    const bad = { ...rule({}), completion: 'maybe' } as unknown as TaskFilterRule;
    expect(() => matchesFilter([{ tags: [], priority: '', completed: false }], bad)).toThrow(
      CoreRefusal,
    );
  });
});

describe('tagCounts', () => {
  it.each(table.tagCounts)('$name', ({ tasks, want }) => {
    // Raw records, as the native test reads them.
    const answer = JSON.parse(wasm().tagCounts(JSON.stringify(tasks))) as {
      ok: { tag: string; count: number }[];
    };
    expect(answer.ok.map((c) => [c.tag, c.count])).toEqual(want);
  });

  it('orders ties by reading, not by code point: 啊 (a) before 八 (ba) before 词 (ci)', () => {
    // By code point 八 U+516B < 啊 U+554A < 词 U+8BCD; the more used tag stays first.
    const tasks = [{ tags: ['词', '八', '啊', '多'] }, { tags: ['多'] }];
    expect(tagCounts(tasks)).toEqual([
      { tag: '多', count: 2 },
      { tag: '啊', count: 1 },
      { tag: '八', count: 1 },
      { tag: '词', count: 1 },
    ]);
  });
});

describe('quadrants', () => {
  it.each(table.quadrants)('$name', ({ today, tasks, want, overdue }) => {
    const full = tasks.map((t) => ({
      completed: false,
      finished: false,
      deleted_at: null,
      priority: '',
      date: '',
      ...t,
    }));
    const got = quadrants(full, today);
    expect(QUADRANTS.map((q) => got[q].map((r) => r.task.id))).toEqual(want);
    const late = QUADRANTS.flatMap((q) => got[q].filter((r) => r.overdue).map((r) => r.task.id));
    expect(late.sort()).toEqual([...overdue].sort());
  });

  it('hands back the caller’s own objects', () => {
    const task = {
      id: 'x',
      date: '2026-03-09',
      priority: 'high',
      completed: false,
      finished: false,
      deleted_at: null,
    };
    expect(quadrants([task], '2026-03-10').importantUrgent[0]!.task).toBe(task);
  });

  it('refuses a today that names no day', () => {
    expect(() => quadrants([], '2026-02-30')).toThrow(CoreRefusal);
    expect(JSON.parse(wasm().quadrants('[]', 'x'))).toEqual({ error: 'today is not a date key' });
    expect(JSON.parse(wasm().tagCounts('{'))).toEqual({ error: 'not a list of tasks' });
  });
});
