// "功能模块": the switches of the optional modules and of two behaviours that belong with them.
import type { ReactNode } from 'react';
import {
  BellIcon,
  DigestIcon,
  HabitIcon,
  NoteIcon,
  Panel,
  SparkIcon,
  Switch,
  TimetableIcon,
} from '../ui';
import type { DisplaySettings } from './displaySettings';
import { useDisplaySettings } from './useDisplaySettings';
import './settings.css';

type ModuleField =
  'showReminder' | 'showNotes' | 'showTimetable' | 'showHabits' | 'smartParse' | 'dailyDigest';

const MODULES: readonly { field: ModuleField; label: string; note: string; icon: ReactNode }[] = [
  { field: 'showReminder', label: '提醒', note: '顶部栏入口与到点通知', icon: <BellIcon /> },
  { field: 'showNotes', label: '笔记', note: '顶部栏入口与笔记页', icon: <NoteIcon /> },
  {
    field: 'showTimetable',
    label: '课程表',
    note: '顶部栏入口与课程表页',
    icon: <TimetableIcon />,
  },
  {
    field: 'showHabits',
    label: '习惯打卡',
    note: '格子徽标、日程打卡与习惯管理',
    icon: <HabitIcon />,
  },
  {
    field: 'smartParse',
    label: '智能识别日期时间',
    note: '输入「明天下午3点 开会」自动识别日期与时刻',
    icon: <SparkIcon />,
  },
  {
    field: 'dailyDigest',
    label: '每日摘要通知',
    note: '当天首次打开时推送今日任务 / 提醒 / 纪念日一览',
    icon: <DigestIcon />,
  },
];

export function ModulesDialog({ onClose }: { onClose: () => void }) {
  const settings: DisplaySettings = useDisplaySettings((s) => s.settings);
  const update = useDisplaySettings((s) => s.updateDisplaySettings);

  return (
    <Panel
      title="功能模块"
      onClose={onClose}
      footer={
        <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
          完成
        </button>
      }
    >
      <p className="settings-note">
        勾选后才会在日历页展示对应入口；未开启的模块不展示，且直达网址也会跳回日历。
      </p>
      {MODULES.map(({ field, label, note, icon }) => (
        <Switch
          key={field}
          label={label}
          note={note}
          icon={icon}
          checked={settings[field]}
          onChange={(on) => update({ [field]: on })}
        />
      ))}
      {settings.dailyDigest && (
        <label className="ui-row settings-digest-time">
          <span className="ui-row__label">推送时间</span>
          <input
            type="time"
            className="ui-select"
            aria-label="每日摘要推送时间"
            value={settings.digestTime}
            onChange={(e) => update({ digestTime: e.target.value })}
          />
        </label>
      )}
    </Panel>
  );
}
