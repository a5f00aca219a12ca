// The application root: routes and the sign-in guard, the narrow and wide navigation, the
// dialogs opened from the menus, sign-out, the host bridge and the hydrate of a signed-in user.
import { useEffect, useMemo, useState } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router';
import { toDateKey } from '../core';
import { platformBridge } from '../platform/bridge';
import { hostChannel, openExternal, platformKind } from '../platform/host';
import { UpdateNotice } from '../platform/UpdateNotice';
import type { UpdateOffer } from '../platform/updates';
import { VersionDialog } from '../platform/VersionDialog';
import { startWidgetFeed, widgetSummary } from '../platform/widget';
import { visibleTasks } from '../calendar/visibility';
import { AccountDialog } from '../sync/AccountDialog';
import { useConflictStore } from '../sync/conflictStore';
import { ChangePasswordDialog } from '../sync/ChangePasswordDialog';
import { ConflictDialog } from '../sync/ConflictDialog';
import { LoginPage } from '../sync/LoginPage';
import { CalendarPage } from '../calendar/CalendarPage';
import { fetchPublicSettings, type PublicSettings } from '../sync/publicSettings';
import { serviceBaseUrl } from '../sync/serviceBase';
import {
  ensureSnapshotSubscription,
  hydrateLocal,
  registerKindStore,
  resetSession,
  startPeriodicSync,
  sync,
  syncContext,
} from '../sync/syncEngine';
import { HistoryDialog } from '../history';
import { HabitPanel, habitContext, habitKindStore, useHabitStore } from '../modules/habits';
import { NotesPage, noteContext, noteKindStore, useNoteStore } from '../modules/notes';
import {
  ReminderPanel,
  reminderContext,
  reminderKindStore,
  SoundPicker,
  startReminderRinger,
  useReminderStore,
} from '../modules/reminders';
import {
  classContext,
  classKindStore,
  SchedulePage,
  useClassConfigStore,
  useClassStore,
} from '../modules/timetable';
import { autoPostpone } from '../tasks/autoPostpone';
import { PostponeSettingsDialog } from '../tasks/PostponeSettingsDialog';
import { ReviewPlanDialog } from '../tasks/ReviewPlanDialog';
import { taskContext, useTaskStore } from '../tasks/taskStore';
import { authStore, deviceIdentity, serviceClient } from './session';
import {
  DISPLAY_SETTINGS_ENTRIES,
  SettingsDialog,
  SettingsGroup,
  useDisplaySettings,
  type DisplaySettings,
  type LaunchAtLogin,
  type SettingsEntry,
} from './settings';
import { hydrateUser, scheduleUpdateCheck, startHostBridge, type HydrateSteps } from './startup';
import { blockInputWhilePinned, isMac, TitleBar, type WindowControls } from './TitleBar';
import type { HostChannel } from '../platform/host';
import { ConfirmHost, useLayout } from './ui';
import { useUiPanels } from './uiPanels';
import { useStore } from 'zustand';
import './root.css';

/** Filled by each feature's store as it arrives: read its tables, then its follow-up work. */
export const hydrateSteps: HydrateSteps = {
  hydrate: [hydrateLocal],
  afterHydrate: [
    () => sync(),
    () => autoPostpone(Date.now(), useDisplaySettings.getState().settings.autoPostpone),
    (userId) => useClassConfigStore.getState().hydrate(userId),
  ],
};

/** The settings entries with a dialog in this build. */
const AVAILABLE_ENTRIES: readonly SettingsEntry[] = [
  ...DISPLAY_SETTINGS_ENTRIES,
  'autoPostpone',
  'history',
  'alarmSound',
];

/** Each in-memory store's reset, run at sign-out. */
export const signOutResets: (() => void)[] = [
  () => useTaskStore.getState().reset(),
  () => useNoteStore.getState().reset(),
  () => useReminderStore.getState().reset(),
  () => useHabitStore.getState().reset(),
  () => useClassStore.getState().reset(),
  () => useClassConfigStore.getState().reset(),
  () => useConflictStore.getState().clear(),
  resetSession,
];

