// FocusTimer: the one focus timer of the interface. Its rules are the core's; this store holds the
// value, hands it to the core with the moment of each operation, and records the sessions the core
// reports. Only the durations are kept across starts, so every start of the interface finds the
// timer idle. Only the driver ticks, so a phase ends exactly once.
import { create } from 'zustand';
import {
  focusOperate,
  focusTick,
  idleFocusTimer,
  readFocusConfig,
  toDateKey,
  type FocusConfig,
  type FocusOperation,
  type FocusTimerState,
} from '../core';
import type { FocusSession } from '../store';
import { useFocusStore } from './focusStore';
import { readFocusDurations, writeFocusDurations } from './focusSettings';

export interface FocusTimerStore extends FocusTimerState {
  /** The task linked to the focus periods, recorded with each session. */
  taskId: string | null;
  taskContent: string | null;

  start(): void;
  pause(): void;
  resume(): void;
  skip(): void;
  reset(): void;
  /** Merges the members that are numbers 1..120 (rounded) and stores the result if it changed. */
  setConfig(partial: Partial<FocusConfig>): void;
  setTaskId(id: string | null): void;
  setTaskContent(text: string | null): void;
  /** Ends the running phase when its time is up; whether it did. */
  tick(): boolean;
}

export const focusTimerContext = {
  now: (): number => Date.now(),
  /** Where a completed focus period goes. */
  record: (date: string, session: FocusSession): Promise<unknown> =>
    useFocusStore.getState().appendSession(date, session),
};

function initialTimer(): FocusTimerState & Pick<FocusTimerStore, 'taskId' | 'taskContent'> {
  return { ...idleFocusTimer(readFocusDurations()), taskId: null, taskContent: null };
}

const timerOf = (s: FocusTimerStore): FocusTimerState => ({
  phase: s.phase,
  endsAt: s.endsAt,
  pausedRemaining: s.pausedRemaining,
  focusRound: s.focusRound,
  config: s.config,
});

export const useFocusTimer = create<FocusTimerStore>()((set, get) => {
  const operate = (operation: FocusOperation) =>
    set(focusOperate(timerOf(get()), operation, focusTimerContext.now()));
  return {
    ...initialTimer(),
    start: () => operate('start'),
    pause: () => operate('pause'),
    resume: () => operate('resume'),
    skip: () => operate('skip'),
    reset: () => operate('reset'),

    setConfig(partial) {
      const old = get().config;
      const config = readFocusConfig(JSON.stringify(partial), old);
      if (
        config.focusMin === old.focusMin &&
        config.breakMin === old.breakMin &&
        config.longBreakMin === old.longBreakMin
      ) {
        return;
      }
      writeFocusDurations(config);
      set({ config });
    },
    setTaskId: (taskId) => set({ taskId }),
    setTaskContent: (taskContent) => set({ taskContent }),

    tick() {
      const now = focusTimerContext.now();
      const state = get();
      const result = focusTick(timerOf(state), now);
      if (!result.advanced) return false;
      set(result.timer);
      if (result.session) {
        const session: FocusSession = { ...result.session, t: state.taskId };
        try {
          // The day the period ended on, in local time.
          focusTimerContext.record(toDateKey(new Date(now)), session).catch(() => undefined);
        } catch {
          // A session that cannot be recorded is lost; the timer goes on.
        }
      }
      return true;
    },
  };
});

/** The timer as a fresh start of the interface finds it (durations read from storage). */
export function reloadFocusTimer(): void {
  useFocusTimer.setState(initialTimer());
}
