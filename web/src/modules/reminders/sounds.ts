// The alarm sounds: the list the user picks from ("提醒音"), the choice kept in settings storage,
// and the one audio player every ring shares. The files are the interface's own static assets
// (web/public/sounds, made by tools/sounds/make_sounds.sh).
import { browserSettingsStorage, type SettingsStorage } from '../../shell/settings/storage';

export const REMINDER_SOUND_KEY = 'calendar.reminderSound';

export interface ReminderSound {
  file: string;
  label: string;
}

/** The first row is the default. */
export const REMINDER_SOUNDS: readonly ReminderSound[] = [
  { file: 'bubble.wav', label: '气泡叮咚（默认）' },
  { file: 'soft-bell-ding.mp3', label: '柔和铃声' },
  { file: 'notification.mp3', label: '通知音' },
  { file: 'notification-piano.mp3', label: '钢琴通知' },
  { file: 'notification-tone.mp3', label: '通知旋律' },
  { file: 'new-notification-027.mp3', label: '新通知 027' },
  { file: 'new-notification-032.mp3', label: '新通知 032' },
];

export const DEFAULT_REMINDER_SOUND = REMINDER_SOUNDS[0]!.file;

/** Settings storage that can also forget a key. */
export type SoundStorage = SettingsStorage & { removeItem(key: string): void };

/** The page's localStorage, looked up on every call (see browserSettingsStorage). */
export const browserSoundStorage: SoundStorage = {
  ...browserSettingsStorage,
  removeItem: (key) => window.localStorage.removeItem(key),
};

/** The player's parts the sounds use; a test hands in its own. */
export interface SoundPlayer {
  src: string;
  currentTime: number;
  play(): Promise<void> | void;
}

export const soundContext = {
  storage: (): SoundStorage => browserSoundStorage,
  createPlayer: (): SoundPlayer => new Audio(),
};

const isKnown = (file: string) => REMINDER_SOUNDS.some((s) => s.file === file);

export function soundUrl(file: string): string {
  return `${import.meta.env.BASE_URL}sounds/${file}`;
}

/** The chosen file, read afresh each time; the default when unset, unknown or unreadable. */
export function currentReminderSound(storage: SoundStorage = soundContext.storage()): string {
  try {
    const stored = storage.getItem(REMINDER_SOUND_KEY);
    return stored !== null && isKnown(stored) ? stored : DEFAULT_REMINDER_SOUND;
  } catch {
    return DEFAULT_REMINDER_SOUND;
  }
}

/**
 * Keeps a choice: an empty one forgets the key, a file not in the list stores the default.
 * Returns the sound in effect afterwards; a failed write is ignored.
 */
export function setReminderSound(
  file: string,
  storage: SoundStorage = soundContext.storage(),
): string {
  const chosen =
    file === '' ? DEFAULT_REMINDER_SOUND : isKnown(file) ? file : DEFAULT_REMINDER_SOUND;
  try {
    if (file === '') storage.removeItem(REMINDER_SOUND_KEY);
    else storage.setItem(REMINDER_SOUND_KEY, chosen);
  } catch {
    // The choice lasts for this call only; rings fall back to the default.
  }
  return chosen;
}

let player: SoundPlayer | null = null;
let loaded = '';

/** Plays a sound once from its start: the given file, else the current choice. Never fails. */
export function playReminderSound(file: string = currentReminderSound()): void {
  try {
    player ??= soundContext.createPlayer();
    const url = soundUrl(isKnown(file) ? file : DEFAULT_REMINDER_SOUND);
    if (loaded !== url) {
      player.src = url;
      loaded = url;
    }
    player.currentTime = 0;
    const playing = player.play();
    if (playing) playing.catch(() => undefined);
  } catch {
    // No audio output, or a page that may not play yet: the ring goes on without sound.
  }
}

/** Forgets the shared player (tests that hand in a new one). */
export function resetSoundPlayer(): void {
  player = null;
  loaded = '';
}
