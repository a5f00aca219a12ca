// ReminderRinger: rings due reminders while the interface runs. Everything is decided by polls of
// the core's schedule (core/countdowns/reminder_schedule.h) — at start, on every change of the
// reminder list and every 15 seconds — so a computer waking from sleep or an interface started
// again rings whatever became due meanwhile. When a ring falls due before the next of those polls,
// one more poll is set for that moment, so an alarm rings on its minute and not up to 15 seconds
// late; it only starts a poll, which decides as any other. The fired ledger lives in settings storage
// ("calendar.firedReminders") and is per device.
//
// On a phone host the host's own scheduler shows the notifications: the ringer still moves
// repeating reminders on, and hands the whole schedule to the host after 2 quiet seconds.
import {
  pollReminders,
  readFiredLedger,
  reminderEntriesPayload,
  type FiredLedger,
  type TriggerSnapshot,
} from '../../core';
import {
  hostChannel,
  platformKind,
  type HostChannel,
  type PlatformKind,
} from '../../platform/host';
import { browserSettingsStorage, type SettingsStorage } from '../../shell/settings/storage';
import { hostNotificationsPermitted, notifyUser, type RingDetails } from './notify';
import { useReminderStore } from './reminderStore';

export const FIRED_REMINDERS_KEY = 'calendar.firedReminders';
export const RINGER_INTERVAL_MS = 15_000;
export const HAND_OVER_DELAY_MS = 2_000;
const EMPTY_SCHEDULE = JSON.stringify({ entries: [] });
const DAY_MS = 86_400_000;

/** The first moment after `now` at which an unfinished reminder or one of its notices rings. */
export function nextRingAfter(
  reminders: readonly { trigger_at: number; finished: boolean; advance_days: readonly number[] }[],
  now: number,
): number | null {
  let next: number | null = null;
  for (const r of reminders) {
    if (r.finished || !Number.isFinite(r.trigger_at)) continue;
    for (const at of [r.trigger_at, ...r.advance_days.map((d) => r.trigger_at - d * DAY_MS)]) {
      if (at > now && (next === null || at < next)) next = at;
    }
  }
  return next;
}

export interface RingerOptions {
  now?: () => number;
  storage?: SettingsStorage;
  notify?: (body: string, details: RingDetails) => unknown;
  platform?: PlatformKind;
  host?: () => HostChannel | null;
}

async function handOver(host: HostChannel | null, payload: string, askFirst: boolean) {
  if (!host) return;
  try {
    if (askFirst && !(await hostNotificationsPermitted(host))) return;
    await host.invoke('sync_reminders', { payload });
  } catch {
    // The host keeps its previous schedule.
  }
}

/** Starts ringing; the returned function stops it (and clears a phone host's schedule). */
export function startReminderRinger({
  now = () => Date.now(),
  storage = browserSettingsStorage,
  notify = notifyUser,
  platform = platformKind(),
  host = () => hostChannel(),
}: RingerOptions = {}): () => void {
  let ledger: FiredLedger;
  try {
    ledger = readFiredLedger(storage.getItem(FIRED_REMINDERS_KEY));
  } catch {
    ledger = {};
  }
  let snapshot: TriggerSnapshot | null = null;
  let stopped = false;
  let polling = false;
  let again = false;
  let handOverTimer: ReturnType<typeof setTimeout> | undefined;
  let wakeTimer: ReturnType<typeof setTimeout> | undefined;
  const onPhone = platform === 'android';

  const pollOnce = () => {
    const store = useReminderStore.getState();
    const result = pollReminders({
      reminders: store.reminders,
      ledger,
      snapshot,
      now: now(),
      first: snapshot === null,
    });
    ledger = result.ledger;
    snapshot = result.snapshot;
    if (result.ledgerChanged) {
      try {
        storage.setItem(FIRED_REMINDERS_KEY, JSON.stringify(ledger));
      } catch {
        // Kept in memory for this run; a restart may ring these once more.
      }
    }
    if (!onPhone) {
      for (const ring of result.rings) {
        try {
          // The time shown with an in-window alarm is the reminder's own, as polled.
          const at = store.reminders.find((r) => r.id === ring.id)?.trigger_at;
          void Promise.resolve(notify(ring.body, { at })).catch(() => undefined);
        } catch {
          // One failed notification never stops the others.
        }
      }
    }
    // Each move changes the list, which asks for another poll (below): missed occurrences of a
    // repeating reminder ring one after the other until it is back in the future.
    for (const { id, patch } of result.advances) store.advance(id, patch);
  };

  const poll = () => {
    if (stopped) return;
    if (polling) {
      again = true;
      return;
    }
    polling = true;
    try {
      do {
        again = false;
        pollOnce();
      } while (again && !stopped);
    } catch {
      // A poll that fails rings nothing; the next one tries again.
    } finally {
      polling = false;
    }
    wakeAtNextRing();
  };

  const wakeAtNextRing = () => {
    clearTimeout(wakeTimer);
    if (stopped || onPhone) return;
    const at = now();
    const next = nextRingAfter(useReminderStore.getState().reminders, at);
    if (next !== null && next - at < RINGER_INTERVAL_MS) wakeTimer = setTimeout(poll, next - at);
  };

  const scheduleHandOver = () => {
    if (!onPhone || stopped) return;
    clearTimeout(handOverTimer);
    handOverTimer = setTimeout(() => {
      let payload: string;
      try {
        payload = reminderEntriesPayload(useReminderStore.getState().reminders, now());
      } catch {
        return;
      }
      void handOver(host(), payload, true);
    }, HAND_OVER_DELAY_MS);
  };

  const unsubscribe = useReminderStore.subscribe((state, previous) => {
    if (state.reminders === previous.reminders) return;
    poll();
    scheduleHandOver();
  });
  const interval = setInterval(poll, RINGER_INTERVAL_MS);
  poll();
  scheduleHandOver();

  return () => {
    if (stopped) return;
    stopped = true;
    unsubscribe();
    clearInterval(interval);
    clearTimeout(handOverTimer);
    clearTimeout(wakeTimer);
    if (onPhone) void handOver(host(), EMPTY_SCHEDULE, false);
  };
}
