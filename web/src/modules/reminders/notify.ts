// notifyUser: one ring of the interface, the alarm sound once plus one OS notification titled
// "Tessaly 提醒". Used by reminders, the daily digest and the focus timer. Nothing here reports a
// failure. A ring no OS notification can show, and in a browser any ring while the page is in
// view, is also shown inside the window (alarms.ts) until dismissed; inside the desktop host,
// whose notifications are permitted, the host's notification alone is shown.
import {
  hostChannel,
  platformKind,
  type HostChannel,
  type PlatformKind,
} from '../../platform/host';
import { useAlarmStore } from './alarms';
import { playReminderSound } from './sounds';

export const NOTIFICATION_TITLE = 'Tessaly 提醒';

type PageNotification = {
  readonly permission: NotificationPermission;
  requestPermission(): Promise<NotificationPermission>;
  new (title: string, options?: NotificationOptions): unknown;
};

export const notifyContext = {
  platform: (): PlatformKind => platformKind(),
  host: (): HostChannel | null => hostChannel(),
  pageNotification: (): PageNotification | null =>
    (globalThis as { Notification?: PageNotification }).Notification ?? null,
  playSound: (): void => playReminderSound(),
  /** Whether the page is on screen (its tab selected, the window not minimised). */
  pageVisible: (): boolean =>
    typeof document !== 'undefined' && document.visibilityState === 'visible',
  now: (): number => Date.now(),
};

/** What a ring shows besides its text. */
export interface RingDetails {
  /** Epoch milliseconds the ring is about (a reminder's own time); the ring's moment without. */
  at?: number;
}

/** Whether the host lets this application show notifications, asking the user when undecided. */
export async function hostNotificationsPermitted(host: HostChannel): Promise<boolean> {
  if ((await host.invoke('notification_is_permission_granted')) === true) return true;
  return (await host.invoke('notification_request_permission')) === 'granted';
}

// The page asks for permission at most once per run; the answer stays with the browser.
let askedThisRun = false;

function pageNotification(): PageNotification | null {
  try {
    return notifyContext.pageNotification();
  } catch {
    return null;
  }
}

async function pageNotify(Page: PageNotification | null, body: string): Promise<void> {
  if (!Page) return;
  let permission = Page.permission;
  if (permission === 'default' && !askedThisRun) {
    askedThisRun = true;
    permission = await Page.requestPermission();
  }
  if (permission === 'granted') new Page(NOTIFICATION_TITLE, { body });
}

function raiseInWindow(body: string, details: RingDetails): void {
  try {
    useAlarmStore.getState().raise(body, details.at ?? notifyContext.now());
  } catch {
    // Every failure is silent.
  }
}

export async function notifyUser(body: string, details: RingDetails = {}): Promise<void> {
  try {
    notifyContext.playSound();
  } catch {
    // The notification still goes out.
  }
  try {
    const host = notifyContext.platform() === 'desktop' ? notifyContext.host() : null;
    if (host) {
      let permitted = false;
      try {
        permitted = await hostNotificationsPermitted(host);
      } catch {
        permitted = false;
      }
      if (permitted) {
        await host.invoke('notification_notify', { title: NOTIFICATION_TITLE, body });
        return;
      }
    }
    // Decided before any permission prompt: a prompt the user leaves unanswered must not hold
    // the alarm back. Granted later, the OS notification follows as well.
    const Page = pageNotification();
    let visible = false;
    try {
      visible = notifyContext.pageVisible();
    } catch {
      visible = false;
    }
    const inWindow = Page?.permission !== 'granted' || visible;
    if (inWindow) raiseInWindow(body, details);
    try {
      await pageNotify(Page, body);
    } catch {
      // A browser that offers notifications but fails to show one still rings in the window.
      if (!inWindow) raiseInWindow(body, details);
    }
  } catch {
    // Every failure is silent.
  }
}

/** Lets a test start a fresh run. */
export function resetNotifyForTests(): void {
  askedThisRun = false;
}
