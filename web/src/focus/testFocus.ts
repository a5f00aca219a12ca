// For tests: the focus timer on a clock the test moves, its settings in memory and its sessions
// collected instead of written.
import { afterEach, beforeEach } from 'vitest';
import { memorySettingsStorage } from '../shell/settings/storage';
import type { FocusSession } from '../store';
import { focusSettingsContext, reloadAmbienceSettings } from './focusSettings';
import { focusTimerContext, reloadFocusTimer } from './focusTimer';

/** Settings storage in memory, with the removal the ambience choice needs. */
export function focusStorage(initial: Record<string, string> = {}) {
  const storage = memorySettingsStorage(initial);
  return { ...storage, removeItem: (key: string) => void storage.items.delete(key) };
}

export interface FocusTestEnvironment {
  clock: { now: number };
  recorded: { date: string; session: FocusSession }[];
  /** The settings storage's contents. */
  items: Map<string, string>;
  /** Starts the interface again on a device holding `initial`. */
  freshDevice(initial?: Record<string, string>): void;
}

/** Registers the hooks; every test starts at time 0 on a fresh device with an idle timer. */
export function focusTestEnvironment(): FocusTestEnvironment {
  const timerDefaults = { ...focusTimerContext };
  const settingsDefaults = { ...focusSettingsContext };
  const env: FocusTestEnvironment = {
    clock: { now: 0 },
    recorded: [],
    items: new Map(),
    freshDevice(initial = {}) {
      const storage = focusStorage(initial);
      env.items = storage.items;
      focusSettingsContext.storage = () => storage;
      reloadFocusTimer();
      reloadAmbienceSettings();
    },
  };
  beforeEach(() => {
    env.clock.now = 0;
    env.recorded.length = 0;
    focusTimerContext.now = () => env.clock.now;
    focusTimerContext.record = async (date, session) => {
      env.recorded.push({ date, session });
    };
    env.freshDevice();
  });
  afterEach(() => {
    Object.assign(focusTimerContext, timerDefaults);
    Object.assign(focusSettingsContext, settingsDefaults);
  });
  return env;
}
