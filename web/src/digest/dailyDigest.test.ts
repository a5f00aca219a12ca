// The digest over the real task, reminder and anniversary stores, with fake timers whose clock is
// the digest's clock, an in-memory settings storage and a recording notify.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { anniversaryRecord } from '../countdowns/testAnniversaries';
import { initCoreForTests } from '../core/testCases';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { reminderRecord } from '../modules/reminders/testReminders';
import { defaultDisplaySettings } from '../shell/settings/displaySettings';
import { memorySettingsStorage, type SettingsStorage } from '../shell/settings/storage';
import { useTaskStore } from '../tasks/taskStore';
import { taskRecord } from '../tasks/testTasks';
import { startDailyDigest, type DailyDigestOptions } from './dailyDigest';
import { digestFeature } from './feature';

beforeAll(initCoreForTests);

const MIN = 60_000;
// The first poll 8 s after start, then one a minute: written out, so a changed delay fails here.
const FIRST_CHECK_DELAY_MS = 8_000;
const CHECK_INTERVAL_MS = 60_000;
/** Where this device keeps the day it handled last. */
const DIGEST_LAST_KEY = 'calendar.dailyDigest.last';
/** Local time on Monday 10 March 2025 (or `day` of March). */
const at = (h: number, m: number, day = 10) => new Date(2025, 2, day, h, m).getTime();

let notify: Mock<(body: string) => void>;
let storage: ReturnType<typeof memorySettingsStorage>;
let digestTime: string;
let stops: (() => void)[];

beforeEach(() => {
  vi.useFakeTimers();
  notify = vi.fn<(body: string) => void>();
  storage = memorySettingsStorage();
  digestTime = '08:00';
  stops = [];
  useTaskStore.setState({ tasksByDate: {} });
  useReminderStore.setState({ reminders: [] });
  useAnniversaryStore.setState({ anniversaries: [] });
});
afterEach(() => {
  for (const stop of stops) stop();
  vi.useRealTimers();
});

/** Starts the digest at `start`; the fake timers move the clock it reads. */
function startAt(start: number, options: DailyDigestOptions = {}) {
  vi.setSystemTime(start);
  const stop = startDailyDigest({
    now: () => Date.now(),
    storage,
    notify,
    digestTime: () => digestTime,
    ...options,
  });
  stops.push(stop);
  return stop;
}

const oneOpenTaskToday = () =>
  useTaskStore.setState({ tasksByDate: { '2025-03-10': [taskRecord('t1')] } });

