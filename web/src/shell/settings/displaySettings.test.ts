import { describe, expect, it } from 'vitest';
import {
  applyDisplaySettingsChanges,
  contrastWithWhite,
  DEFAULT_DISPLAY_SETTINGS,
  defaultDisplaySettings,
  DISPLAY_SETTINGS_KEY,
  loadDisplaySettings,
  type DisplaySettings,
} from './displaySettings';
import { memorySettingsStorage } from './storage';

type SettingsText = string | null;

/** The settings loaded from a stored record given as a value (stringified) or a raw text. */
function loadFrom(stored: unknown, raw = false): DisplaySettings {
  const text = raw ? (stored as string) : JSON.stringify(stored);
  return loadDisplaySettings(memorySettingsStorage({ [DISPLAY_SETTINGS_KEY]: text }));
}

describe('loading the stored record', () => {
  it.each<[string, Record<string, unknown>, Partial<DisplaySettings>]>([
    ['font size above the range', { calendarFontSize: 30 }, { calendarFontSize: 22 }],
    ['font size below the range', { calendarFontSize: 4 }, { calendarFontSize: 10 }],
    ['font size as text', { calendarFontSize: '16' }, { calendarFontSize: 14 }],
    ['font size in range', { calendarFontSize: 17 }, { calendarFontSize: 17 }],
    ['cell size clamped to 9-18', { cellFontSize: 40 }, { cellFontSize: 18 }],
    ['cell size null', { cellFontSize: null }, { cellFontSize: 11 }],
    ['weeks above 8', { weeks: 12 }, { weeks: 8 }],
    ['weeks not whole', { weeks: 2.5 }, { weeks: 0 }],
    ['weeks negative', { weeks: -1 }, { weeks: 1 }],
    ['weeks as text', { weeks: '3' }, { weeks: 0 }],
    ['weeks in range', { weeks: 6 }, { weeks: 6 }],
    ['rest days filtered', { restDays: [6, 6, 7, '0'] }, { restDays: [6] }],
    ['rest days empty', { restDays: [] }, { restDays: [0, 6] }],
    ['rest days order kept', { restDays: [3, 1, 3] }, { restDays: [3, 1] }],
    ['rest days not a list', { restDays: '0,6' }, { restDays: [0, 6] }],
    ['rest days with no whole number', { restDays: [1.5, null] }, { restDays: [0, 6] }],
    ['colour too light', { calendarColor: '#FFFF00' }, { calendarColor: '#334155' }],
    ['colour accepted', { cellFontColor: '#0f172a' }, { cellFontColor: '#0f172a' }],
    ['colour just readable', { calendarColor: '#767676' }, { calendarColor: '#767676' }],
    ['colour just too light', { calendarColor: '#777777' }, { calendarColor: '#334155' }],
    ['colour not hex', { calendarColor: '#33415G' }, { calendarColor: '#334155' }],
    ['colour without #', { cellFontColor: '334155' }, { cellFontColor: '#334155' }],
    ['colour short form', { cellFontColor: '#000' }, { cellFontColor: '#334155' }],
    ['hotkey not a candidate', { quickAddHotkey: 'ctrl+alt+x' }, { quickAddHotkey: 'alt+shift+c' }],
    ['hotkey label', { quickAddHotkey: 'Ctrl + Shift + D' }, { quickAddHotkey: 'alt+shift+c' }],
    ['hotkey candidate', { quickAddHotkey: 'ctrl+shift+d' }, { quickAddHotkey: 'ctrl+shift+d' }],
    ['holidays and parsing absent', {}, { showHolidays: true, smartParse: true }],
    [
      'holidays and parsing off',
      { showHolidays: false, smartParse: false },
      { showHolidays: false, smartParse: false },
    ],
    [
      'switches by truthiness',
      { showNotes: 1, showHabits: '', smartParse: 0 },
      {
        showNotes: true,
        showHabits: false,
        smartParse: false,
      },
    ],
    ['digest time kept', { digestTime: '21:05' }, { digestTime: '21:05' }],
    ['digest time one-digit hour', { digestTime: '7:30' }, { digestTime: '08:00' }],
    ['digest time past midnight', { digestTime: '24:00' }, { digestTime: '08:00' }],
    ['digest time as number', { digestTime: 830 }, { digestTime: '08:00' }],
    ['font kept', { calendarFont: 'serif' }, { calendarFont: 'serif' }],
    ['unknown font', { calendarFont: 'fantasy' }, { calendarFont: 'system' }],
  ])('%s', (_, stored, expected) => {
    expect(loadFrom(stored)).toEqual({ ...DEFAULT_DISPLAY_SETTINGS, ...expected });
  });

  describe('weather city', () => {
    it('keeps a city with every stored member', () => {
      const city = { name: '杭州', lat: 30.27, lon: 120.15, adcode: '330100' };
      expect(loadFrom({ weatherCity: city }).weatherCity).toEqual(city);
    });

    it.each([
      ['a text latitude', { name: '杭州', lat: '30.27', lon: 120.15 }],
      ['no name', { lat: 30.27, lon: 120.15 }],
      ['a list', [30.27, 120.15]],
      ['a name only', '杭州'],
      ['null', null],
    ])('drops %s', (_, weatherCity) => {
      expect(loadFrom({ weatherCity, showWeather: true }).weatherCity).toBeNull();
    });
  });

  it.each<[string, SettingsText]>([
    ['a missing key', null],
    ['malformed JSON', '{"calendarFontSize": 18'],
    ['JSON null', 'null'],
    ['a JSON list', '[18, 9]'],
    ['a JSON number', '42'],
  ])('gives the defaults for %s', (_, text) => {
    const storage = memorySettingsStorage(text === null ? {} : { [DISPLAY_SETTINGS_KEY]: text });
    expect(loadDisplaySettings(storage)).toEqual(DEFAULT_DISPLAY_SETTINGS);
  });

  it('gives the defaults when the storage cannot be read', () => {
    const storage = {
      getItem: (): string | null => {
        throw new DOMException('denied', 'SecurityError');
      },
    };
    expect(loadDisplaySettings(storage)).toEqual(DEFAULT_DISPLAY_SETTINGS);
  });

  it('takes every valid field of a full record and drops unknown members', () => {
    const stored: DisplaySettings = {
      calendarFont: 'monospace',
      calendarFontSize: 20,
      calendarColor: '#0F766E',
      cellFontSize: 12,
      cellFontColor: '#1e293b',
      weeks: 2,
      restDays: [5, 0],
      hideRestDays: true,
      showReminder: true,
      showNotes: true,
      showTimetable: true,
      showHabits: true,
      showHolidays: false,
      showWeather: true,
      weatherCity: { name: '北京', lat: 39.9, lon: 116.4 },
      autoPostpone: true,
      closeToQuit: true,
      quickAddHotkey: 'alt+shift+d',
      smartParse: false,
      dailyDigest: true,
      digestTime: '07:45',
    };
    expect(loadFrom({ ...stored, theme: 'neon' })).toEqual(stored);
  });

  it('gives records that do not share the defaults', () => {
    const first = loadFrom({});
    first.restDays.push(3);
    expect(loadFrom({}).restDays).toEqual([0, 6]);
    expect(DEFAULT_DISPLAY_SETTINGS.restDays).toEqual([0, 6]);
  });
});

