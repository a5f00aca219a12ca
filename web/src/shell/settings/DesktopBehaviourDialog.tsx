// "桌面行为": launch at login, closing to the tray and the quick-add hotkey. Only the desktop
// host shows it. Launch at login is the host's state, not a display setting: it is read when
// the dialog opens and changed through the host.
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { Panel, Select, Switch, type SelectOption } from '../ui';
import { HOTKEY_CANDIDATES, type QuickAddHotkey } from './displaySettings';
import { useDisplaySettings } from './useDisplaySettings';
import './settings.css';

/** The host's launch-at-login service. */
export interface LaunchAtLogin {
  isEnabled(): Promise<boolean>;
  setEnabled(on: boolean): Promise<void>;
}

export interface DesktopBehaviourDialogProps {
  onClose: () => void;
  /** null where the host offers no launch at login; the switch is then shown off and disabled. */
  launchAtLogin: LaunchAtLogin | null;
}

const HOTKEY_OPTIONS: readonly SelectOption<QuickAddHotkey>[] = HOTKEY_CANDIDATES.map((c) => ({
  value: c.id,
  label: c.label,
}));

const LAUNCH_FAILED = '设置开机自启失败，请稍后再试';

export function DesktopBehaviourDialog({ onClose, launchAtLogin }: DesktopBehaviourDialogProps) {
  const settings = useDisplaySettings((s) => s.settings);
  const update = useDisplaySettings((s) => s.updateDisplaySettings);
  // null until the host has answered.
  const [launchOn, setLaunchOn] = useState<boolean | null>(launchAtLogin ? null : false);
  const [launchBusy, setLaunchBusy] = useState(false);
  const [launchFailed, setLaunchFailed] = useState(false);
  const open = useRef(true);

  const readLaunch = useEffectEvent(() => {
    if (!launchAtLogin) return;
    // A failed read counts as off: the user can still switch it on.
    const show = (on: boolean) => {
      if (open.current) setLaunchOn(on);
    };
    launchAtLogin.isEnabled().then(
      (on) => show(on === true),
      () => show(false),
    );
  });

  useEffect(() => {
    open.current = true;
    readLaunch();
    return () => {
      open.current = false;
    };
  }, []);

  const switchLaunch = (on: boolean) => {
    if (!launchAtLogin) return;
    setLaunchBusy(true);
    setLaunchFailed(false);
    launchAtLogin.setEnabled(on).then(
      () => {
        if (!open.current) return;
        setLaunchOn(on);
        setLaunchBusy(false);
      },
      () => {
        if (!open.current) return;
        setLaunchFailed(true);
        setLaunchBusy(false);
      },
    );
  };

  return (
    <Panel
      title="桌面行为"
      onClose={onClose}
      footer={
        <button type="button" className="ui-button ui-button--primary" onClick={onClose}>
          完成
        </button>
      }
    >
      <Switch
        label="开机自动启动"
        note="登录系统后自动运行Tessaly（macOS 登录项 / Windows 启动项）"
        checked={launchOn === true}
        disabled={!launchAtLogin || launchOn === null || launchBusy}
        error={launchFailed ? LAUNCH_FAILED : null}
        onChange={switchLaunch}
      />
      <Switch
        label="关闭窗口即退出"
        note="默认关闭到系统托盘，托盘图标与热键可随时唤回"
        checked={settings.closeToQuit}
        onChange={(closeToQuit) => update({ closeToQuit })}
      />
      <Select
        label="快速添加全局热键"
        value={settings.quickAddHotkey}
        options={HOTKEY_OPTIONS}
        onChange={(quickAddHotkey) => update({ quickAddHotkey })}
      />
      <p className="settings-note">
        任意应用前台按热键唤起主窗并直接打开「今日任务」输入；若被其它软件占用请换候选。
      </p>
      <p className="settings-note">
        应用常驻系统托盘（macOS 菜单栏 / Windows 系统托盘），左键托盘图标即可显示主窗口。
      </p>
    </Panel>
  );
}
