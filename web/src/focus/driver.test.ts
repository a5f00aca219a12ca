// The driver over the real timer store: announcements, the ambience rule and the window title.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import type { AmbiencePlayer } from './ambientPlayer';
import { DRIVER_INTERVAL_MS, startFocusDriver } from './driver';
import { useAmbienceSettings, type AmbienceId } from './focusSettings';
import { useFocusTimer } from './focusTimer';
import { focusTestEnvironment } from './testFocus';

const MIN = 60_000;
const env = focusTestEnvironment();
beforeAll(initCoreForTests);

/** A player that only remembers what it was told. */
function fakePlayer() {
  let playing: AmbienceId | null = null;
  const calls: string[] = [];
  const player: AmbiencePlayer = {
    play: (id) => {
      calls.push(`play ${id}`);
      playing = id;
    },
    stop: () => {
      calls.push('stop');
      playing = null;
    },
    current: () => playing,
    setVolume: () => undefined,
  };
  return { player, calls };
}

let notify: Mock<(body: string) => void>;
let fake: ReturnType<typeof fakePlayer>;
let win: { title: string };
let stop: (() => void) | null;

beforeEach(() => {
  vi.useFakeTimers();
  notify = vi.fn<(body: string) => void>();
  fake = fakePlayer();
  win = { title: 'Tessaly 日历' };
  stop = null;
});
afterEach(() => {
  stop?.();
  vi.useRealTimers();
});

const timer = () => useFocusTimer.getState();
const drive = () => {
  stop = startFocusDriver({ player: fake.player, notify, titled: win });
};
/** One second of wall time: the clock moves, then the driver's interval fires. */
function second(at = env.clock.now + 1_000) {
  env.clock.now = at;
  vi.advanceTimersByTime(DRIVER_INTERVAL_MS);
}
const untilPhaseEnds = () => second(timer().endsAt!);

describe('focus driver', () => {
  it('announces each phase a tick ends, and nothing the user does', () => {
    drive();
    timer().start();
    second();
    timer().pause();
    second();
    timer().resume();
    second();
    expect(notify).not.toHaveBeenCalled();

    untilPhaseEnds();
    expect(notify).toHaveBeenLastCalledWith('专注完成，休息一下');
    untilPhaseEnds();
    expect(notify).toHaveBeenLastCalledWith('休息结束，开始新一轮专注');
    for (let i = 0; i < 5; i++) untilPhaseEnds();
    expect(timer().phase).toBe('long');
    expect(notify).toHaveBeenLastCalledWith('本轮专注完成（第 4 个番茄），进入长休息');
    expect(notify).toHaveBeenCalledTimes(7);

    timer().skip();
    second();
    timer().reset();
    second();
    timer().start();
    second();
    second();
    expect(notify).toHaveBeenCalledTimes(7);
  });

  it('ticks once at start, so a phase that ended while stopped ends at once', () => {
    timer().start();
    env.clock.now = 30 * MIN;
    drive();
    expect(timer().phase).toBe('break');
    expect(notify).toHaveBeenCalledWith('专注完成，休息一下');
    expect(timer().endsAt).toBe(35 * MIN);
  });

  it('sounds the chosen ambience only through running focus periods', () => {
    useAmbienceSettings.getState().setAmbience('rain');
    drive();
    expect(fake.calls).toEqual([]);
    timer().start();
    second();
    expect(fake.calls).toEqual(['play rain']);
    second();
    timer().pause();
    second();
    timer().resume();
    second();
    useAmbienceSettings.getState().setAmbience('fire');
    second();
    untilPhaseEnds();
    expect(fake.calls).toEqual(['play rain', 'stop', 'play rain', 'play fire', 'stop']);
    untilPhaseEnds();
    timer().skip();
    second();
    timer().skip();
    second();
    timer().reset();
    second();
    expect(fake.calls.slice(5)).toEqual(['play fire', 'stop', 'play fire', 'stop']);
  });

  it('stops an ambience started by hand while autoplay is off', () => {
    const settings = useAmbienceSettings.getState();
    settings.setAutoplay(false);
    settings.setAmbience('waves');
    drive();
    timer().start();
    fake.player.play('waves');
    second();
    expect(fake.player.current()).toBeNull();
    second();
    expect(fake.calls).toEqual(['play waves', 'stop']);
  });

  it('shows the time left in the title, ‖ while paused, and gives the old title back', () => {
    drive();
    expect(win.title).toBe('Tessaly 日历');
    timer().start();
    second();
    expect(win.title).toBe('▸24:59 专注 - Tessaly');
    second(10 * MIN);
    timer().pause();
    second(70 * MIN);
    expect(win.title).toBe('‖15:00 专注 - Tessaly');
    timer().reset();
    second();
    expect(win.title).toBe('Tessaly 日历');

    timer().start();
    second();
    expect(win.title).toMatch(/^▸24:59 专注/);
    stop!();
    stop = null;
    expect(win.title).toBe('Tessaly 日历');
  });

  it('names the break phases in the title and stops the sound when it stops', () => {
    useAmbienceSettings.getState().setAmbience('white');
    drive();
    timer().start();
    second();
    expect(fake.player.current()).toBe('white');
    stop!();
    stop = null;
    expect(fake.player.current()).toBeNull();
    // Stopped: nothing advances.
    env.clock.now = 60 * MIN;
    vi.advanceTimersByTime(5 * DRIVER_INTERVAL_MS);
    expect(timer().phase).toBe('focus');
    drive();
    expect(win.title).toBe('▸05:00 休息 - Tessaly');
    for (let i = 0; i < 6; i++) untilPhaseEnds();
    expect(win.title).toBe('▸15:00 长休息 - Tessaly');
  });
});
