// The collapsible "设置" group of the user menu and the "more" sheet. It only lists the entries;
// whoever mounts it opens the dialog of the entry chosen, because the menu or sheet holding the
// group usually closes at the same moment and would take a dialog mounted here with it.
import { useId, useState } from 'react';
import { ChevronIcon, SlidersIcon } from '../ui';
import { CalendarDisplayDialog } from './CalendarDisplayDialog';
import { DesktopBehaviourDialog, type LaunchAtLogin } from './DesktopBehaviourDialog';
import { ModulesDialog } from './ModulesDialog';
import './settings.css';

export type SettingsEntry =
  | 'alarmSound'
  | 'calendarDisplay'
  | 'modules'
  | 'autoPostpone'
  | 'history'
  | 'export'
  | 'import'
  | 'weather'
  | 'version'
  | 'desktop';

type Shown = 'always' | 'inHost' | 'desktop';

export const SETTINGS_ENTRIES: readonly { entry: SettingsEntry; label: string; shown: Shown }[] = [
  { entry: 'alarmSound', label: '提醒音', shown: 'always' },
  { entry: 'calendarDisplay', label: '日历显示', shown: 'always' },
  { entry: 'modules', label: '功能模块', shown: 'always' },
  { entry: 'autoPostpone', label: '自动延期', shown: 'always' },
  { entry: 'history', label: '历史记录', shown: 'always' },
  { entry: 'export', label: '数据导出', shown: 'always' },
  { entry: 'import', label: '数据导入', shown: 'always' },
  { entry: 'weather', label: '天气', shown: 'always' },
  { entry: 'version', label: '版本与更新', shown: 'inHost' },
  { entry: 'desktop', label: '桌面行为', shown: 'desktop' },
];

export interface SettingsGroupProps {
  /** Running inside a desktop or phone host (shows "版本与更新"). */
  inHost: boolean;
  platform: 'desktop' | 'android' | 'web';
  /** Called after the group has closed, with the entry chosen. */
  onOpen: (entry: SettingsEntry) => void;
  /** The entries whose dialogs the application has; the others are not offered. */
  available?: readonly SettingsEntry[];
}

export function SettingsGroup({ inHost, platform, onOpen, available }: SettingsGroupProps) {
  const [open, setOpen] = useState(false);
  const listId = useId();
  const entries = SETTINGS_ENTRIES.filter(
    ({ entry, shown }) =>
      (!available || available.includes(entry)) &&
      (shown === 'always' ||
        (shown === 'inHost' && inHost) ||
        (shown === 'desktop' && platform === 'desktop')),
  );

  return (
    <div className="settings-group">
      <button
        type="button"
        className="settings-group__toggle"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen(!open)}
      >
        <SlidersIcon />
        <span className="settings-group__title">设置</span>
        <ChevronIcon up={open} />
      </button>
      {open && (
        <div id={listId} className="settings-group__entries" role="group" aria-label="设置">
          {entries.map(({ entry, label }) => (
            <button
              key={entry}
              type="button"
              className="settings-group__entry"
              onClick={() => {
                setOpen(false);
                onOpen(entry);
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export interface SettingsDialogProps {
  /** The entry whose dialog is open, or null. */
  entry: SettingsEntry | null;
  onClose: () => void;
  launchAtLogin: LaunchAtLogin | null;
}

/** The entries SettingsDialog has a dialog for. */
export const DISPLAY_SETTINGS_ENTRIES: readonly SettingsEntry[] = [
  'calendarDisplay',
  'modules',
  'desktop',
];

/**
 * The dialogs of the entries that belong to the display settings ("日历显示", "功能模块",
 * "桌面行为"); for every other entry it renders nothing and its owner's dialog is used instead.
 */
export function SettingsDialog({ entry, onClose, launchAtLogin }: SettingsDialogProps) {
  switch (entry) {
    case 'calendarDisplay':
      return <CalendarDisplayDialog onClose={onClose} />;
    case 'modules':
      return <ModulesDialog onClose={onClose} />;
    case 'desktop':
      return <DesktopBehaviourDialog onClose={onClose} launchAtLogin={launchAtLogin} />;
    default:
      return null;
  }
}
