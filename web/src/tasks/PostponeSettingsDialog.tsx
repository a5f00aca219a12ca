// "自动延期" in the settings: whether open one-off tasks roll forward at start-up. Repeating tasks
// roll whatever this says.
import { useDisplaySettings } from '../shell/settings';
import { Panel, Switch } from '../shell/ui';
import './dayTaskDialog.css';

export function PostponeSettingsDialog({ onClose }: { onClose: () => void }) {
  const on = useDisplaySettings((s) => s.settings.autoPostpone);
  const update = useDisplaySettings((s) => s.updateDisplaySettings);
  return (
    <Panel
      title="未完成任务自动延期"
      onClose={onClose}
      size="sm"
      footer={
        <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
          完成
        </button>
      }
    >
      <p className="task-note">
        开启后，每次打开应用会自动把近 3 天内未完成的任务滚到今天；同一条任务连续延期到第 7
        天后将停止，避免永远跟着你。
      </p>
      <Switch
        label="自动延期未完成任务"
        note="近 3 天未完成任务自动滚到今天"
        checked={on}
        onChange={(next) => update({ autoPostpone: next })}
      />
      <p className="task-note">仅在打开应用时执行一次，一天内重复打开不会反复改动任务。</p>
    </Panel>
  );
}
