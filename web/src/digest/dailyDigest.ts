// DailyDigest: once a day, at the first poll at or after the chosen digest time, one notification
// sums up today over every workspace: open tasks, reminders that ring today and anniversaries with
// a milestone label today. The day handled last is kept per device under
// "calendar.dailyDigest.last", so each day is handled at most once on this device, also when it
// had nothing to report; a day the interface does not run after the digest time gets no digest.
//
// The first poll waits 8 seconds so that a digest due at start counts the stores the start-up
// sequence has filled by then.
import { digestAnniversaryCount, digestDue, digestText, toDateKey } from '../core';
import { useAnniversaryStore } from '../countdowns/anniversaryStore';
import { notifyUser } from '../modules/reminders/notify';
import { useReminderStore } from '../modules/reminders/reminderStore';
import { useDisplaySettings } from '../shell/settings/useDisplaySettings';
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings/storage';
import { useTaskStore } from '../tasks/taskStore';

export const DIGEST_LAST_KEY = 'calendar.dailyDigest.last';
export const FIRST_CHECK_DELAY_MS = 8_000;
export const CHECK_INTERVAL_MS = 60_000;

export interface DailyDigestOptions {
  /** Epoch milliseconds; the local time of day and date are read from it. */
  now?: () => number;
  storage?: SettingsStorage;
  notify?: (body: string) => unknown;
  /** The digest time "HH:MM", read at every poll so that a change applies to the next one. */
  digestTime?: () => string;
}

/** The digest sentence of the local day of `now`, over all workspaces; null when it is empty. */
export function digestSentence(now: Date): string | null {
  const today = toDateKey(now);
  const tasks = (useTaskStore.getState().tasksByDate[today] ?? []).filter(
    (t) => !t.completed && t.deleted_at === null,
  ).length;
  // Today's bounds in local time, so a day of a clock change is as long as it really is.
  const dayStart = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const dayEnd = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  const reminders = useReminderStore
    .getState()
    .reminders.filter(
      (r) =>
        !r.finished && r.deleted_at === null && r.trigger_at >= dayStart && r.trigger_at < dayEnd,
    ).length;
  const anniversaries = digestAnniversaryCount(useAnniversaryStore.getState().anniversaries, today);
  return digestText({ tasks, reminders, anniversaries });
}

/** One poll: shows the digest when it is due and records the day as handled. */
export function checkDailyDigest(options: DailyDigestOptions = {}): void {
  const storage = options.storage ?? browserSettingsStorage;
  const at = new Date((options.now ?? Date.now)());
  const today = toDateKey(at);
  const digestTime = (options.digestTime ?? currentDigestTime)();

  let last: string | null;
  try {
    last = storage.getItem(DIGEST_LAST_KEY);
  } catch {
    // Without knowing the last day, showing could repeat the digest: wait for the next poll.
    return;
  }
  if (!digestDue(at.getHours() * 60 + at.getMinutes(), digestTime, last ?? '', today)) return;

  const sentence = digestSentence(at);
  try {
    storage.setItem(DIGEST_LAST_KEY, today);
  } catch {
    // The digest may then show again at the next poll.
  }
  if (sentence === null) return;
  const notify = options.notify ?? ((body: string) => notifyUser(body));
  try {
    Promise.resolve(notify(sentence)).catch(() => undefined);
  } catch {
    // notifyUser reports nothing; a failed notification is not retried.
  }
}

const currentDigestTime = () => useDisplaySettings.getState().settings.digestTime;

/** Starts the polls; answers the function that cancels them. */
export function startDailyDigest(options: DailyDigestOptions = {}): () => void {
  const poll = () => {
    try {
      checkDailyDigest(options);
    } catch {
      // A store the core cannot read: the day stays unhandled and the next poll tries again.
    }
  };
  const first = setTimeout(poll, FIRST_CHECK_DELAY_MS);
  const interval = setInterval(poll, CHECK_INTERVAL_MS);
  return () => {
    clearTimeout(first);
    clearInterval(interval);
  };
}
