import { describe, expect, it } from 'vitest';
import {
  normaliseAnniversary,
  normaliseClass,
  normaliseClassConfig,
  normaliseFocusDay,
  normaliseHabit,
  normaliseNote,
  normaliseReminder,
  normaliseTask,
} from './normalise';
import type { StoredRecord } from './records';

describe('task normalisation', () => {
  it.each([
    ['a negative count', -3, 0],
    ['a fraction', 2.7, 2],
    ['a text', '2', 0],
    ['infinity', Infinity, 0],
    ['missing', undefined, 0],
    ['a whole count', 4, 4],
  ])('postpone_count: %s', (_name, stored, read) => {
    expect(normaliseTask({ id: 't', postpone_count: stored }).postpone_count).toBe(read);
  });

  it.each([
    ['urgent', ''],
    ['high', 'high'],
    ['', ''],
    [null, ''],
    ['HIGH', ''],
  ])('priority %j reads as %j', (stored, read) => {
    expect(normaliseTask({ id: 't', priority: stored }).priority).toBe(read);
  });

  it.each([
    ['09:30', '09:30'],
    ['23:59', '23:59'],
    ['24:00', ''],
    ['99:99', ''],
    ['12:60', ''],
    ['9:30', ''],
    ['09:30:00', ''],
    ['０９:３０', ''],
    [930, ''],
    [undefined, ''],
  ])('time %j reads as %j', (stored, read) => {
    expect(normaliseTask({ id: 't', time: stored }).time).toBe(read);
  });

  it.each([
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['daily', 'daily'],
  ])('recurrence %j reads as %j', (stored, read) => {
    expect(normaliseTask({ id: 't', recurrence: stored }).recurrence).toBe(read);
  });

  it('keeps only well-formed subtasks and text tags', () => {
    const read = normaliseTask({
      id: 't',
      subtasks: [{ text: 'a', done: true, extra: 1 }, { text: 3 }, null, ['x'], { done: false }],
      tags: ['工作', 5, null, '学习'],
    });
    expect(read.subtasks).toEqual([{ text: 'a', done: true, extra: 1 }]);
    expect(read.tags).toEqual(['工作', '学习']);
    expect(normaliseTask({ id: 't', subtasks: 'a;b', tags: {} })).toMatchObject({
      subtasks: [],
      tags: [],
    });
  });

  it('reads finished as a boolean and a missing workspace as the main one', () => {
    expect(normaliseTask({ id: 't', finished: 1 })).toMatchObject({
      finished: true,
      sub_account_id: null,
    });
    expect(normaliseTask({ id: 't', sub_account_id: 'ws' }).sub_account_id).toBe('ws');
  });

  it('passes unknown fields through in their places and leaves the stored row alone', () => {
    const stored = { id: 't', zeta: { deep: [1] }, priority: 'urgent', alpha: 'x' };
    const copy = structuredClone(stored);
    const read = normaliseTask(stored);
    expect(Object.keys(read).slice(0, 4)).toEqual(['id', 'zeta', 'priority', 'alpha']);
    expect((read as Record<string, unknown>).zeta).toEqual({ deep: [1] });
    expect(stored).toEqual(copy);
  });
});

describe('countdown day normalisation', () => {
  it.each([
    [
      { category: 'exam', calendar: 'lunar' },
      { category: 'exam', calendar: 'lunar' },
    ],
    [
      { category: 'party', calendar: 'Lunar' },
      { category: 'default', calendar: 'solar' },
    ],
    [{}, { category: 'default', calendar: 'solar', sub_account_id: null }],
    [
      { title: '生日', rules: ['yearly', 3, null], color: '#10B981', target_date: '2000-05-12' },
      { title: '生日', rules: ['yearly'], color: '#10B981', target_date: '2000-05-12' },
    ],
    [
      { title: 7, rules: 'yearly', color: 'red', target_date: 20000512 },
      { title: '', rules: [], color: '#f43f5e', target_date: '' },
    ],
  ])('%j reads as %j', (stored, read) => {
    expect(normaliseAnniversary({ id: 'a', ...stored })).toMatchObject(read);
  });
});

