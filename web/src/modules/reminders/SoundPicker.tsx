// "提醒音": picks the alarm sound every ring plays; each row can be listened to first.
import { useState } from 'react';
import { Panel } from '../../shell/ui';
import {
  currentReminderSound,
  playReminderSound,
  REMINDER_SOUNDS,
  setReminderSound,
} from './sounds';
import './reminders.css';

export interface SoundPickerProps {
  onClose: () => void;
}

export function SoundPicker({ onClose }: SoundPickerProps) {
  const [chosen, setChosen] = useState(() => currentReminderSound());

  return (
    <Panel
      title="提醒音"
      onClose={onClose}
      size="sm"
      footer={
        <button type="button" className="ui-button" onClick={() => playReminderSound(chosen)}>
          试听当前选择
        </button>
      }
    >
      <p className="reminder-empty">选择闹铃到点时播放的提示音，可点击试听。</p>
      <ul className="sound-rows" role="radiogroup" aria-label="提醒音">
        {REMINDER_SOUNDS.map((sound) => (
          <li key={sound.file} className="sound-row">
            <button
              type="button"
              role="radio"
              aria-checked={sound.file === chosen}
              className="sound-row__choice"
              onClick={() => setChosen(setReminderSound(sound.file))}
            >
              <span aria-hidden="true">{sound.file === chosen ? '●' : '○'}</span>
              {sound.label}
            </button>
            <button
              type="button"
              className="ui-button"
              aria-label={`试听 ${sound.label}`}
              onClick={() => playReminderSound(sound.file)}
            >
              试听
            </button>
          </li>
        ))}
      </ul>
    </Panel>
  );
}
