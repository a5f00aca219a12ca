// The module entries of the calendar page header in the wide layout: an icon button with a
// tooltip for each switched-on module, opening its page or its panel.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useDisplaySettings, type DisplaySettings } from './settings';
import { BellIcon, HabitIcon, NoteIcon, TimetableIcon } from './ui';
import { useUiPanels } from './uiPanels';

interface ModuleEntry {
  label: string;
  icon: ReactNode;
  shown: (settings: DisplaySettings) => boolean;
  /** A route to open, or the panel to open. */
  to: string | (() => void);
}

export const MODULE_ENTRIES: readonly ModuleEntry[] = [
  {
    label: '闹铃提醒',
    icon: <BellIcon />,
    shown: (s) => s.showReminder,
    to: () => useUiPanels.getState().openReminder(),
  },
  { label: '笔记', icon: <NoteIcon />, shown: (s) => s.showNotes, to: '/notes' },
  { label: '课程表', icon: <TimetableIcon />, shown: (s) => s.showTimetable, to: '/schedule' },
  {
    label: '习惯打卡',
    icon: <HabitIcon />,
    shown: (s) => s.showHabits,
    to: () => useUiPanels.getState().openHabit(),
  },
];

export function ModuleEntries({ className }: { className: string }) {
  const navigate = useNavigate();
  const settings = useDisplaySettings((s) => s.settings);
  return (
    <>
      {MODULE_ENTRIES.filter((entry) => entry.shown(settings)).map((entry) => (
        <button
          type="button"
          key={entry.label}
          className={className}
          title={entry.label}
          aria-label={entry.label}
          onClick={() => (typeof entry.to === 'string' ? void navigate(entry.to) : entry.to())}
        >
          {entry.icon}
        </button>
      ))}
    </>
  );
}
