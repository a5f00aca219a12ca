// The in-window alarm: the rings waiting in the alarm store, oldest first, in one alert dialog
// over every page. It takes the keyboard focus when it opens and hands it back when the last
// alarm is dismissed; rings arriving while it is open join the list. Escape or "知道了" dismiss
// every alarm shown, each row's own button only that one.
import { useId, useRef } from 'react';
import { Modal } from '../../shell/ui';
import { useAlarmStore, type WindowAlarm } from './alarms';
import { NOTIFICATION_TITLE } from './notify';
import { triggerText } from './ReminderPanel';
import './reminders.css';

export function AlarmDialog() {
  const alarms = useAlarmStore((s) => s.alarms);
  if (alarms.length === 0) return null;
  return <AlarmList alarms={alarms} />;
}

function AlarmList({ alarms }: { alarms: readonly WindowAlarm[] }) {
  const id = useId();
  const titleId = `${id}-title`;
  const listId = `${id}-list`;
  const done = useRef<HTMLButtonElement>(null);
  const dismiss = (ids: readonly number[]) => useAlarmStore.getState().dismiss(ids);
  const dismissShown = () => dismiss(alarms.map((a) => a.id));
  const several = alarms.length > 1;

  return (
    <Modal
      role="alertdialog"
      labelledBy={titleId}
      describedBy={listId}
      placement="center"
      onDismiss={dismissShown}
      initialFocus={done}
      className="ui-confirm reminder-alarm"
    >
      <h2 id={titleId} className="ui-confirm__title">
        {NOTIFICATION_TITLE}
        {several && <span className="reminder-alarm__count">{alarms.length}</span>}
      </h2>
      <ul id={listId} className="reminder-alarm__list">
        {alarms.map((alarm) => (
          <li key={alarm.id} className="reminder-alarm__item">
            <div className="reminder-alarm__text">
              <time className="reminder-alarm__time" dateTime={new Date(alarm.at).toISOString()}>
                {triggerText(alarm.at)}
              </time>
              <p className="reminder-alarm__body">{alarm.body}</p>
            </div>
            {several && (
              <button
                type="button"
                className="ui-button reminder-alarm__one"
                aria-label={`关闭提醒：${alarm.body}`}
                onClick={() => dismiss([alarm.id])}
              >
                关闭
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="ui-confirm__buttons">
        <button
          ref={done}
          type="button"
          className="ui-button ui-button--primary"
          onClick={dismissShown}
        >
          {several ? '全部知道了' : '知道了'}
        </button>
      </div>
    </Modal>
  );
}
