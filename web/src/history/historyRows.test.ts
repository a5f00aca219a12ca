import { describe, expect, it } from 'vitest';
import type { Snapshot, SyncKind } from '../store';
import { taskRecord } from '../tasks/testTasks';
import {
  relativeTime,
  rowFromSnapshot,
  rowsFromHistoryAnswer,
  summarise,
  summariseSnapshotText,
  UNREADABLE_SNAPSHOT,
} from './historyRows';

describe('summaries of kept versions', () => {
  it.each<[SyncKind, Record<string, unknown>, string]>([
    ['task', { content: '买菜', date: '2024-05-01' }, '买菜 · 2024-05-01'],
    ['anniversary', { title: '结婚纪念日' }, '结婚纪念日'],
    ['note', { title: '读书笔记' }, '读书笔记'],
    ['note', { title: '' }, '(未命名笔记)'],
    ['note', { title: '  ' }, '(未命名笔记)'],
    ['class', { name: '高等数学' }, '高等数学'],
    ['class', { name: '' }, '(未命名课程)'],
    ['habit', { name: '早起' }, '早起'],
    ['focus', { date: '2024-05-02', sessions: [] }, '专注记录 · 2024-05-02'],
    ['reminder', { content: '交房租' }, '交房租'],
    // A damaged version: fields that are no texts read as empty instead of "[object Object]".
    ['task', { content: { x: 1 }, date: 20240501 }, ' · '],
    ['class', {}, '(未命名课程)'],
  ])('%s %j reads %s', (kind, record, summary) => {
    expect(summarise(kind, record)).toBe(summary);
  });

  it.each<[unknown, string]>([
    ['{"content":"买菜","date":"2024-05-01"}', '买菜 · 2024-05-01'],
    [{ content: '买菜', date: '2024-05-01' }, '买菜 · 2024-05-01'],
    ['{"content":', UNREADABLE_SNAPSHOT],
    ['', UNREADABLE_SNAPSHOT],
    ['"买菜"', UNREADABLE_SNAPSHOT],
    ['null', UNREADABLE_SNAPSHOT],
    ['[1,2]', UNREADABLE_SNAPSHOT],
    [undefined, UNREADABLE_SNAPSHOT],
  ])('the service text %j of a task reads %s', (snapshot, summary) => {
    expect(summariseSnapshotText('task', snapshot)).toBe(summary);
  });
});

describe('relative times', () => {
  const now = new Date(2024, 4, 9, 12, 0, 0).getTime();
  const s = 1_000;
  const m = 60 * s;
  const h = 60 * m;
  const d = 24 * h;
  it.each([
    [0, '刚刚'],
    [59 * s, '刚刚'],
    [-5 * m, '刚刚'],
    [60 * s, '1 分钟前'],
    [90 * s, '1 分钟前'],
    [59 * m + 59 * s, '59 分钟前'],
    [h, '1 小时前'],
    [23 * h + 59 * m, '23 小时前'],
    [d, '1 天前'],
    [6 * d + 23 * h, '6 天前'],
    [7 * d, '2024/5/2'],
    [8 * d, '2024/5/1'],
  ])('%d ms ago reads %s', (ago, text) => {
    expect(relativeTime(now - ago, now)).toBe(text);
  });
});

describe('rows', () => {
  it('takes a local snapshot’s id, kind, summary, reason and time', () => {
    const snapshot: Snapshot = {
      id: 7,
      entity: 'task',
      recordId: 't1',
      snapshot: taskRecord('t1', { content: '买菜', date: '2024-05-01' }),
      reason: 'delete',
      createdAt: 1_234,
    };
    expect(rowFromSnapshot(snapshot)).toEqual({
      key: '7',
      source: 'local',
      kind: 'task',
      summary: '买菜 · 2024-05-01',
      deleted: true,
      time: 1_234,
    });
    expect(rowFromSnapshot({ ...snapshot, reason: 'update' }).deleted).toBe(false);
  });

  it('reads the service’s items, leaving out those nothing here could restore', () => {
    const rows = rowsFromHistoryAnswer({
      items: [
        { id: 'h1', entity: 'note', action: 'update', snapshot: '{"title":""}', created_at: 5 },
        { id: 'h2', entity: 'task', action: 'delete', snapshot: 'oops', created_at: 4 },
        { id: 'h3', entity: 'calendar', action: 'update', snapshot: '{}', created_at: 3 },
        { entity: 'task', action: 'update', snapshot: '{}', created_at: 2 },
        'h4',
      ],
    });
    expect(rows).toEqual([
      {
        key: 'h1',
        source: 'cloud',
        kind: 'note',
        summary: '(未命名笔记)',
        deleted: false,
        time: 5,
      },
      {
        key: 'h2',
        source: 'cloud',
        kind: 'task',
        summary: UNREADABLE_SNAPSHOT,
        deleted: true,
        time: 4,
      },
    ]);
  });

  it.each([[null], [{}], [{ items: 'none' }], ['']])(
    'an answer %j without an item list fails',
    (answer) => {
      expect(() => rowsFromHistoryAnswer(answer)).toThrow();
    },
  );
});
