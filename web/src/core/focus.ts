// The focus timer's rules (core/modules/focus_timer.h): the timer is a plain value the interface
// holds; each operation hands it to the core with the moment it happens at and takes back the next
// value. Only the driver ticks, once a second.
import { wasm } from './module';
import { answerOrThrow } from './result';

export type FocusPhase = 'idle' | 'focus' | 'break' | 'long';

/** Whole minutes, 1 to 120 each. */
export interface FocusConfig {
  focusMin: number;
  breakMin: number;
  longBreakMin: number;
}

export interface FocusTimerState {
  phase: FocusPhase;
  /** End of the running phase; null when idle or paused. */
  endsAt: number | null;
  /** Time left of a paused phase; null otherwise. */
  pausedRemaining: number | null;
  /** Focus periods completed since the last long break or reset. */
  focusRound: number;
  config: FocusConfig;
}

export type FocusOperation = 'start' | 'pause' | 'resume' | 'skip' | 'reset';

/** A completed focus period: start moment and minutes. */
export interface FocusSessionTime {
  s: number;
  m: number;
}

export const DEFAULT_FOCUS_CONFIG: FocusConfig = Object.freeze({
  focusMin: 25,
  breakMin: 5,
  longBreakMin: 15,
});

export function idleFocusTimer(config: FocusConfig = DEFAULT_FOCUS_CONFIG): FocusTimerState {
  return { phase: 'idle', endsAt: null, pausedRemaining: null, focusRound: 0, config };
}

/** The timer after `operation` at `now`; unchanged where the operation does not apply. */
export function focusOperate(
  timer: FocusTimerState,
  operation: FocusOperation,
  now: number,
): FocusTimerState {
  return answerOrThrow<FocusTimerState>(
    wasm().focusOperate(JSON.stringify(timer), operation, Math.trunc(now)),
    'a focus timer',
  );
}

export interface FocusTick {
  timer: FocusTimerState;
  advanced: boolean;
  /** Set when a focus period ended, with the config of the tick. */
  session: FocusSessionTime | null;
}

/** Advances a running phase that has ended at `now`; one transition at most. */
export function focusTick(timer: FocusTimerState, now: number): FocusTick {
  return answerOrThrow<FocusTick>(
    wasm().focusTick(JSON.stringify(timer), Math.trunc(now)),
    'a focus timer',
  );
}

/**
 * A stored or partial config's JSON text read over `base` (the defaults for stored text): each
 * member taken when it is a finite number from 1 to 120, rounded; else the base's.
 */
export function readFocusConfig(
  text: string,
  base: FocusConfig = DEFAULT_FOCUS_CONFIG,
): FocusConfig {
  return answerOrThrow<FocusConfig>(
    wasm().focusReadConfig(text, JSON.stringify(base)),
    'a focus config',
  );
}

export interface FocusDisplay {
  /** "▸24:59 专注 - Tessaly", "‖…" while paused; "" when idle. */
  title: string;
  /** Minutes:seconds left, seconds rounded up. */
  clock: string;
  remainingMs: number;
}

export function focusDisplay(timer: FocusTimerState, now: number): FocusDisplay {
  return answerOrThrow<FocusDisplay>(
    wasm().focusDisplay(JSON.stringify(timer), Math.trunc(now)),
    'a focus timer',
  );
}

/** What a tick's phase change announces; "" for a change the user made. */
export function focusNotice(from: FocusPhase, to: FocusPhase): string {
  return wasm().focusNotice(from, to);
}
