// notifyUser: one ring of the interface, the alarm sound once plus one OS notification titled
// "Tessaly 提醒". Used by reminders, the daily digest and the focus timer. Nothing here reports a
// failure: a ring that cannot be shown is simply not shown.
import {
  hostChannel,
  platformKind,
  type HostChannel,
  type PlatformKind,
} from '../../platform/host';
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
};

/** Whether the host lets this application show notifications, asking the user when undecided. */
export async function hostNotificationsPermitted(host: HostChannel): Promise<boolean> {
  if ((await host.invoke('notification_is_permission_granted')) === true) return true;
  return (await host.invoke('notification_request_permission')) === 'granted';
}

// The page asks for permission at most once per run; the answer stays with the browser.
let askedThisRun = false;

async function pageNotify(body: string): Promise<void> {
  const Page = notifyContext.pageNotification();
  if (!Page) return;
  let permission = Page.permission;
  if (permission === 'default' && !askedThisRun) {
    askedThisRun = true;
    permission = await Page.requestPermission();
  }
  if (permission === 'granted') new Page(NOTIFICATION_TITLE, { body });
}

export async function notifyUser(body: string): Promise<void> {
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
    await pageNotify(body);
  } catch {
    // Every failure is silent.
  }
}

/** Lets a test start a fresh run. */
export function resetNotifyForTests(): void {
  askedThisRun = false;
}
