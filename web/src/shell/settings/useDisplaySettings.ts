// The display settings of this device, read synchronously when the module loads so the first
// paint already uses them, and saved whole on every change.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import {
  applyDisplaySettingsChanges,
  defaultDisplaySettings,
  DISPLAY_SETTINGS_KEY,
  loadDisplaySettings,
  type DisplaySettings,
  type DisplaySettingsChanges,
} from './displaySettings';
import { browserSettingsStorage, type SettingsStorage } from './storage';

export interface DisplaySettingsState {
  settings: DisplaySettings;
  /** Applies the changes by their rules and saves the record; false when saving failed. */
  updateDisplaySettings: (changes: DisplaySettingsChanges) => boolean;
  /** Saves the defaults and makes them current; false when saving failed. */
  resetDisplaySettings: () => boolean;
}

export type DisplaySettingsStore = UseBoundStore<StoreApi<DisplaySettingsState>>;

function displaySettingsState(
  storage: SettingsStorage,
  set: StoreApi<DisplaySettingsState>['setState'],
  get: StoreApi<DisplaySettingsState>['getState'],
): DisplaySettingsState {
  // Saved first and made current only after the save went through: a record that cannot be
  // kept must not look applied for the rest of the session and then vanish at the next start.
  const save = (next: DisplaySettings): boolean => {
    try {
      storage.setItem(DISPLAY_SETTINGS_KEY, JSON.stringify(next));
    } catch {
      return false;
    }
    set({ settings: next });
    return true;
  };
  return {
    settings: loadDisplaySettings(storage),
    updateDisplaySettings: (changes) => save(applyDisplaySettingsChanges(get().settings, changes)),
    resetDisplaySettings: () => save(defaultDisplaySettings()),
  };
}

/** A store over the given storage, loaded from it at once. */
export function createDisplaySettingsStore(storage: SettingsStorage): DisplaySettingsStore {
  return create<DisplaySettingsState>()((set, get) => displaySettingsState(storage, set, get));
}

/** The application's display settings, kept in the page's localStorage. */
export const useDisplaySettings = createDisplaySettingsStore(browserSettingsStorage);

/**
 * Points the application's store at `storage` and reloads it from there, so every test starts
 * from a known record and nothing leaks between tests.
 */
export function resetDisplaySettingsForTests(storage: SettingsStorage): void {
  useDisplaySettings.setState(
    displaySettingsState(storage, useDisplaySettings.setState, useDisplaySettings.getState),
    true,
  );
}
