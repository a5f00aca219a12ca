export { ReminderPanel, type ReminderPanelProps } from './ReminderPanel';
export { SoundPicker, type SoundPickerProps } from './SoundPicker';
export {
  reminderContext,
  reminderKindStore,
  useReminderStore,
  type ReminderAdvancePatch,
  type ReminderInput,
} from './reminderStore';
export { FIRED_REMINDERS_KEY, startReminderRinger, type RingerOptions } from './ringer';
export { NOTIFICATION_TITLE, notifyUser } from './notify';
export {
  currentReminderSound,
  playReminderSound,
  REMINDER_SOUND_KEY,
  REMINDER_SOUNDS,
  setReminderSound,
  type ReminderSound,
} from './sounds';
