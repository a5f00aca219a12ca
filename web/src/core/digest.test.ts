import { beforeAll, describe, expect, it } from 'vitest';
import { digestAnniversaryCount, digestDue, digestMinutes, digestText } from './digest';
import { CoreRefusal } from './result';
import { initCoreForTests } from './testCases';

beforeAll(initCoreForTests);

describe('daily digest through the core', () => {
  it.each([
    ['21:15', 1275],
    ['00:00', 0],
    ['7:30', 480],
    ['', 480],
    ['07:30 ', 480],
  ])('digest time %j is %i minutes', (time, minutes) => {
    expect(digestMinutes(time)).toBe(minutes);
  });

  it.each([
    [479, '08:00', '', false],
    [480, '08:00', '', true],
    [600, '08:00', '2025-03-10', false],
    [600, '08:00', '2025-03-09', true],
    // No clock gives these minutes; they are refused, never due.
    [1440, '08:00', '', false],
    [Number.NaN, '08:00', '', false],
    [480.5, '08:00', '', false],
  ])('at minute %d with %j, last %j: due %j', (now, time, last, due) => {
    expect(digestDue(now, time, last, '2025-03-10')).toBe(due);
  });

  it('joins the parts with counts above 0; null when there are none; refuses a negative count', () => {
    expect(digestText({ tasks: 2, reminders: 1, anniversaries: 1 })).toBe(
      '今日 2 项任务 · 1 个提醒 · 1 个纪念日',
    );
    expect(digestText({ tasks: 0, reminders: 0, anniversaries: 3 })).toBe('今日 3 个纪念日');
    expect(digestText({ tasks: 0, reminders: 0, anniversaries: 0 })).toBeNull();
    expect(() => digestText({ tasks: -1, reminders: 0, anniversaries: 0 })).toThrow(CoreRefusal);
  });

  it('counts each anniversary with a label today once, deleted ones not at all', () => {
    const list = [
      { target_date: '2025-03-03', rules: ['countup'], calendar: 'solar' },
      { target_date: '2024-03-10', rules: ['monthly', 'yearly'], calendar: 'solar' },
      { target_date: '2024-03-11', rules: ['yearly'], calendar: 'solar' },
      { target_date: '2025-03-01', rules: ['countup'], calendar: 'solar', deleted_at: 5 },
    ];
    expect(digestAnniversaryCount(list, '2025-03-10')).toBe(2);
    expect(() => digestAnniversaryCount(list, '2025-02-30')).toThrow(CoreRefusal);
  });
});
