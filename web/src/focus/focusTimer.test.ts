// The focus timer store over the core's rules, with a clock the test moves and the settings in
// memory.
import { beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import {
  AMBIENCE_AUTO_KEY,
  AMBIENCE_KEY,
  AMBIENCE_VOLUME_KEY,
  FOCUS_CONFIG_KEY,
  focusSettingsContext,
  reloadAmbienceSettings,
  useAmbienceSettings,
} from './focusSettings';
import { focusTimerContext, reloadFocusTimer, useFocusTimer } from './focusTimer';
import { focusTestEnvironment } from './testFocus';

const MIN = 60_000;
const env = focusTestEnvironment();
const { clock } = env;
beforeAll(initCoreForTests);

const timer = () => useFocusTimer.getState();

/** Moves the clock to the end of the running phase and ticks. */
function finishPhase(): boolean {
  clock.now = timer().endsAt!;
  return timer().tick();
}

describe('FocusTimer', () => {
  it('runs four rounds into a long break, recording four sessions, then counts from 0 again', () => {
    clock.now = new Date(2025, 2, 13, 9, 0).getTime();
    const start = clock.now;
    timer().start();
    const seen: [string, number, number][] = [];
    for (let i = 0; i < 8; i++) {
      const ended = clock.now;
      expect(finishPhase()).toBe(true);
      seen.push([timer().phase, timer().focusRound, timer().endsAt! - timer().endsAt! + 0]);
      seen[i]![2] = (timer().endsAt! - clock.now) / MIN;
      expect(ended).toBeLessThanOrEqual(clock.now);
    }
    expect(seen).toEqual([
      ['break', 1, 5],
      ['focus', 1, 25],
      ['break', 2, 5],
      ['focus', 2, 25],
      ['break', 3, 5],
      ['focus', 3, 25],
      ['long', 0, 15],
      ['focus', 0, 25],
    ]);
    expect(env.recorded.map((r) => r.session.m)).toEqual([25, 25, 25, 25]);
    expect(env.recorded[0]).toEqual({ date: '2025-03-13', session: { s: start, m: 25, t: null } });
    expect(env.recorded[1]!.session.s).toBe(start + 30 * MIN);
  });

  it('does nothing at a tick before the end, while paused or while idle', () => {
    expect(timer().tick()).toBe(false);
    timer().start();
    clock.now = 25 * MIN - 1;
    expect(timer().tick()).toBe(false);
    timer().pause();
    clock.now = 10 * 60 * MIN;
    expect(timer().tick()).toBe(false);
    expect(env.recorded).toEqual([]);
  });

  it('skips a focus period to a short break even after three rounds, recording nothing', () => {
    timer().start();
    for (let i = 0; i < 6; i++) finishPhase();
    expect(timer()).toMatchObject({ phase: 'focus', focusRound: 3 });
    env.recorded.length = 0;
    clock.now += 60_000;
    timer().skip();
    expect(timer()).toMatchObject({ phase: 'break', focusRound: 3, endsAt: clock.now + 5 * MIN });
    timer().skip();
    expect(timer()).toMatchObject({ phase: 'focus', focusRound: 3 });
    expect(env.recorded).toEqual([]);
  });

  it('keeps the rest of a paused period across an hour and resumes with it', () => {
    timer().start();
    clock.now = 15 * MIN;
    timer().pause();
    expect(timer()).toMatchObject({ endsAt: null, pausedRemaining: 10 * MIN });
    clock.now = 75 * MIN;
    expect(timer().tick()).toBe(false);
    timer().resume();
    expect(timer()).toMatchObject({ phase: 'focus', endsAt: 85 * MIN, pausedRemaining: null });
    expect(env.recorded).toEqual([]);
  });

  it('lets a running period keep its end after a config change; the session and next period use the new one', () => {
    timer().start();
    clock.now = 5 * MIN;
    timer().setConfig({ focusMin: 50 });
    expect(timer().endsAt).toBe(25 * MIN);
    expect(JSON.parse(env.items.get(FOCUS_CONFIG_KEY)!)).toEqual({
      focusMin: 50,
      breakMin: 5,
      longBreakMin: 15,
    });
    finishPhase();
    expect(env.recorded[0]!.session).toEqual({ s: 25 * MIN - 50 * MIN, m: 50, t: null });
    finishPhase();
    expect(timer().endsAt! - clock.now).toBe(50 * MIN);
  });

  it.each([
    ['zero', { breakMin: 0 }],
    ['above 120', { breakMin: 121 }],
    ['not a number', { breakMin: Number.NaN }],
  ])('ignores a duration that is %s', (_, partial) => {
    timer().setConfig(partial);
    expect(timer().config).toEqual({ focusMin: 25, breakMin: 5, longBreakMin: 15 });
  });

  it('records the linked task and files a period ending after midnight under the new day', () => {
    clock.now = new Date(2025, 2, 13, 23, 50).getTime();
    timer().setTaskId('t1');
    timer().setTaskContent('写周报');
    timer().start();
    finishPhase();
    expect(env.recorded).toEqual([
      {
        date: '2025-03-14',
        session: { s: new Date(2025, 2, 13, 23, 50).getTime(), m: 25, t: 't1' },
      },
    ]);
  });

  it('advances even when the session cannot be recorded', async () => {
    focusTimerContext.record = () => Promise.reject(new Error('disk full'));
    timer().start();
    expect(finishPhase()).toBe(true);
    expect(timer().phase).toBe('break');
    await Promise.resolve();
  });

  it('is idle again after a reload, with the stored durations and nothing recorded', () => {
    timer().setConfig({ focusMin: 40 });
    timer().start();
    clock.now = 39 * MIN;
    reloadFocusTimer();
    expect(timer()).toMatchObject({
      phase: 'idle',
      endsAt: null,
      pausedRemaining: null,
      focusRound: 0,
      taskId: null,
      config: { focusMin: 40, breakMin: 5, longBreakMin: 15 },
    });
    clock.now = 50 * MIN;
    expect(timer().tick()).toBe(false);
    expect(env.recorded).toEqual([]);
  });
});

describe('focus settings on this device', () => {
  it('reads a fresh device as 25/5/15, no ambience, volume 0.6 and autoplay on', () => {
    expect(timer().config).toEqual({ focusMin: 25, breakMin: 5, longBreakMin: 15 });
    expect(useAmbienceSettings.getState()).toMatchObject({
      ambience: null,
      volume: 0.6,
      autoplay: true,
    });
  });

  it.each([
    [
      'a valid set',
      { [AMBIENCE_KEY]: 'fire', [AMBIENCE_VOLUME_KEY]: '0.25', [AMBIENCE_AUTO_KEY]: '0' },
      'fire',
      0.25,
      false,
    ],
    [
      'unknown values',
      { [AMBIENCE_KEY]: 'birds', [AMBIENCE_VOLUME_KEY]: 'loud', [AMBIENCE_AUTO_KEY]: 'no' },
      null,
      0.6,
      true,
    ],
    ['an out-of-range volume', { [AMBIENCE_VOLUME_KEY]: '1.5' }, null, 0.6, true],
    ['an empty volume', { [AMBIENCE_VOLUME_KEY]: '' }, null, 0.6, true],
    ['a silent volume', { [AMBIENCE_VOLUME_KEY]: '0' }, null, 0, true],
  ])('reads %s', (_, stored, ambience, volume, autoplay) => {
    env.freshDevice(stored);
    expect(useAmbienceSettings.getState()).toMatchObject({ ambience, volume, autoplay });
  });

  it.each([
    [
      'members read one by one',
      '{"focusMin": 50.4, "breakMin": 0, "longBreakMin": "20"}',
      [50, 5, 15],
    ],
    ['unreadable text', '{oops', [25, 5, 15]],
  ])('reads stored durations: %s', (_, text, [focusMin, breakMin, longBreakMin]) => {
    env.freshDevice({ [FOCUS_CONFIG_KEY]: text });
    expect(timer().config).toEqual({ focusMin, breakMin, longBreakMin });
  });

  it('falls back to the defaults when the storage fails, and ignores failed writes', () => {
    const broken = {
      getItem: () => {
        throw new Error('storage disabled');
      },
      setItem: () => {
        throw new Error('storage disabled');
      },
      removeItem: () => {
        throw new Error('storage disabled');
      },
    };
    focusSettingsContext.storage = () => broken;
    reloadFocusTimer();
    reloadAmbienceSettings();
    expect(timer().config.focusMin).toBe(25);
    expect(useAmbienceSettings.getState().volume).toBe(0.6);
    timer().setConfig({ focusMin: 30 });
    useAmbienceSettings.getState().setAmbience('rain');
    expect(timer().config.focusMin).toBe(30);
    expect(useAmbienceSettings.getState().ambience).toBe('rain');
  });

  it('stores the choices, removing the key when no ambience is chosen', () => {
    const s = useAmbienceSettings.getState();
    s.setAmbience('waves');
    s.setAutoplay(false);
    expect(s.setVolume(1.7)).toBe(1);
    expect(Object.fromEntries(env.items)).toEqual({
      [AMBIENCE_KEY]: 'waves',
      [AMBIENCE_AUTO_KEY]: '0',
      [AMBIENCE_VOLUME_KEY]: '1',
    });
    s.setAmbience(null);
    expect(env.items.has(AMBIENCE_KEY)).toBe(false);
  });
});
