import { beforeAll, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { taskRecord } from '../tasks/testTasks';
import { fakeHostChannel } from './hostFake';
import { startWidgetFeed, widgetDateLabel, widgetSummary, type WidgetSummary } from './widget';

beforeAll(initCoreForTests);

describe('widgetSummary', () => {
  it('labels the day with its weekday', () => {
    expect(widgetDateLabel('2026-12-16')).toBe('12月16日 · 周三');
    expect(widgetDateLabel('2027-01-03')).toBe('1月3日 · 周日');
  });

  it('shows four of the day in display order and counts all live, unfinished tasks', () => {
    const day = '2026-12-16';
    const tasks = [
      taskRecord('late', { date: day, time: '21:00', completed: true }),
      taskRecord('early', { date: day, time: '08:00' }),
      taskRecord('gone', { date: day, deleted_at: 5 }),
      taskRecord('ended', { date: day, finished: true, completed: true }),
      taskRecord('noon', { date: day, time: '12:00', completed: true }),
      taskRecord('allday', { date: day }),
      taskRecord('nine', { date: day, time: '09:00' }),
    ];
    const summary = widgetSummary(day, tasks, { title: '考研', days: 9, date: '2026-12-25' }, 42);
    expect(summary).toEqual({
      date: day,
      date_label: '12月16日 · 周三',
      tasks: summary.tasks,
      done: 2,
      total: 5,
      countdown: { title: '考研', days: 9, date: '2026-12-25' },
      updated_at: 42,
    });
    expect(summary.tasks).toEqual([
      { content: 'allday', completed: false },
      { content: 'early', completed: false },
      { content: 'nine', completed: false },
      { content: 'noon', completed: true },
    ]);
  });
});

describe('startWidgetFeed', () => {
  it('sends one summary per burst of changes, every 5 minutes and when the page shows again', async () => {
    vi.useFakeTimers();
    try {
      const sent: WidgetSummary[] = [];
      const channel = fakeHostChannel({
        invoke: async (method, params) => {
          expect(method).toBe('update_widget');
          sent.push(JSON.parse(String(params?.['payload'])) as WidgetSummary);
          if (sent.length === 2) throw new Error('widget gone');
          return null;
        },
        listen: () => () => undefined,
      });
      let change: () => void = () => undefined;
      const doc = new EventTarget() as EventTarget & { visibilityState: DocumentVisibilityState };
      doc.visibilityState = 'visible';
      let n = 0;
      const stop = startWidgetFeed({
        channel,
        summary: () => widgetSummary('2026-12-16', [], null, ++n),
        sources: [
          (listener) => {
            change = listener;
            return () => (change = () => undefined);
          },
        ],
        doc,
      });
      change();
      await vi.advanceTimersByTimeAsync(500);
      change();
      expect(sent).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(sent.map((s) => s.updated_at)).toEqual([1]);

      await vi.advanceTimersByTimeAsync(300_000);
      expect(sent).toHaveLength(2);
      doc.dispatchEvent(new Event('visibilitychange'));
      await vi.advanceTimersByTimeAsync(1_000);
      expect(sent).toHaveLength(3);

      stop();
      change();
      doc.dispatchEvent(new Event('visibilitychange'));
      await vi.advanceTimersByTimeAsync(600_000);
      expect(sent).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
