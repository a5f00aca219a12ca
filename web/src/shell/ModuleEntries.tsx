// The module entries of the calendar page header in the wide layout: an icon button with a
// tooltip for each switched-on module. The reminders and habits entries join this list with
// their panels.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useDisplaySettings, type DisplaySettings } from './settings';
import { NoteIcon, TimetableIcon } from './ui';

interface ModuleEntry {
  label: string;
  icon: ReactNode;
  shown: (settings: DisplaySettings) => boolean;
  /** A route to open, or an action. */
  to: string;
}

export const MODULE_ENTRIES: readonly ModuleEntry[] = [
  { label: '笔记', icon: <NoteIcon />, shown: (s) => s.showNotes, to: '/notes' },
  { label: '课程表', icon: <TimetableIcon />, shown: (s) => s.showTimetable, to: '/schedule' },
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
          onClick={() => void navigate(entry.to)}
        >
          {entry.icon}
        </button>
      ))}
    </>
  );
}
