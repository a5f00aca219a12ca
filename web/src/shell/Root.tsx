// The application root: routes and the sign-in guard, the narrow and wide navigation, the
// dialogs opened from the menus, sign-out, the host bridge and the hydrate of a signed-in user.
import { Suspense, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router';
import { toDateKey } from '../core';
import { hostChannel, openExternal, platformKind } from '../platform/host';
import { pagePlatformBridge } from '../platform/pageBridge';
import { UpdateNotice } from '../platform/UpdateNotice';
import type { UpdateOffer } from '../platform/updates';
import { startWidgetFeed, widgetSummary } from '../platform/widget';
import { monthGridDays } from '../calendar/MonthGrid';
import { visibleTasks } from '../calendar/visibility';
import { useTaskStore } from '../tasks/taskStore';
import { conflictSink, useConflictStore } from '../sync/conflictStore';
import { ConflictDialog } from '../sync/ConflictDialog';
import { publicSettingsOnce } from '../sync/publicSettings';
import { serviceBaseUrl } from '../sync/serviceBase';
import {
  ensureSnapshotSubscription,
  hydrateFirst,
  hydrateLocal,
  resetSession,
  startLiveSync,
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
import { lazyPart, loadLazyParts } from './lazy';
import { ConfirmHost, useLayout } from './ui';
import { useUiPanels } from './uiPanels';
import { useStore } from 'zustand';
import './root.css';

// Screens of the account rather than of the start: loaded when first shown.
const AccountDialog = lazyPart(() => import('../sync/AccountDialog').then((m) => m.AccountDialog));
const ChangePasswordDialog = lazyPart(() =>
  import('../sync/ChangePasswordDialog').then((m) => m.ChangePasswordDialog),
);
const LoginPage = lazyPart(() => import('../sync/LoginPage').then((m) => m.LoginPage));

/**
 * Connects the features and the sync engine to this program's session and service: each feature's
 * kinds are registered and its stores bound to the signed-in user. Runs once, before the root is
 * shown.
 */
export function connectFeatures(features: readonly Feature[]): void {
  installFeatures(features, { userId: () => authStore.getState().userId });
  syncContext.service = () => serviceClient;
  syncContext.conflicts = () => conflictSink;
  hydrateFirst.range = startGridRange;
}

/** The first and last day of the month grid the calendar page opens on. */
function startGridRange(): readonly [string, string] | null {
  const today = toDateKey(new Date());
  const days = monthGridDays(today, today, useDisplaySettings.getState().settings);
  return days.length > 0 ? [days[0]!, days[days.length - 1]!] : null;
}

/**
 * Opens the local database while the core loads: hydrate needs the core to read records, not to
 * open the database.
 */
export function openLocalDatabase(): void {
  syncContext
    .repository()
    .getMeta('auth_user_id')
    .catch(() => undefined);
}

/** The hydrate started before the first render, until the shell takes it over. */
let early: { userId: string; hydrated: Promise<void> } | null = null;

/** The hydrate steps of a user; settles once every hydrate step has (the follow-ups go on). */
function hydrateSettled(userId: string, features: readonly Feature[]): Promise<void> {
  return new Promise((settled) => void hydrateUser(userId, hydrateSteps(features), settled));
}

/**
 * Starts the hydrate of the saved session's user before the root is first drawn (the core must
 * be loaded); the shell takes it over instead of starting its own.
 */
export function startSavedUserHydrate(features: readonly Feature[]): void {
  const { userId } = authStore.getState();
  if (userId) early = { userId, hydrated: hydrateSettled(userId, features) };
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
  useLayoutEffect(() => {
    globalThis.performance?.mark?.('tessaly:shell-committed');
  }, []);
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

  // A user id that becomes current is hydrated once. The page may show the first dates' tasks
  // before every store is filled, but takes no input until then: an edit made meanwhile would be
  // replaced by the records read for the full stores.
  const [hydratedUser, setHydratedUser] = useState('');
  useEffect(() => {
    if (!userId) return;
    const hydrated = early?.userId === userId ? early.hydrated : hydrateSettled(userId, features);
    early = null;
    void hydrated.then(() => setHydratedUser(userId));
  }, [userId, features]);
  // The pages, panels and dialogs not drawn at start load once it has settled, while idle.
  useEffect(() => {
    if (!hydratedUser) return;
    const idle = globalThis.requestIdleCallback;
    if (!idle) return void loadLazyParts();
    const handle = idle(() => void loadLazyParts(), { timeout: 2_000 });
    return () => globalThis.cancelIdleCallback(handle);
  }, [hydratedUser]);
  const hydrating = userId !== '' && hydratedUser !== userId;

  // The connectivity listeners from the start; while signed in, the periodic synchronisation and
  // the service's live channel (which waits for the account's hydrate).
  useEffect(() => {
    ensureSnapshotSubscription();
    if (!signedIn) return;
    let stop: (() => void) | null = null;
    let ended = false;
    void publicSettingsOnce(serviceBaseUrl()).then(({ pollIntervalSeconds }) => {
      if (!ended) stop = startPeriodicSync(pollIntervalSeconds * 1_000);
    });
    const stopLive = startLiveSync({
      userId,
      accessToken: () => authStore.getState().accessToken,
      renew: () => serviceClient.renewAccessToken(),
    });
    return () => {
      ended = true;
      stop?.();
      stopLive();
    };
  }, [signedIn, userId]);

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
      <div className="root__content" inert={hydrating} aria-busy={hydrating || undefined}>
        {/* A page still loading leaves the one shown until it can replace it (navigation is a
            transition); only a start on that page shows the empty frame meanwhile. */}
        <Suspense fallback={<div className="root__loading" aria-busy="true" />}>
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
        </Suspense>
      </div>
      {showNavigation && narrow && (
        <BottomBar onSignOut={signOut} onOpen={openEntry} available={available} />
      )}
      <Suspense fallback={null}>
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
      </Suspense>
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
      {ownDialog && 'dialog' in ownDialog && (
        <Suspense fallback={null}>{ownDialog.dialog(() => setDialog(null))}</Suspense>
      )}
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
            <Suspense key={panel.id} fallback={null}>
              {panel.render(() => panel.close(useUiPanels.getState()))}
            </Suspense>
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
