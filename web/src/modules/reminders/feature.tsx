// Reminders: the reminder store, the ringer while signed in with the module on, the reminders
// panel, the in-window alarm and the alarm-sound picker of the settings menu.
import { lazyPart } from '../../shell/lazy';
import { featureKind, type Feature } from '../../shell/feature';
import { BellIcon } from '../../shell/ui';
import { useUiPanels } from '../../shell/uiPanels';
import { useAlarmStore } from './alarms';
import { reminderContext, reminderKindStore, useReminderStore } from './reminderStore';
import { startReminderRinger } from './ringer';

const AlarmDialog = lazyPart(() => import('./AlarmDialog').then((m) => m.AlarmDialog));
const ReminderPanel = lazyPart(() => import('./ReminderPanel').then((m) => m.ReminderPanel));
const SoundPicker = lazyPart(() => import('./SoundPicker').then((m) => m.SoundPicker));

export const remindersFeature: Feature = {
  id: 'reminders',
  kinds: [featureKind('reminder', reminderKindStore)],
  bind: (session) => {
    reminderContext.userId = session.userId;
  },
  reset: () => {
    useReminderStore.getState().reset();
    useAlarmStore.getState().reset();
  },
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
    // Always mounted while signed in, whatever the module switch: the digest and the focus timer
    // ring too. It draws nothing until an alarm waits in the store, which also closes it.
    {
      id: 'alarms',
      isOpen: () => true,
      close: () => undefined,
      render: () => <AlarmDialog />,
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