describe('reminder normalisation', () => {
  it.each([
    [
      [3, 1, 3, 31, 0, 2.5],
      [1, 3],
    ],
    [
      [30, '2', 1, null, -1],
      [1, 30],
    ],
    ['1,2', []],
    [undefined, []],
  ])('advance_days %j reads as %j', (stored, read) => {
    expect(normaliseReminder({ id: 'r', advance_days: stored }).advance_days).toEqual(read);
  });
});

describe('note and course normalisation', () => {
  it('fills the workspace and the week pattern only when missing', () => {
    expect(normaliseNote({ id: 'n' }).sub_account_id).toBeNull();
    expect(normaliseClass({ id: 'c' })).toMatchObject({
      sub_account_id: null,
      week_pattern: 'all',
    });
    expect(normaliseClass({ id: 'c', week_pattern: 'odd', sub_account_id: 'w' })).toMatchObject({
      sub_account_id: 'w',
      week_pattern: 'odd',
    });
  });
});

describe('habit normalisation', () => {
  it('keeps check-ins with a date key and the value 1', () => {
    const read = normaliseHabit({
      id: 'h',
      records: { '2024-01-05': 1, '2024-1-6': 1, '2024-01-07': 2, '2024-01-08': '1' },
    });
    expect(read.records).toEqual({ '2024-01-05': 1 });
  });

  it.each([
    ['a list', [1]],
    ['a text', '2024-01-05'],
    ['null', null],
  ])('a map that is %s gives no check-ins', (_name, records) => {
    expect(normaliseHabit({ id: 'h', records }).records).toEqual({});
  });

  it.each<[string, StoredRecord, StoredRecord]>([
    [
      'defaults for a bare row',
      {},
      {
        schedule: 'daily',
        weekly_target: 0,
        archived: false,
        icon: '',
        color: '#14b8a6',
        sub_account_id: null,
      },
    ],
    [
      'valid values kept',
      { schedule: 'weekly', weekly_target: 4, archived: true, icon: '🏃', color: '#000000' },
      { schedule: 'weekly', weekly_target: 4, archived: true, icon: '🏃', color: '#000000' },
    ],
    [
      'bad values repaired',
      { schedule: 'monthly', weekly_target: NaN, icon: 7, color: '' },
      { schedule: 'daily', weekly_target: 0, icon: '', color: '#14b8a6' },
    ],
  ])('%s', (_name, stored, read) => {
    expect(normaliseHabit({ id: 'h', ...stored })).toMatchObject(read);
  });
});

describe('focus day normalisation', () => {
  it('keeps valid sessions in order, the first per start, rebuilt with a task id', () => {
    const read = normaliseFocusDay({
      id: 'f',
      sessions: [
        { s: 100, m: 25, t: 'task-1', extra: true },
        { s: 100, m: 30 },
        { s: 200, m: 0 },
        { s: 300, m: 121 },
        { s: 400, m: 120 },
        { s: '500', m: 25 },
        null,
        { s: 600, m: 1 },
      ],
    });
    expect(read.sessions).toEqual([
      { s: 100, m: 25, t: 'task-1' },
      { s: 400, m: 120, t: null },
      { s: 600, m: 1, t: null },
    ]);
    expect(read.sub_account_id).toBeNull();
  });

  it('reads sessions that are not a list as none', () => {
    expect(normaliseFocusDay({ id: 'f', sessions: { s: 1, m: 2 } }).sessions).toEqual([]);
  });
});

describe('timetable configuration normalisation', () => {
  it('replaces periods that are not a list', () => {
    const periods = [{ name: '第1节', start: '08:00', end: '08:45' }];
    expect(normaliseClassConfig({ id: 'c', periods }).periods).toEqual(periods);
    expect(normaliseClassConfig({ id: 'c', periods: 'x' }).periods).toEqual([]);
  });
});
