// The device-local display preferences: their fields and defaults, the rules a stored record has
// to pass when it is loaded, and the rules a change has to pass before it is saved. Everything
// here is pure; the store in useDisplaySettings.ts holds the current record.
import type { SettingsStorage } from './storage';

/** The settings key holding the JSON text of the whole record. */
export const DISPLAY_SETTINGS_KEY = 'calendar.displaySettings';

export const CALENDAR_FONTS = ['system', 'serif', 'monospace'] as const;
export type CalendarFont = (typeof CALENDAR_FONTS)[number];

/**
 * The global quick-add hotkeys the desktop host accepts, with the labels the interface shows.
 * The host refuses any other text, so nothing else may ever be stored.
 */
export const HOTKEY_CANDIDATES = [
  { id: 'alt+shift+c', label: 'Alt + Shift + C' },
  { id: 'alt+shift+d', label: 'Alt + Shift + D' },
  { id: 'ctrl+shift+c', label: 'Ctrl + Shift + C' },
  { id: 'ctrl+shift+d', label: 'Ctrl + Shift + D' },
] as const;
export type QuickAddHotkey = (typeof HOTKEY_CANDIDATES)[number]['id'];

/** The chosen weather city. Members beyond these three are kept as they were stored. */
export interface WeatherCity {
  name: string;
  lat: number;
  lon: number;
}

export interface DisplaySettings {
  calendarFont: CalendarFont;
  /** Pixels, 10 to 22. */
  calendarFontSize: number;
  /** "#" and six hexadecimal digits, readable on white (see isReadableOnWhite). */
  calendarColor: string;
  /** Pixels, 9 to 18. */
  cellFontSize: number;
  cellFontColor: string;
  /** 0 shows the whole month, 1 to 8 that many weeks. */
  weeks: number;
  /** Day-of-week numbers (0 = Sunday … 6 = Saturday), no repeats, never empty. */
  restDays: number[];
  hideRestDays: boolean;
  showReminder: boolean;
  showNotes: boolean;
  showTimetable: boolean;
  showHabits: boolean;
  showHolidays: boolean;
  showWeather: boolean;
  weatherCity: WeatherCity | null;
  autoPostpone: boolean;
  closeToQuit: boolean;
  quickAddHotkey: QuickAddHotkey;
  smartParse: boolean;
  dailyDigest: boolean;
  /** "HH:MM", 24-hour clock. */
  digestTime: string;
}

export type DisplaySettingsChanges = Partial<DisplaySettings>;

const DEFAULT_REST_DAYS: readonly number[] = Object.freeze([0, 6]);

export const DEFAULT_DISPLAY_SETTINGS: Readonly<DisplaySettings> = Object.freeze({
  calendarFont: 'system',
  calendarFontSize: 14,
  calendarColor: '#334155',
  cellFontSize: 11,
  cellFontColor: '#334155',
  weeks: 0,
  restDays: DEFAULT_REST_DAYS as number[],
  hideRestDays: false,
  showReminder: false,
  showNotes: false,
  showTimetable: false,
  showHabits: false,
  showHolidays: true,
  showWeather: false,
  weatherCity: null,
  autoPostpone: false,
  closeToQuit: false,
  quickAddHotkey: 'alt+shift+c',
  smartParse: true,
  dailyDigest: false,
  digestTime: '08:00',
});

/** A fresh copy of the defaults that callers may keep and change. */
export function defaultDisplaySettings(): DisplaySettings {
  return { ...DEFAULT_DISPLAY_SETTINGS, restDays: [...DEFAULT_REST_DAYS] };
}

const BOOLEAN_FIELDS = [
  'hideRestDays',
  'showReminder',
  'showNotes',
  'showTimetable',
  'showHabits',
  'showHolidays',
  'showWeather',
  'autoPostpone',
  'closeToQuit',
  'smartParse',
  'dailyDigest',
] as const satisfies readonly (keyof DisplaySettings)[];

// ---- Field rules ----

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** WCAG 2 relative luminance of the sRGB channel byte `byte`, linearised. */
function linearChannel(byte: number): number {
  const c = byte / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** The WCAG 2 contrast ratio of a "#RRGGBB" colour against white. */
export function contrastWithWhite(hex: string): number {
  const channel = (i: number) => linearChannel(parseInt(hex.slice(i, i + 2), 16));
  const luminance = 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  return 1.05 / (luminance + 0.05);
}

/** The colour rule: "#" and six hex digits, with a contrast of at least 4.5 against white. */
export function isReadableOnWhite(value: unknown): value is string {
  return typeof value === 'string' && HEX_COLOR.test(value) && contrastWithWhite(value) >= 4.5;
}

function clampedSize(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

function acceptedWeeks(value: unknown): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value === 0) return 0;
  return Math.min(8, Math.max(1, value));
}

