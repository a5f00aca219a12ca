// The navigation of a signed-in user: the wide layout's header with the user menu, and the narrow
// layout's bottom bar with the "more" sheet. The features' menu entries fill both; the account
// entries, the settings group and sign-out belong to the shell.
import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useStore } from 'zustand';
import { hostChannel, platformKind } from '../platform/host';
import { menuEntries, useFeatures } from './feature';
import { useEntryAction } from './ModuleEntries';
import { authStore } from './session';
import { SettingsGroup, useDisplaySettings, type SettingsEntry } from './settings';
import { useUiPanels } from './uiPanels';

export interface MenuProps {
  onSignOut: () => void;
  onOpen: (entry: SettingsEntry | 'password') => void;
  /** The settings entries with a dialog or an action in this build. */
  available: readonly SettingsEntry[];
}

export function WideHeader({ onSignOut, onOpen, available }: MenuProps) {
  const username = useStore(authStore, (s) => s.username);
  const [open, setOpen] = useState(false);
  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };
  return (
    <header className="root__header">
      <span className="root__brand">Tessaly</span>
      <div className="root__user">
        <button
          type="button"
          className="root__user-button"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen(!open)}
        >
          {username || '未登录'}
        </button>
        {open && (
          <div className="root__menu" role="menu" aria-label="用户菜单">
            <button
              type="button"
              role="menuitem"
              onClick={() => choose(() => useUiPanels.getState().openAccount())}
            >
              {' 账户设置'}
            </button>
            <button type="button" role="menuitem" onClick={() => choose(() => onOpen('password'))}>
              {' 修改密码'}
            </button>
            <SettingsGroup
              inHost={hostChannel() !== null}
              platform={platformKind()}
              available={available}
              onOpen={(entry) => choose(() => onOpen(entry))}
            />
            <button type="button" role="menuitem" onClick={() => choose(onSignOut)}>
              {' 退出'}
            </button>
          </div>
        )}
      </div>
    </header>
  );
}

export function BottomBar({ onSignOut, onOpen, available }: MenuProps) {
  const features = useFeatures();
  const run = useEntryAction();
  const navigate = useNavigate();
  const location = useLocation();
  const username = useStore(authStore, (s) => s.username);
  const settings = useDisplaySettings((s) => s.settings);
  const [sheetOpen, setSheetOpen] = useState(false);
  const choose = (action: () => void) => {
    setSheetOpen(false);
    action();
  };
  return (
    <>
      <nav className="root__bottom-bar" aria-label="主导航">
        <button
          type="button"
          aria-current={location.pathname === '/' ? 'page' : undefined}
          className={location.pathname === '/' ? 'root__tab root__tab--on' : 'root__tab'}
          onClick={() => void navigate('/')}
        >
          日历
        </button>
        {menuEntries(features, 'tab', settings).map((tab) => {
          const on = 'route' in tab.action && location.pathname === tab.action.route;
          return (
            <button
              type="button"
              key={tab.text}
              aria-current={on ? 'page' : undefined}
              className={on ? 'root__tab root__tab--on' : 'root__tab'}
              onClick={() => run(tab)}
            >
              {tab.text}
            </button>
          );
        })}
        <button
          type="button"
          aria-expanded={sheetOpen}
          className={sheetOpen ? 'root__tab root__tab--on' : 'root__tab'}
          onClick={() => setSheetOpen(true)}
        >
          我的
        </button>
      </nav>
      {sheetOpen && (
        <div className="root__sheet-backdrop" onClick={() => setSheetOpen(false)}>
          <div
            className="root__sheet"
            role="dialog"
            aria-label="更多"
            onClick={(e) => e.stopPropagation()}
          >
            <div className="root__sheet-header">{username || '未登录'}</div>
            <button
              type="button"
              onClick={() => choose(() => useUiPanels.getState().openAccount())}
            >
              {' 账户设置'}
            </button>
            {menuEntries(features, 'more', settings).map((entry) => (
              <button type="button" key={entry.text} onClick={() => choose(() => run(entry))}>
                {entry.text}
              </button>
            ))}
            <button type="button" onClick={() => choose(() => onOpen('password'))}>
              {' 修改密码'}
            </button>
            <SettingsGroup
              inHost={hostChannel() !== null}
              platform={platformKind()}
              available={available}
              onOpen={(entry) => choose(() => onOpen(entry))}
            />
            <button type="button" onClick={() => choose(onSignOut)}>
              {' 退出登录'}
            </button>
          </div>
        </div>
      )}
    </>
  );
}
