// The application root: routes and the sign-in guard, the narrow and wide navigation, the
// dialogs opened from the menus, sign-out, the host bridge and the hydrate of a signed-in user.
import { Fragment, useEffect, useMemo, useState } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router';
import { toDateKey } from '../core';
import { hostChannel, openExternal, platformKind } from '../platform/host';
import { pagePlatformBridge } from '../platform/pageBridge';
import { UpdateNotice } from '../platform/UpdateNotice';
import type { UpdateOffer } from '../platform/updates';
import { startWidgetFeed, widgetSummary } from '../platform/widget';
import { visibleTasks } from '../calendar/visibility';
import { useTaskStore } from '../tasks/taskStore';
import { AccountDialog } from '../sync/AccountDialog';
import { conflictSink, useConflictStore } from '../sync/conflictStore';
import { ChangePasswordDialog } from '../sync/ChangePasswordDialog';
import { ConflictDialog } from '../sync/ConflictDialog';
import { LoginPage } from '../sync/LoginPage';
import { publicSettingsOnce } from '../sync/publicSettings';
import { serviceBaseUrl } from '../sync/serviceBase';
import {
  ensureSnapshotSubscription,
  hydrateLocal,
  resetSession,
  startPeriodicSync,
  sync,
  syncContext,
} from '../sync/syncEngine';
import { authStore, deviceIdentity, serviceClient } from './session';
import {
  FeaturesProvider,
  installFeatures,
  resetFeatures,
  settingsActions,
  useFeatures,
  type Feature,
  type FeaturePanel,
} from './feature';
import { BottomBar, WideHeader } from './Navigation';
import {
  DISPLAY_SETTINGS_ENTRIES,
  SettingsDialog,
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

/**
 * Connects the features and the sync engine to this program's session and service: each feature's
 * kinds are registered and its stores bound to the signed-in user. Runs once, before the root is
 * shown.
 */
export function connectFeatures(features: readonly Feature[]): void {
  installFeatures(features, { userId: () => authStore.getState().userId });
  syncContext.service = () => serviceClient;
  syncContext.conflicts = () => conflictSink;
}

/** The hydrate of the local data, then the features' own steps. */
export function hydrateSteps(features: readonly Feature[]): HydrateSteps {
  const own = <T,>(step: T | undefined): step is T => step !== undefined;
  return {
    hydrate: [hydrateLocal, ...features.map((f) => f.hydrate).filter(own)],
    afterHydrate: [() => sync(), ...features.map((f) => f.afterHydrate).filter(own)],
  };
}

/** Sign-out: every feature's stores, the conflicts and the sync state. */
export function signOutReset(features: readonly Feature[]): void {
  resetFeatures(features);
  useConflictStore.getState().clear();
  resetSession();
}

export function Root({ features }: { features: readonly Feature[] }) {
  return (
    <FeaturesProvider value={features}>
      <BrowserRouter>
        <Shell />
        <ConfirmHost />
      </BrowserRouter>
    </FeaturesProvider>
  );
}

function Shell() {
  const features = useFeatures();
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
  const bridge = pagePlatformBridge();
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
  const session = useStore(authStore);
  const actions = useMemo(() => settingsActions(features), [features]);

  // A user id that becomes current is hydrated once.
  useEffect(() => {
    if (userId) void hydrateUser(userId, hydrateSteps(features));
  }, [userId, features]);

  // The connectivity listeners from the start; the periodic synchronisation while signed in.
  useEffect(() => {
    ensureSnapshotSubscription();
    if (!signedIn) return;
    let stop: (() => void) | null = null;
    let ended = false;
    void publicSettingsOnce(serviceBaseUrl()).then(({ pollIntervalSeconds }) => {
      if (!ended) stop = startPeriodicSync(pollIntervalSeconds * 1_000);
    });
    return () => {
      ended = true;
      stop?.();
    };
  }, [signedIn]);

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
    signOutReset(features);
    void navigate('/login', { replace: true });
  };

  // An entry a feature owns runs its action (a panel any screen can open) or shows its dialog.
  const openEntry = (entry: SettingsEntry | 'password') => {
    const action = entry === 'password' ? undefined : actions[entry];
    if (action && 'open' in action) action.open();
    else setDialog(entry);
  };
  const available = useMemo(
    () => [...DISPLAY_SETTINGS_ENTRIES, ...(Object.keys(actions) as SettingsEntry[])],
    [actions],
  );
  const ownDialog = dialog !== null && dialog !== 'password' ? actions[dialog] : undefined;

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
      {showNavigation && !narrow && (
        <WideHeader onSignOut={signOut} onOpen={openEntry} available={available} />
      )}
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
          {features.flatMap((feature) =>
            (feature.routes ?? []).map((route) => {
              const element = route.element({ pinned });
              return (
                <Route
                  key={route.path}
                  path={route.path}
                  element={
                    route.enabled
                      ? moduleGuarded(route.enabled(displaySettings), element)
                      : guarded(element)
                  }
                />
              );
            }),
          )}
          <Route path="*" element={<Navigate to="/" replace />} />
        </Routes>
      </div>
      {showNavigation && narrow && (
        <BottomBar onSignOut={signOut} onOpen={openEntry} available={available} />
      )}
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
      {signedIn && (
        <FeaturePanels
          panels={features.flatMap((f) => f.panels ?? [])}
          settings={displaySettings}
        />
      )}
      {features.map(
        (feature) =>
          feature.background && (
            <BackgroundWork
              key={feature.id}
              start={feature.background.start}
              on={signedIn && feature.background.enabled(displaySettings)}
            />
          ),
      )}
      {ownDialog && 'dialog' in ownDialog && ownDialog.dialog(() => setDialog(null))}
      {dialog !== null && dialog !== 'password' && !ownDialog && (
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

/** The panels of the features that are open, over every page. */
function FeaturePanels({
  panels,
  settings,
}: {
  panels: readonly FeaturePanel[];
  settings: DisplaySettings;
}) {
  const state = useUiPanels();
  return (
    <>
      {panels.map(
        (panel) =>
          (!panel.enabled || panel.enabled(settings)) &&
          panel.isOpen(state) && (
            <Fragment key={panel.id}>
              {panel.render(() => panel.close(useUiPanels.getState()))}
            </Fragment>
          ),
      )}
    </>
  );
}

/** A feature's background work, running while `on` holds. */
function BackgroundWork({ start, on }: { start: () => () => void; on: boolean }) {
  useEffect(() => (on ? start() : undefined), [on, start]);
  return null;
}
