// The background half of the start-up sequence. The first paint never waits for any of it.
//
// For a known user: every store's hydrate runs together; when all have settled (failed or not),
// the follow-up steps (a sync, the day's postponing, workspaces, the timetable configuration)
// start together. Features add their steps to these lists as they arrive; a failing step never
// stops the others.
import type { HostChannel } from '../platform/host';
import type { DisplaySettings } from './settings';

export type UserStep = (userId: string) => Promise<unknown> | unknown;

export interface HydrateSteps {
  hydrate: UserStep[];
  afterHydrate: UserStep[];
}

async function settleAll(steps: UserStep[], userId: string): Promise<void> {
  await Promise.allSettled(steps.map((step) => Promise.resolve().then(() => step(userId))));
}

/**
 * Runs the hydrate steps together, then the follow-up steps together. `onHydrated` runs between
 * the two, once every hydrate step has settled.
 */
export async function hydrateUser(
  userId: string,
  steps: HydrateSteps,
  onHydrated?: () => void,
): Promise<void> {
  await settleAll(steps.hydrate, userId);
  onHydrated?.();
  await settleAll(steps.afterHydrate, userId);
}

type HostSettings = Pick<DisplaySettings, 'closeToQuit' | 'quickAddHotkey'>;

export interface HostBridgeOptions {
  channel: HostChannel;
  settings: () => HostSettings;
  /** Calls back on every settings change; returns the unsubscribe function. */
  subscribe: (listener: () => void) => () => void;
  onQuickAdd: () => void;
}

/**
 * Tells the desktop host the close and hotkey preferences at start and again whenever either
 * changes (both commands each time), and forwards its "quick-add" event. Failures are ignored:
 * the host reports its own problems.
 */
export function startHostBridge({
  channel,
  settings,
  subscribe,
  onQuickAdd,
}: HostBridgeOptions): () => void {
  let last: HostSettings | null = null;
  const send = () => {
    const { closeToQuit, quickAddHotkey } = settings();
    if (last && last.closeToQuit === closeToQuit && last.quickAddHotkey === quickAddHotkey) return;
    last = { closeToQuit, quickAddHotkey };
    channel.invoke('set_close_to_quit', { enabled: closeToQuit }).catch(() => undefined);
    channel.invoke('set_quick_add_hotkey', { hotkeyId: quickAddHotkey }).catch(() => undefined);
  };
  send();
  const unsubscribe = subscribe(send);
  const unlisten = channel.listen('quick-add', () => onQuickAdd());
  return () => {
    unsubscribe();
    unlisten();
  };
}

/** The automatic update check runs once per start, this long after the root is shown. */
export const UPDATE_CHECK_DELAY_MS = 4_000;

/**
 * Runs `check` once after the delay and hands a found update to `onOffer`; the returned function
 * cancels it (a page torn down before the delay never checks).
 */
export function scheduleUpdateCheck<T>(
  check: () => Promise<T | null>,
  onOffer: (offer: T) => void,
  delayMs = UPDATE_CHECK_DELAY_MS,
): () => void {
  let cancelled = false;
  const timer = setTimeout(() => {
    check().then(
      (offer) => {
        if (offer && !cancelled) onOffer(offer);
      },
      () => undefined,
    );
  }, delayMs);
  return () => {
    cancelled = true;
    clearTimeout(timer);
  };
}
