// The statistics wrappers: what the line lists carry across, the figures read back into their
// shapes, and the created counts binned by this process's own local midnights.
import { beforeAll, describe, expect, it } from 'vitest';
import { localDate } from './dates';
import {
  statisticsCreatedMoments,
  statisticsFigures,
  statisticsFocusList,
  statisticsTaskList,
  statisticsUpcoming,
  yearCompletions,
  type StatisticsTask,
} from './statistics';
import { initCoreForTests } from './testCases';

beforeAll(initCoreForTests);

const task = (date: string, completed: boolean, fields: Partial<StatisticsTask> = {}) => ({
  date,
  completed,
  created_at: 0,
  ...fields,
});

describe('line lists', () => {
  it('leave deleted records out and blank what a line cannot carry', () => {
    expect(
      statisticsTaskList([
        task('2025-03-12', true, { created_at: 1741737600000 }),
        task('2025-03-12', true, { deleted_at: 5 }),
        task('2025-03-12\t1', false, { created_at: 1.5 }),
      ]),
    ).toBe('2025-03-12\t1\n\t0\n');
    expect([
      ...statisticsCreatedMoments([
        task('2025-03-12', true, { created_at: 1741737600000 }),
        task('2025-03-12', true, { deleted_at: 5, created_at: 7 }),
        task('2025-03-13', false, { created_at: 1.5 }),
      ]),
    ]).toEqual([1741737600000, 1.5]);
    expect(
      statisticsFocusList([
        { date: '2025-03-12', sessions: [{ m: 25 }, { m: 24.6 }] },
        { date: '2025-03-11', sessions: [] },
        { date: '2025-03-10', sessions: [{ m: 5 }], deleted_at: 9 },
      ]),
    ).toBe('2025-03-12\t25,25\n2025-03-11\t\n');
  });
});

describe('statisticsFigures', () => {
  it('reads every section back, created counts by local day', () => {
    const figures = statisticsFigures({
      tasks: [
        task('2025-03-11', true, { created_at: localDate(2025, 3, 12, 0, 0, 0, 0).getTime() }),
        task('2025-03-11', false, {
          created_at: localDate(2025, 3, 11, 23, 59, 59, 999).getTime(),
        }),
        task('2025-03-12', false, { created_at: localDate(2025, 3, 13).getTime() }),
      ],
      focusDays: [{ date: '2025-03-12', sessions: [{ m: 25 }, { m: 20 }] }],
      anniversaries: [
        {
          id: 'a',
          title: '生日',
          target_date: '2000-03-13',
          rules: ['yearly'],
          category: 'birthday',
          calendar: 'solar',
          color: '#3b82f6',
        },
      ],
      today: '2025-03-12',
    });
    expect(figures.yearHeat).toHaveLength(364);
    expect(figures.yearHeat.find((s) => s.date === '2025-03-11')).toEqual({
      date: '2025-03-11',
      count: 1,
      level: 1,
      tip: '3月11日 · 完成 1 项',
    });
    expect(figures.week).toEqual({ done: 1, total: 3, percent: 33 });
    expect(figures.arrow).toBeNull();
    expect(figures.bars.days.slice(-2)).toEqual([
      { date: '2025-03-11', created: 1, completed: 1, tip: '3月11日 · 创建 1 / 完成 1' },
      { date: '2025-03-12', created: 1, completed: 0, tip: '3月12日 · 创建 1 / 完成 0' },
    ]);
    expect(figures.upcoming).toEqual([
      { date: '2025-03-13', short: '3月13日', title: '生日', label: '25 周年', color: '#3b82f6' },
    ]);
    expect(figures.focus.todayMinutes).toBe(45);
    expect(figures.focus.todaySessions).toBe(2);
    expect(figures.focus.trend.weeks.at(-1)).toEqual({
      monday: '2025-03-10',
      minutes: 45,
      sessions: 2,
      tip: '2025-03-10 起 · 专注 45 分钟 / 2 番茄',
    });
  });

  it('refuses a today that names no day', () => {
    expect(() =>
      statisticsFigures({ tasks: [], focusDays: [], anniversaries: [], today: '2025-02-30' }),
    ).toThrow();
    expect(() => statisticsUpcoming([], '2025-02-30')).toThrow();
  });
});

describe('yearCompletions', () => {
  it('counts completed tasks per day of the year with their shades', () => {
    const year = yearCompletions(
      [
        ...Array.from({ length: 6 }, () => task('2024-02-29', true)),
        task('2024-02-29', false),
        task('2024-12-31', true),
        task('2025-01-01', true),
      ],
      2024,
    );
    expect(Object.keys(year.days)).toHaveLength(366);
    expect(year.days['2024-02-29']).toEqual([6, 4]);
    expect(year.days['2024-12-31']).toEqual([1, 1]);
    expect(year.days['2024-03-01']).toEqual([0, 0]);
    expect(year.months[1]).toBe(6);
    expect(year.total).toBe(7);
  });
});
