export {
  applyDisplaySettingsChanges,
  CALENDAR_FONTS,
  contrastWithWhite,
  DEFAULT_DISPLAY_SETTINGS,
  defaultDisplaySettings,
  DISPLAY_SETTINGS_KEY,
  HOTKEY_CANDIDATES,
  isQuickAddHotkey,
  isReadableOnWhite,
  loadDisplaySettings,
  normaliseDisplaySettings,
  type CalendarFont,
  type DisplaySettings,
  type DisplaySettingsChanges,
  type QuickAddHotkey,
  type WeatherCity,
} from './displaySettings';
export {
  createDisplaySettingsStore,
  resetDisplaySettingsForTests,
  useDisplaySettings,
  type DisplaySettingsState,
  type DisplaySettingsStore,
} from './useDisplaySettings';
export { browserSettingsStorage, memorySettingsStorage, type SettingsStorage } from './storage';
export { CalendarDisplayDialog } from './CalendarDisplayDialog';
export { ModulesDialog } from './ModulesDialog';
export {
  DesktopBehaviourDialog,
  type DesktopBehaviourDialogProps,
  type LaunchAtLogin,
} from './DesktopBehaviourDialog';
export {
  SETTINGS_ENTRIES,
  DISPLAY_SETTINGS_ENTRIES,
  SettingsDialog,
  SettingsGroup,
  type SettingsDialogProps,
  type SettingsEntry,
  type SettingsGroupProps,
} from './SettingsGroup';
