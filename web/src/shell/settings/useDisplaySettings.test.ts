import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_DISPLAY_SETTINGS, DISPLAY_SETTINGS_KEY } from './displaySettings';
import { createDisplaySettingsStore } from './useDisplaySettings';
import { memorySettingsStorage, type SettingsStorage } from './storage';

/** A storage holding `stored` whose writes throw once `full` is set. */
function storageWith(stored: object | null) {
  const memory = memorySettingsStorage(
    stored === null ? {} : { [DISPLAY_SETTINGS_KEY]: JSON.stringify(stored) },
  );
  const state = { full: false };
  const storage: SettingsStorage = {
    getItem: memory.getItem,
    setItem: (key, value) => {
      if (state.full) throw new DOMException('full', 'QuotaExceededError');
      memory.setItem(key, value);
    },
  };
  const saved = () => {
    const text = memory.items.get(DISPLAY_SETTINGS_KEY);
    return text === undefined ? undefined : (JSON.parse(text) as unknown);
  };
  return { storage, state, saved };
}

describe('the display settings store', () => {
  it('starts from the stored record, cleaned by the loading rules', () => {
    const { storage } = storageWith({ calendarFontSize: 30, showNotes: true });
    const store = createDisplaySettingsStore(storage);
    expect(store.getState().settings).toEqual({
      ...DEFAULT_DISPLAY_SETTINGS,
      calendarFontSize: 22,
      showNotes: true,
    });
  });

  it('saves the whole record on a change and notifies listeners', () => {
    const { storage, saved } = storageWith(null);
    const store = createDisplaySettingsStore(storage);
    const listener = vi.fn();
    store.subscribe(listener);

    expect(store.getState().updateDisplaySettings({ weeks: 2, calendarColor: '#FFFF00' })).toBe(
      true,
    );
    const expected = { ...DEFAULT_DISPLAY_SETTINGS, weeks: 2 };
    expect(store.getState().settings).toEqual(expected);
    expect(saved()).toEqual(expected);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(createDisplaySettingsStore(storage).getState().settings).toEqual(expected);
  });

  it('keeps the state when the save fails', () => {
    const { storage, state, saved } = storageWith({ showHabits: true });
    const store = createDisplaySettingsStore(storage);
    const before = store.getState().settings;
    const listener = vi.fn();
    store.subscribe(listener);
    state.full = true;

    expect(store.getState().updateDisplaySettings({ showHabits: false, weeks: 3 })).toBe(false);
    expect(store.getState().resetDisplaySettings()).toBe(false);
    expect(store.getState().settings).toBe(before);
    expect(listener).not.toHaveBeenCalled();
    expect(saved()).toEqual({ showHabits: true });
  });

  it('resets every field, the city, hotkey and modules included, and saves the defaults', () => {
    const { storage, saved } = storageWith({
      weatherCity: { name: '成都', lat: 30.66, lon: 104.07 },
      quickAddHotkey: 'ctrl+shift+c',
      showReminder: true,
      showNotes: true,
      showTimetable: true,
      showHabits: true,
      dailyDigest: true,
      showHolidays: false,
      restDays: [3],
    });
    const store = createDisplaySettingsStore(storage);

    expect(store.getState().resetDisplaySettings()).toBe(true);
    expect(store.getState().settings).toEqual(DEFAULT_DISPLAY_SETTINGS);
    expect(saved()).toEqual(DEFAULT_DISPLAY_SETTINGS);
  });

  it('works from defaults over a storage that cannot be read', () => {
    const written: string[] = [];
    const store = createDisplaySettingsStore({
      getItem: () => {
        throw new Error('unavailable');
      },
      setItem: (_, value) => void written.push(value),
    });
    expect(store.getState().settings).toEqual(DEFAULT_DISPLAY_SETTINGS);
    store.getState().updateDisplaySettings({ showWeather: true });
    expect(store.getState().settings.showWeather).toBe(true);
    expect(written).toHaveLength(1);
  });
});
