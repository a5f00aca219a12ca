// The ringer with an injected clock and storage over the real reminder store and repository.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { fakeHostChannel } from '../../platform/hostFake';
import { memorySettingsStorage } from '../../shell/settings/storage';
import { useReminderStore } from './reminderStore';
import {
  FIRED_REMINDERS_KEY,
  HAND_OVER_DELAY_MS,
  RINGER_INTERVAL_MS,
  startReminderRinger,
} from './ringer';
import {
  openTestReminderDatabase,
  reminderRecord,
  type TestReminderDatabase,
} from './testReminders';

const DAY = 86_400_000;
const NOW = Date.UTC(2025, 2, 10, 2, 0); // a Monday morning in China

let t: TestReminderDatabase;
beforeAll(initCoreForTests);
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  t = openTestReminderDatabase(NOW);
});
afterEach(() => {
  t.close();
  vi.useRealTimers();
});

const store = () => useReminderStore.getState();

function ringer(storage = memorySettingsStorage()) {
  const rings: string[] = [];
  const stop = startReminderRinger({
    now: () => t.clock.now,
    storage,
    notify: (body) => rings.push(body),
    platform: 'desktop',
  });
  return { rings, stop, storage };
}

describe('startReminderRinger', () => {
  it('hands each ring the reminder’s own time, for an advance notice too', () => {
    const soon = NOW + 2.5 * DAY;
    store().hydrate([
      reminderRecord({ id: 'a', content: '交房租', trigger_at: NOW - DAY }),
      reminderRecord({ id: 'b', content: '开会', trigger_at: soon, advance_days: [3] }),
    ]);
    const seen: [string, unknown][] = [];
    const stop = startReminderRinger({
      now: () => t.clock.now,
      storage: memorySettingsStorage(),
      notify: (body, details) => seen.push([body, details]),
      platform: 'desktop',
    });
    expect(seen).toEqual([
      ['交房租', { at: NOW - DAY }],
      ['【提前3天】开会', { at: soon }],
    ]);
    stop();
  });

  it('rings a one-off reminder that passed while closed once, and a second start does not', () => {
    store().hydrate([reminderRecord({ id: 'a', content: '交房租', trigger_at: NOW - DAY })]);
    const first = ringer();
    expect(first.rings).toEqual(['交房租']);
    expect(JSON.parse(first.storage.getItem(FIRED_REMINDERS_KEY)!)).toEqual({ 'a:0': NOW });
    first.stop();

    t.clock.now = NOW + 60_000;
    const second = ringer(first.storage);
    vi.advanceTimersByTime(RINGER_INTERVAL_MS * 2);
    expect(second.rings).toEqual([]);
    second.stop();
  });

  it('rings each missed occurrence of a repeating reminder and moves it past now', async () => {
    store().hydrate([
      reminderRecord({ id: 'a', content: '打卡', recurrence: 'daily', trigger_at: NOW - 2 * DAY }),
    ]);
    const { rings, stop } = ringer();
    expect(rings).toEqual(['打卡', '打卡', '打卡']);
    expect(store().reminders[0]).toMatchObject({ trigger_at: NOW + DAY, fired_count: 3 });
    await t.written();
    expect(await t.repo.getRecord('reminder', 'a')).toMatchObject({ trigger_at: NOW + DAY });
    stop();
  });

  it('polls on every change of the list and every 15 seconds, and stopping stops both', async () => {
    const { rings, stop } = ringer();
    await store().create({ content: '喝水', trigger_at: NOW });
    expect(rings).toEqual(['喝水']);

    await store().create({ content: '午饭', trigger_at: NOW + 10_000 });
    t.clock.now = NOW + 10_000;
    expect(rings).toEqual(['喝水']);
    vi.advanceTimersByTime(RINGER_INTERVAL_MS);
    expect(rings).toEqual(['喝水', '午饭']);

    stop();
    await store().create({ content: '晚饭', trigger_at: NOW });
    vi.advanceTimersByTime(RINGER_INTERVAL_MS * 4);
    expect(rings).toEqual(['喝水', '午饭']);
  });

  it('rings on the moment a reminder falls due between two polls, not at the next poll', async () => {
    const { rings, stop } = ringer();
    await store().create({ content: '吃药', trigger_at: NOW + 4_000 });
    await store().create({ content: '开会', trigger_at: NOW + 3 * DAY + 6_000, advance_days: [3] });
    vi.advanceTimersByTime(3_999);
    expect(rings).toEqual([]);
    t.clock.now = NOW + 4_000;
    vi.advanceTimersByTime(1);
    expect(rings).toEqual(['吃药']);
    // An advance notice has its own moment too.
    t.clock.now = NOW + 6_000;
    vi.advanceTimersByTime(2_000);
    expect(rings).toEqual(['吃药', '【提前3天】开会']);
    stop();
    t.clock.now = NOW + 3 * DAY + 6_000;
    vi.advanceTimersByTime(3 * DAY);
    expect(rings).toEqual(['吃药', '【提前3天】开会']);
  });

  it('ignores a storage that fails and a notification that throws', () => {
    store().hydrate([
      reminderRecord({ id: 'a', content: '一', trigger_at: NOW }),
      reminderRecord({ id: 'b', content: '二', trigger_at: NOW }),
    ]);
    const broken = {
      getItem: () => {
        throw new Error('storage is off');
      },
      setItem: () => {
        throw new Error('storage is off');
      },
    };
    const seen: string[] = [];
    const stop = startReminderRinger({
      now: () => t.clock.now,
      storage: broken,
      notify: (body) => {
        seen.push(body);
        throw new Error('no notifications');
      },
      platform: 'desktop',
    });
    expect(seen).toEqual(['一', '二']);
    vi.advanceTimersByTime(RINGER_INTERVAL_MS);
    expect(seen).toEqual(['一', '二']); // the ledger held in memory still counts
    stop();
  });

  it('on a phone host rings nothing itself, hands the schedule over after a quiet period and clears it on stop', async () => {
    store().hydrate([reminderRecord({ id: 'a', content: '开会', trigger_at: NOW + DAY })]);
    const calls: [string, unknown][] = [];
    const host = fakeHostChannel({
      invoke: (method, params) => {
        calls.push([method, params]);
        return Promise.resolve(method === 'notification_is_permission_granted' ? true : null);
      },
      listen: () => () => undefined,
    });
    const notify = vi.fn();
    const stop = startReminderRinger({
      now: () => t.clock.now,
      storage: memorySettingsStorage(),
      notify,
      platform: 'android',
      host: () => host,
    });
    await store().create({ content: '已过', trigger_at: NOW - 1 });
    vi.advanceTimersByTime(HAND_OVER_DELAY_MS - 1);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(notify).not.toHaveBeenCalled();
    const sent = calls.filter(([m]) => m === 'sync_reminders');
    expect(sent).toHaveLength(1);
    const payload = JSON.parse((sent[0]![1] as { payload: string }).payload) as {
      entries: { at: number; body: string }[];
    };
    expect(payload.entries.map((e) => [e.at, e.body])).toEqual([[NOW + DAY, '开会']]);

    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.at(-1)).toEqual(['sync_reminders', { payload: '{"entries":[]}' }]);
  });
});
