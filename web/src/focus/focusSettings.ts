// What the focus timer keeps on this device: the durations, the chosen ambience, its volume and
// whether it starts by itself with a focus period. Every read falls back to the default when the
// storage fails or holds something else; every failed write is ignored (the choice then lasts
// until the interface restarts).
import { create } from 'zustand';
import { DEFAULT_FOCUS_CONFIG, readFocusConfig, type FocusConfig } from '../core';
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings/storage';

export const FOCUS_CONFIG_KEY = 'calendar.pomodoro.config';
export const AMBIENCE_KEY = 'calendar.pomodoro.ambience';
export const AMBIENCE_VOLUME_KEY = 'calendar.pomodoro.ambienceVolume';
export const AMBIENCE_AUTO_KEY = 'calendar.pomodoro.ambienceAuto';

export const AMBIENCE_IDS = ['rain', 'waves', 'fire', 'white'] as const;
export type AmbienceId = (typeof AMBIENCE_IDS)[number];

export const DEFAULT_AMBIENCE_VOLUME = 0.6;

/** Settings storage that can also forget a key (choosing no ambience removes it). */
export type FocusStorage = SettingsStorage & { removeItem(key: string): void };

/** The page's localStorage, looked up on every call (see browserSettingsStorage). */
export const browserFocusStorage: FocusStorage = {
  ...browserSettingsStorage,
  removeItem: (key) => window.localStorage.removeItem(key),
};

export const focusSettingsContext = {
  storage: (): FocusStorage => browserFocusStorage,
};

function read(key: string): string | null {
  try {
    return focusSettingsContext.storage().getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    const storage = focusSettingsContext.storage();
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
  } catch {
    // Kept in memory only.
  }
}

export function readFocusDurations(): FocusConfig {
  const text = read(FOCUS_CONFIG_KEY);
  if (text === null) return { ...DEFAULT_FOCUS_CONFIG };
  try {
    return readFocusConfig(text);
  } catch {
    return { ...DEFAULT_FOCUS_CONFIG };
  }
}

export function writeFocusDurations(config: FocusConfig): void {
  write(FOCUS_CONFIG_KEY, JSON.stringify(config));
}

export function isAmbienceId(value: unknown): value is AmbienceId {
  return (AMBIENCE_IDS as readonly unknown[]).includes(value);
}

export function readAmbience(): AmbienceId | null {
  const text = read(AMBIENCE_KEY);
  return isAmbienceId(text) ? text : null;
}

export function readAmbienceVolume(): number {
  const text = read(AMBIENCE_VOLUME_KEY);
  if (text === null || text.trim() === '') return DEFAULT_AMBIENCE_VOLUME;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 && value <= 1 ? value : DEFAULT_AMBIENCE_VOLUME;
}

export function readAmbienceAuto(): boolean {
  return read(AMBIENCE_AUTO_KEY) !== '0';
}

export const clampVolume = (v: number): number =>
  Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : DEFAULT_AMBIENCE_VOLUME;

export interface AmbienceSettingsState {
  ambience: AmbienceId | null;
  volume: number;
  autoplay: boolean;
  /** Stores the choice; none removes the key. */
  setAmbience(id: AmbienceId | null): void;
  /** Clamps to 0..1 and stores it; answers the value kept. */
  setVolume(volume: number): number;
  setAutoplay(on: boolean): void;
}

function storedAmbienceSettings() {
  return { ambience: readAmbience(), volume: readAmbienceVolume(), autoplay: readAmbienceAuto() };
}

export const useAmbienceSettings = create<AmbienceSettingsState>()((set) => ({
  ...storedAmbienceSettings(),
  setAmbience(id) {
    write(AMBIENCE_KEY, id);
    set({ ambience: id });
  },
  setVolume(volume) {
    const v = clampVolume(volume);
    write(AMBIENCE_VOLUME_KEY, String(v));
    set({ volume: v });
    return v;
  },
  setAutoplay(on) {
    write(AMBIENCE_AUTO_KEY, on ? '1' : '0');
    set({ autoplay: on });
  },
}));

/** Reads the ambience settings again, as a fresh start of the interface would. */
export function reloadAmbienceSettings(): void {
  useAmbienceSettings.setState(storedAmbienceSettings());
}
