import { beforeAll, describe, expect, it } from 'vitest';
import {
  focusDisplay,
  focusNotice,
  focusOperate,
  focusTick,
  idleFocusTimer,
  readFocusConfig,
  type FocusTimerState,
} from './focus';
import { CoreRefusal } from './result';
import { wasm } from './module';
import { initCoreForTests } from './testCases';

const MIN = 60_000;

beforeAll(initCoreForTests);

describe('focus timer through the core', () => {
  it('runs four rounds into a long break and records each focus period', () => {
    let timer = focusOperate(idleFocusTimer(), 'start', 0);
    const sessions = [];
    const phases = [];
    for (let i = 0; i < 8; i++) {
      const tick = focusTick(timer, timer.endsAt!);
      expect(tick.advanced).toBe(true);
      if (tick.session) sessions.push(tick.session);
      phases.push(tick.timer.phase);
      timer = tick.timer;
    }
    expect(phases).toEqual(['break', 'focus', 'break', 'focus', 'break', 'focus', 'long', 'focus']);
    expect(sessions.map((s) => s.m)).toEqual([25, 25, 25, 25]);
    expect(sessions[0]).toEqual({ s: 0, m: 25 });
    expect(timer.focusRound).toBe(0);
  });

  it('pauses, shows the title and resumes with the rest', () => {
    const running = focusOperate(idleFocusTimer(), 'start', 0);
    expect(focusDisplay(running, 1_000)).toEqual({
      title: '▸24:59 专注 - Tessaly',
      clock: '24:59',
      remainingMs: 24 * MIN + 59_000,
    });
    const paused = focusOperate(running, 'pause', 15 * MIN);
    expect(focusDisplay(paused, 75 * MIN).title).toBe('‖10:00 专注 - Tessaly');
    expect(focusTick(paused, 75 * MIN).advanced).toBe(false);
    expect(focusOperate(paused, 'resume', 75 * MIN).endsAt).toBe(85 * MIN);
    expect(focusDisplay(focusOperate(paused, 'reset', 0), 0).title).toBe('');
  });

  it('reads stored configs member by member and announces tick changes', () => {
    expect(readFocusConfig('{"focusMin": 50, "breakMin": 0, "longBreakMin": "9"}')).toEqual({
      focusMin: 50,
      breakMin: 5,
      longBreakMin: 15,
    });
    expect(readFocusConfig('oops', { focusMin: 30, breakMin: 6, longBreakMin: 20 })).toEqual({
      focusMin: 30,
      breakMin: 6,
      longBreakMin: 20,
    });
    expect(focusNotice('focus', 'long')).toBe('本轮专注完成（第 4 个番茄），进入长休息');
    expect(focusNotice('break', 'focus')).toBe('休息结束，开始新一轮专注');
    expect(focusNotice('idle', 'focus')).toBe('');
  });

  it('refuses a timer it cannot read', () => {
    const broken = [
      { ...idleFocusTimer(), phase: 'paused' },
      { ...idleFocusTimer(), endsAt: '5' },
      { ...idleFocusTimer(), focusRound: -1 },
      { phase: 'focus' },
    ] as unknown as FocusTimerState[];
    for (const timer of broken) {
      expect(() => focusTick(timer, 0)).toThrow(CoreRefusal);
    }
    expect(JSON.parse(wasm().focusOperate(JSON.stringify(idleFocusTimer()), 'jump', 0))).toEqual({
      error: 'unknown operation',
    });
  });
});
