// Reminders: the reminder store, the ringer while signed in with the module on, the reminders
// panel and the alarm-sound picker of the settings menu.
import { featureKind, type Feature } from '../../shell/feature';
import { BellIcon } from '../../shell/ui';
import { useUiPanels } from '../../shell/uiPanels';
import { ReminderPanel } from './ReminderPanel';
import { reminderContext, reminderKindStore, useReminderStore } from './reminderStore';
import { startReminderRinger } from './ringer';
import { SoundPicker } from './SoundPicker';

export const remindersFeature: Feature = {
  id: 'reminders',
  kinds: [featureKind('reminder', reminderKindStore)],
  bind: (session) => {
    reminderContext.userId = session.userId;
  },
  reset: () => useReminderStore.getState().reset(),
  // The ringer needs the list, so it is loaded whenever the ringer starts.
  background: {
    enabled: (s) => s.showReminder,
    start: () => {
      useReminderStore
        .getState()
        .fetchAll()
        .catch(() => undefined);
      return startReminderRinger();
    },
  },
  panels: [
    {
      id: 'reminders',
      enabled: (s) => s.showReminder,
      isOpen: (panels) => panels.reminderOpen,
      close: (panels) => panels.closeReminder(),
      render: (close) => <ReminderPanel onClose={close} />,
    },
  ],
  entries: [
    {
      label: '闹铃提醒',
      icon: <BellIcon />,
      enabled: (s) => s.showReminder,
      action: { open: () => useUiPanels.getState().openReminder() },
      header: 10,
      more: { rank: 20, label: ' 闹铃提醒' },
    },
  ],
  settings: { alarmSound: { dialog: (close) => <SoundPicker onClose={close} /> } },
};