function acceptedRestDays(value: unknown): number[] {
  if (!Array.isArray(value)) return [...DEFAULT_REST_DAYS];
  const days: number[] = [];
  for (const day of value as unknown[]) {
    if (typeof day === 'number' && Number.isInteger(day) && day >= 0 && day <= 6) {
      if (!days.includes(day)) days.push(day);
    }
  }
  return days.length > 0 ? days : [...DEFAULT_REST_DAYS];
}

function isCalendarFont(value: unknown): value is CalendarFont {
  return (CALENDAR_FONTS as readonly unknown[]).includes(value);
}

export function isQuickAddHotkey(value: unknown): value is QuickAddHotkey {
  return HOTKEY_CANDIDATES.some((c) => c.id === value);
}

// A time the daily digest can actually reach: hours 00-23, minutes 00-59.
const DIGEST_TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

function isDigestTime(value: unknown): value is string {
  return typeof value === 'string' && DIGEST_TIME.test(value);
}

function isWeatherCity(value: unknown): value is WeatherCity {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const city = value as Record<string, unknown>;
  return (
    typeof city.name === 'string' && typeof city.lat === 'number' && typeof city.lon === 'number'
  );
}

// ---- Loading ----

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The settings a parsed stored value stands for: each field that passes its rule is taken, every
 * other field falls back to its default. Members the record does not know are dropped.
 */
export function normaliseDisplaySettings(stored: unknown): DisplaySettings {
  const result = defaultDisplaySettings();
  if (!isRecord(stored)) return result;
  const has = (field: keyof DisplaySettings) => Object.hasOwn(stored, field);

  if (isCalendarFont(stored.calendarFont)) result.calendarFont = stored.calendarFont;
  result.calendarFontSize = clampedSize(stored.calendarFontSize, 10, 22, result.calendarFontSize);
  result.cellFontSize = clampedSize(stored.cellFontSize, 9, 18, result.cellFontSize);
  if (isReadableOnWhite(stored.calendarColor)) result.calendarColor = stored.calendarColor;
  if (isReadableOnWhite(stored.cellFontColor)) result.cellFontColor = stored.cellFontColor;
  if (has('weeks')) result.weeks = acceptedWeeks(stored.weeks);
  if (has('restDays')) result.restDays = acceptedRestDays(stored.restDays);
  for (const field of BOOLEAN_FIELDS) {
    if (has(field)) result[field] = Boolean(stored[field]);
  }
  result.weatherCity = isWeatherCity(stored.weatherCity) ? stored.weatherCity : null;
  if (isQuickAddHotkey(stored.quickAddHotkey)) result.quickAddHotkey = stored.quickAddHotkey;
  if (isDigestTime(stored.digestTime)) result.digestTime = stored.digestTime;
  return result;
}

/**
 * Reads the stored record once at start. A missing key, a text that does not parse or a storage
 * that cannot be read all give the defaults; nothing is reported.
 */
export function loadDisplaySettings(storage: Pick<SettingsStorage, 'getItem'>): DisplaySettings {
  let text: string | null;
  try {
    text = storage.getItem(DISPLAY_SETTINGS_KEY);
  } catch {
    return defaultDisplaySettings();
  }
  if (text === null) return defaultDisplaySettings();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaultDisplaySettings();
  }
  return normaliseDisplaySettings(parsed);
}

// ---- Changes ----

/**
 * The record after `changes`: each named field passes its rule or keeps its current value (font
 * sizes that are not numbers fall back to their defaults). A field given as undefined counts as
 * not named. `current` is not modified.
 */
export function applyDisplaySettingsChanges(
  current: DisplaySettings,
  changes: DisplaySettingsChanges,
): DisplaySettings {
  const next: DisplaySettings = { ...current, restDays: [...current.restDays] };
  const c = changes;

  if (c.calendarFont !== undefined && isCalendarFont(c.calendarFont)) {
    next.calendarFont = c.calendarFont;
  }
  if (c.calendarFontSize !== undefined) {
    next.calendarFontSize = clampedSize(c.calendarFontSize, 10, 22, 14);
  }
  if (c.cellFontSize !== undefined) next.cellFontSize = clampedSize(c.cellFontSize, 9, 18, 11);
  if (isReadableOnWhite(c.calendarColor)) next.calendarColor = c.calendarColor;
  if (isReadableOnWhite(c.cellFontColor)) next.cellFontColor = c.cellFontColor;
  if (c.weeks !== undefined) next.weeks = acceptedWeeks(c.weeks);
  if (c.restDays !== undefined) next.restDays = acceptedRestDays(c.restDays);
  for (const field of BOOLEAN_FIELDS) {
    const value = c[field];
    if (value !== undefined) next[field] = Boolean(value);
  }
  // null is a real change (no city); a value that is not a city is dropped just as loading would.
  if (c.weatherCity !== undefined) {
    next.weatherCity = isWeatherCity(c.weatherCity) ? c.weatherCity : null;
  }
  if (isQuickAddHotkey(c.quickAddHotkey)) next.quickAddHotkey = c.quickAddHotkey;
  if (isDigestTime(c.digestTime)) next.digestTime = c.digestTime;
  return next;
}