describe('the colour rule', () => {
  it.each([
    ['#000000', 21],
    ['#FFFFFF', 1],
    ['#ffff00', 1.07],
    ['#334155', 10.35],
    ['#0d9488', 3.74],
  ])('%s has a contrast of %f against white', (hex, ratio) => {
    expect(contrastWithWhite(hex)).toBeCloseTo(ratio, 2);
  });
});

describe('applying changes', () => {
  const current: DisplaySettings = {
    ...defaultDisplaySettings(),
    calendarFontSize: 20,
    calendarColor: '#1E293B',
    quickAddHotkey: 'ctrl+shift+d',
    digestTime: '09:30',
    weatherCity: { name: '上海', lat: 31.23, lon: 121.47 },
  };

  it.each<[string, Partial<DisplaySettings>, Partial<DisplaySettings>]>([
    ['a light colour is refused', { calendarColor: '#FFFF00' }, { calendarColor: '#1E293B' }],
    ['a readable colour is taken', { cellFontColor: '#334155' }, { cellFontColor: '#334155' }],
    ['a font size is clamped', { calendarFontSize: 99 }, { calendarFontSize: 22 }],
    [
      'a font size that is no number is the default',
      { calendarFontSize: NaN },
      {
        calendarFontSize: 14,
      },
    ],
    ['a cell size is clamped', { cellFontSize: 2 }, { cellFontSize: 9 }],
    ['weeks follow the loading rule', { weeks: 2.5 }, { weeks: 0 }],
    ['an emptied rest-day list falls back', { restDays: [] }, { restDays: [0, 6] }],
    ['a rest-day list is cleaned', { restDays: [2, 2, 9] }, { restDays: [2] }],
    ['the city is cleared with null', { weatherCity: null }, { weatherCity: null }],
    [
      'another city replaces it',
      { weatherCity: { name: '广州', lat: 23.1, lon: 113.3 } },
      {
        weatherCity: { name: '广州', lat: 23.1, lon: 113.3 },
      },
    ],
    [
      'an unknown hotkey is refused',
      { quickAddHotkey: 'ctrl+alt+x' as 'alt+shift+c' },
      {
        quickAddHotkey: 'ctrl+shift+d',
      },
    ],
    [
      'a candidate hotkey is taken',
      { quickAddHotkey: 'alt+shift+d' },
      {
        quickAddHotkey: 'alt+shift+d',
      },
    ],
    ['a malformed digest time is refused', { digestTime: '9:5' }, { digestTime: '09:30' }],
    ['an empty digest time is refused', { digestTime: '' }, { digestTime: '09:30' }],
    ['a digest time is taken', { digestTime: '18:00' }, { digestTime: '18:00' }],
    [
      'a switch is set',
      { showNotes: true, smartParse: false },
      {
        showNotes: true,
        smartParse: false,
      },
    ],
    ['an unknown font is refused', { calendarFont: 'fantasy' as 'serif' }, {}],
    ['a field given as undefined is not changed', { calendarFontSize: undefined }, {}],
  ])('%s', (_, changes, expected) => {
    expect(applyDisplaySettingsChanges(current, changes)).toEqual({ ...current, ...expected });
  });

  it('applies the accepted changes of a batch beside a refused one', () => {
    const next = applyDisplaySettingsChanges(current, {
      calendarColor: '#FFFF00',
      cellFontColor: '#0f172a',
      weeks: 3,
    });
    expect(next).toEqual({ ...current, cellFontColor: '#0f172a', weeks: 3 });
  });

  it('leaves the current record untouched', () => {
    const before = structuredClone(current);
    applyDisplaySettingsChanges(current, { restDays: [1], calendarFontSize: 12, showNotes: true });
    expect(current).toEqual(before);
  });
});