describe('when the digest shows', () => {
  it('started at 07:30 with 08:00: shown at the first poll at 08:00, not again on a restart at 09:00', () => {
    oneOpenTaskToday();
    startAt(at(7, 30));
    vi.advanceTimersByTime(30 * MIN - 1);
    expect(notify).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(notify.mock.calls).toEqual([['今日 1 项任务']]);
    expect(storage.items.get(DIGEST_LAST_KEY)).toBe('2025-03-10');

    stops.pop()!();
    startAt(at(9, 0));
    vi.advanceTimersByTime(10 * MIN);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it('started at 10:00 with 08:00: shown 8 seconds after start, once', () => {
    oneOpenTaskToday();
    startAt(at(10, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS - 1);
    expect(notify).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(notify).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(30 * MIN);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it('a day with nothing to report is stored, and a task added later brings no digest', () => {
    startAt(at(10, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(storage.items.get(DIGEST_LAST_KEY)).toBe('2025-03-10');
    oneOpenTaskToday();
    vi.advanceTimersByTime(60 * MIN);
    expect(notify).not.toHaveBeenCalled();
  });

  it('a day handled on an earlier day does not stop today', () => {
    oneOpenTaskToday();
    storage.items.set(DIGEST_LAST_KEY, '2025-03-09');
    startAt(at(8, 30));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it('running through the night, the next day gets its own digest at its digest time', () => {
    useTaskStore.setState({
      tasksByDate: {
        '2025-03-10': [taskRecord('t1')],
        '2025-03-11': [
          taskRecord('t2', { date: '2025-03-11' }),
          taskRecord('t3', { date: '2025-03-11' }),
        ],
      },
    });
    startAt(at(21, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    vi.advanceTimersByTime(at(8, 0, 11) - at(21, 0) - FIRST_CHECK_DELAY_MS - 1);
    expect(notify.mock.calls).toEqual([['今日 1 项任务']]);
    vi.advanceTimersByTime(1);
    expect(notify.mock.calls).toEqual([['今日 1 项任务'], ['今日 2 项任务']]);
  });

  it.each(['8:00', '', '0800', '08:00:00', '08.00', 'ab:cd'])(
    'a stored digest time %j behaves like 08:00',
    (time) => {
      oneOpenTaskToday();
      digestTime = time;
      startAt(at(7, 59));
      vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
      expect(notify).not.toHaveBeenCalled();
      vi.advanceTimersByTime(CHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS);
      expect(notify).toHaveBeenCalledTimes(1);
    },
  );

  it('reads the digest time afresh at every poll', () => {
    oneOpenTaskToday();
    digestTime = '09:00';
    startAt(at(7, 0));
    vi.advanceTimersByTime(5 * MIN);
    expect(notify).not.toHaveBeenCalled();
    digestTime = '07:03';
    vi.advanceTimersByTime(MIN);
    expect(notify).toHaveBeenCalledTimes(1);
  });
});

describe('the sentence', () => {
  it('counts open tasks, reminders of today and anniversaries with a label today, in every workspace', () => {
    const today = '2025-03-10';
    useTaskStore.setState({
      tasksByDate: {
        [today]: [
          taskRecord('open'),
          taskRecord('other workspace', { sub_account_id: 'w2' }),
          taskRecord('done', { completed: true }),
          taskRecord('deleted', { deleted_at: 2_000 }),
        ],
        '2025-03-11': [taskRecord('tomorrow', { date: '2025-03-11' })],
      },
    });
    useReminderStore.setState({
      reminders: [
        reminderRecord({ id: 'at 15:00', trigger_at: at(15, 0) }),
        reminderRecord({ id: 'finished', trigger_at: at(16, 0), finished: true }),
        reminderRecord({ id: 'last minute of yesterday', trigger_at: at(0, 0) - 1 }),
        reminderRecord({ id: 'tomorrow midnight', trigger_at: at(0, 0, 11) }),
      ],
    });
    useAnniversaryStore.setState({
      anniversaries: [
        anniversaryRecord({
          id: 'count-up',
          target_date: '2025-03-03',
          rules: ['countup'],
          sub_account_id: 'w2',
        }),
        anniversaryRecord({ id: 'yearly elsewhere', target_date: '2024-03-13', rules: ['yearly'] }),
        anniversaryRecord({
          id: 'deleted',
          target_date: '2025-03-03',
          rules: ['countup'],
          deleted_at: 2_000,
        }),
      ],
    });
    startAt(at(10, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(notify.mock.calls).toEqual([['今日 2 项任务 · 1 个提醒 · 1 个纪念日']]);
  });

  it('a reminder that already rang today still counts; parts without a count are left out', () => {
    useReminderStore.setState({
      reminders: [reminderRecord({ id: 'rang', trigger_at: at(7, 0) })],
    });
    useAnniversaryStore.setState({
      anniversaries: [anniversaryRecord({ id: 'today', target_date: '2025-03-10', rules: [] })],
    });
    startAt(at(9, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(notify.mock.calls).toEqual([['今日 1 个提醒 · 1 个纪念日']]);
  });
});

describe('failures', () => {
  it('a failed read skips the poll without storing or showing; the next good read shows it', () => {
    oneOpenTaskToday();
    let failing = true;
    const flaky: SettingsStorage = {
      getItem: (key) => {
        if (failing) throw new Error('storage unavailable');
        return storage.getItem(key);
      },
      setItem: (key, value) => storage.setItem(key, value),
    };
    startAt(at(10, 0), { storage: flaky });
    vi.advanceTimersByTime(CHECK_INTERVAL_MS);
    expect(notify).not.toHaveBeenCalled();
    expect(storage.items.has(DIGEST_LAST_KEY)).toBe(false);
    failing = false;
    vi.advanceTimersByTime(CHECK_INTERVAL_MS);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it('a failed write is ignored: the digest shows, and may show again at the next poll', () => {
    oneOpenTaskToday();
    const readOnly: SettingsStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    startAt(at(10, 0), { storage: readOnly });
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(notify).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(CHECK_INTERVAL_MS);
    expect(notify).toHaveBeenCalledTimes(2);
  });

  it('a failing notification does not stop the polls or unmark the day', () => {
    oneOpenTaskToday();
    notify.mockImplementation(() => {
      throw new Error('no notifications');
    });
    startAt(at(10, 0));
    vi.advanceTimersByTime(FIRST_CHECK_DELAY_MS);
    expect(storage.items.get(DIGEST_LAST_KEY)).toBe('2025-03-10');
    expect(vi.getTimerCount()).toBe(1);
  });
});

describe('switching it off', () => {
  it('runs only with the dailyDigest setting on', () => {
    const settings = defaultDisplaySettings();
    expect(digestFeature.background!.enabled(settings)).toBe(false);
    expect(digestFeature.background!.enabled({ ...settings, dailyDigest: true })).toBe(true);
  });

  it.each([
    ['before the first poll', FIRST_CHECK_DELAY_MS - 1],
    ['after the first poll', FIRST_CHECK_DELAY_MS],
  ])('stopping %s cancels every poll to come', (_, after) => {
    oneOpenTaskToday();
    const stop = startAt(at(7, 58));
    vi.advanceTimersByTime(after);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(10 * MIN);
    expect(notify).not.toHaveBeenCalled();
  });
});