taskContext.userId = () => authStore.getState().userId;
noteContext.userId = () => authStore.getState().userId;
registerKindStore('note', noteKindStore);
classContext.userId = () => authStore.getState().userId;
registerKindStore('class', classKindStore);
reminderContext.userId = () => authStore.getState().userId;
registerKindStore('reminder', reminderKindStore);
habitContext.userId = () => authStore.getState().userId;
registerKindStore('habit', habitKindStore);
syncContext.service = () => serviceClient;

/** The service's public settings, read once per start. */
let publicSettings: Promise<PublicSettings> | null = null;

export function Root() {
  return (
    <BrowserRouter>
      <Shell />
      <ConfirmHost />
    </BrowserRouter>
  );
}

function Shell() {
  const signedIn = useStore(authStore, (s) => s.accessToken !== '');
  const userId = useStore(authStore, (s) => s.userId);
  const navigate = useNavigate();
  const location = useLocation();
  const layout = useLayout();
  const [dialog, setDialog] = useState<SettingsEntry | 'password' | null>(null);
  const [pinned, setPinned] = useState(false);
  const channel = hostChannel();
  const framed = channel !== null && platformKind() === 'desktop';
  const displaySettings = useDisplaySettings((s) => s.settings);

  // While pinned the page is see-through (never dark) and takes no input but the pin control.
  useEffect(() => {
    if (!pinned) return;
    const root = document.documentElement;
    root.classList.add('pinned', 'is-pinned');
    const stop = blockInputWhilePinned();
    return () => {
      stop();
      root.classList.remove('pinned', 'is-pinned');
    };
  }, [pinned]);
  const bridge = useMemo(() => platformBridge(() => serviceClient.get('/app/latest')), []);
  const [updateOffer, setUpdateOffer] = useState<UpdateOffer | null>(null);
  useEffect(() => scheduleUpdateCheck(bridge.autoCheck, setUpdateOffer), [bridge]);
  const hostPlatform = platformKind() === 'android' ? 'android' : 'desktop';

  // A phone host's home-screen widget follows today's tasks; countdowns join with their store.
  useEffect(() => {
    if (!channel || hostPlatform !== 'android') return;
    return startWidgetFeed({
      channel,
      summary: () => {
        const today = toDateKey(new Date());
        const tasks = visibleTasks(useTaskStore.getState().tasksByDate[today]);
        return widgetSummary(today, tasks, null, Date.now());
      },
      sources: [(listener) => useTaskStore.subscribe(listener)],
    });
  }, [channel, hostPlatform]);

  const accountOpen = useUiPanels((s) => s.accountOpen);
  const reminderOpen = useUiPanels((s) => s.reminderOpen);
  const habitOpen = useUiPanels((s) => s.habitOpen);
  const reviewOpen = useUiPanels((s) => s.reviewOpen);
  const historyOpen = useUiPanels((s) => s.historyOpen);
  const historyFilter = useUiPanels((s) => s.historyFilter);
  const session = useStore(authStore);

  // A user id that becomes current is hydrated once.
  useEffect(() => {
    if (userId) void hydrateUser(userId, hydrateSteps);
  }, [userId]);

  // The connectivity listeners from the start; the periodic synchronisation while signed in.
  useEffect(() => {
    ensureSnapshotSubscription();
    if (!signedIn) return;
    let stop: (() => void) | null = null;
    let ended = false;
    publicSettings ??= fetchPublicSettings(serviceBaseUrl());
    void publicSettings.then(({ pollIntervalSeconds }) => {
      if (!ended) stop = startPeriodicSync(pollIntervalSeconds * 1_000);
    });
    return () => {
      ended = true;
      stop?.();
    };
  }, [signedIn]);

  // Reminders ring while signed in with the module on; the list is loaded for them.
  const remindersOn = signedIn && displaySettings.showReminder;
  useEffect(() => {
    if (!remindersOn) return;
    useReminderStore
      .getState()
      .fetchAll()
      .catch(() => {});
    return startReminderRinger();
  }, [remindersOn]);

  // The desktop host learns the close and hotkey preferences and sends "quick-add".
  useEffect(() => {
    const channel = hostChannel();
    if (!channel) return;
    return startHostBridge({
      channel,
      settings: () => useDisplaySettings.getState().settings,
      subscribe: (listener) => useDisplaySettings.subscribe(listener),
      onQuickAdd: () => {
        if (!authStore.getState().accessToken) return;
        void navigate('/');
        useUiPanels.getState().setCmdTaskDate(toDateKey(new Date()));
      },
    });
  }, [navigate]);

  const signOut = () => {
    authStore.getState().logout();
    for (const reset of signOutResets) reset();
    void navigate('/login', { replace: true });
  };

  // The history viewer is a panel of UiPanels, so that any screen can open it for one record.
  const openEntry = (entry: SettingsEntry | 'password') => {
    if (entry === 'history') useUiPanels.getState().openHistory();
    else setDialog(entry);
  };

  const guarded = (element: React.ReactElement) =>
    signedIn ? element : <Navigate to="/login" replace />;
  // A switched-off module's page sends the user home, also when it is switched off while shown.
  const moduleGuarded = (on: boolean, element: React.ReactElement) =>
    guarded(on ? element : <Navigate to="/" replace />);

  const showNavigation = signedIn && location.pathname !== '/login';
  const narrow = layout === 'narrow';

  return (
    <div className={`root root--${layout}${framed ? ' root--framed' : ''}`}>
      {framed && channel && (
        <TitleBar
          controls={windowControls(channel)}
          pinned={pinned}
          onPinnedChange={setPinned}
          mac={isMac(globalThis.navigator?.platform ?? '', globalThis.navigator?.userAgent ?? '')}
        />
      )}
      {pinned && <div className="root__pinned-cover" />}
      {showNavigation && !narrow && <WideHeader onSignOut={signOut} onOpen={openEntry} />}
      <div className="root__content">
        <Routes>
          <Route
            path="/login"
            element={
              <LoginPage
                auth={authStore}
                client={serviceClient}
                identity={deviceIdentity}
                onSignedIn={() => void navigate('/', { replace: true })}
              />
            }
          />
          <Route path="/" element={guarded(<CalendarPage pinned={pinned} />)} />
          <Route path="/notes" element={moduleGuarded(displaySettings.showNotes, <NotesPage />)} />
          <Route
            path="/schedule"
            element={moduleGuarded(displaySettings.showTimetable, <SchedulePage />)}
          />
          <Route path="*" element={<Navigate to="/" replace />} />
        </Routes>
      </div>
      {showNavigation && narrow && <BottomBar onSignOut={signOut} onOpen={openEntry} />}
      {signedIn && accountOpen && (
        <AccountDialog
          client={serviceClient}
          username={session.username}
          email={session.email}
          deviceId={session.deviceId}
          onClose={() => useUiPanels.getState().closeAccount()}
        />
      )}
      {dialog === 'password' && (
        <ChangePasswordDialog
          changePassword={(o, n) => authStore.getState().changePassword(o, n)}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'version' && (
        <VersionDialog
          host={
            channel
              ? {
                  platform: hostPlatform,
                  channel,
                  appVersion: bridge.deps.appVersion,
                  check: bridge.manualCheck,
                  openExternal: (url) => openExternal(url, channel),
                }
              : null
          }
          onPostpone={bridge.postpone}
          onClose={() => setDialog(null)}
        />
      )}
      {updateOffer && channel && (
        <UpdateNotice
          offer={updateOffer}
          platform={hostPlatform}
          recordForced={false}
          onPostpone={bridge.postpone}
          openExternal={(url) => openExternal(url, channel)}
          host={channel}
          onClose={() => setUpdateOffer(null)}
        />
      )}
      {remindersOn && reminderOpen && (
        <ReminderPanel onClose={() => useUiPanels.getState().closeReminder()} />
      )}
      {signedIn && displaySettings.showHabits && habitOpen && (
        <HabitPanel onClose={() => useUiPanels.getState().closeHabit()} />
      )}
      {dialog === 'alarmSound' && <SoundPicker onClose={() => setDialog(null)} />}
      {signedIn && reviewOpen && (
        <ReviewPlanDialog onClose={() => useUiPanels.getState().closeReview()} />
      )}
      {signedIn && historyOpen && (
        <HistoryDialog
          filter={historyFilter}
          onClose={() => useUiPanels.getState().closeHistory()}
        />
      )}
      {dialog === 'autoPostpone' && <PostponeSettingsDialog onClose={() => setDialog(null)} />}
      {dialog !== null && dialog !== 'password' && dialog !== 'version' && (
        <SettingsDialog
          entry={dialog}
          onClose={() => setDialog(null)}
          launchAtLogin={hostLaunchAtLogin()}
        />
      )}
      <ConflictDialog />
    </div>
  );
}

/** The desktop window's operations, through the host's commands. */
function windowControls(channel: HostChannel): WindowControls {
  return {
    close: () => channel.invoke('window_close'),
    minimise: () => channel.invoke('window_minimize'),
    toggleMaximise: () => channel.invoke('window_toggle_maximize'),
    isFullscreen: async () => (await channel.invoke('window_is_fullscreen')) === true,
    setFullscreen: (on) => channel.invoke('window_set_fullscreen', { fullscreen: on }),
    startDragging: () => channel.invoke('window_start_dragging'),
    pin: (pinned, btn) => channel.invoke('pin_to_desktop', btn ? { pinned, btn } : { pinned }),
  };
}

/** Launch at login through the desktop host, or nothing in a browser. */
function hostLaunchAtLogin(): LaunchAtLogin | null {
  const channel = hostChannel();
  if (!channel || platformKind() !== 'desktop') return null;
  return {
    isEnabled: async () => (await channel.invoke('autostart_is_enabled')) === true,
    setEnabled: async (on) => {
      await channel.invoke(on ? 'autostart_enable' : 'autostart_disable');
    },
  };
}

interface MenuProps {
  onSignOut: () => void;
  onOpen: (entry: SettingsEntry | 'password') => void;
}

function WideHeader({ onSignOut, onOpen }: MenuProps) {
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
              available={AVAILABLE_ENTRIES}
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

/** The bottom-bar tabs of switched-on modules, between "日历" and "我的". */
const MODULE_TABS: readonly {
  label: string;
  to: string;
  shown: (settings: DisplaySettings) => boolean;
}[] = [
  { label: '笔记', to: '/notes', shown: (s) => s.showNotes },
  { label: '课表', to: '/schedule', shown: (s) => s.showTimetable },
];

function BottomBar({ onSignOut, onOpen }: MenuProps) {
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
        {MODULE_TABS.filter((tab) => tab.shown(settings)).map((tab) => (
          <button
            type="button"
            key={tab.to}
            aria-current={location.pathname === tab.to ? 'page' : undefined}
            className={location.pathname === tab.to ? 'root__tab root__tab--on' : 'root__tab'}
            onClick={() => void navigate(tab.to)}
          >
            {tab.label}
          </button>
        ))}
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
            {settings.showReminder && (
              <button
                type="button"
                onClick={() => choose(() => useUiPanels.getState().openReminder())}
              >
                {' 闹铃提醒'}
              </button>
            )}
            {settings.showHabits && (
              <button
                type="button"
                onClick={() => choose(() => useUiPanels.getState().openHabit())}
              >
                {' 习惯打卡'}
              </button>
            )}
            <button type="button" onClick={() => choose(() => useUiPanels.getState().openReview())}>
              {' 复习计划'}
            </button>
            <button type="button" onClick={() => choose(() => onOpen('password'))}>
              {' 修改密码'}
            </button>
            <SettingsGroup
              inHost={hostChannel() !== null}
              platform={platformKind()}
              available={AVAILABLE_ENTRIES}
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
