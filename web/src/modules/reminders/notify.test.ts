// notifyUser and the sound choice, with the host, the page's Notification and the audio player
// handed in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeHostChannel } from '../../platform/hostFake';
import { memorySettingsStorage } from '../../shell/settings/storage';
import { notifyContext, notifyUser, resetNotifyForTests } from './notify';
import {
  currentReminderSound,
  playReminderSound,
  REMINDER_SOUND_KEY,
  resetSoundPlayer,
  setReminderSound,
  soundContext,
  type SoundPlayer,
} from './sounds';

const defaults = { ...notifyContext };
const soundDefaults = { ...soundContext };
let sounds: number;
beforeEach(() => {
  sounds = 0;
  resetNotifyForTests();
  notifyContext.playSound = () => void sounds++;
});
afterEach(() => {
  Object.assign(notifyContext, defaults);
  Object.assign(soundContext, soundDefaults);
  resetSoundPlayer();
});

function fakeHost(permitted: true | false | null, answer: string) {
  const calls: unknown[][] = [];
  const host = fakeHostChannel({
    invoke: (method, params) => {
      calls.push(params === undefined ? [method] : [method, params]);
      if (method === 'notification_is_permission_granted') return Promise.resolve(permitted);
      if (method === 'notification_request_permission') return Promise.resolve(answer);
      return Promise.resolve(null);
    },
    listen: () => () => undefined,
  });
  notifyContext.platform = () => 'desktop';
  notifyContext.host = () => host;
  return calls;
}

function fakePage(permission: NotificationPermission, answer: NotificationPermission) {
  const shown: unknown[][] = [];
  const asked = vi.fn(() => Promise.resolve(answer));
  class Page {
    static permission = permission;
    static requestPermission = asked;
    constructor(title: string, options?: NotificationOptions) {
      shown.push([title, options?.body]);
    }
  }
  notifyContext.pageNotification = () => Page;
  return { shown, asked };
}

describe('notifyUser', () => {
  it('inside the desktop host asks once when undecided and sends the notification there', async () => {
    const calls = fakeHost(null, 'granted');
    const page = fakePage('default', 'granted');
    await notifyUser('买菜');
    expect(calls).toEqual([
      ['notification_is_permission_granted'],
      ['notification_request_permission'],
      ['notification_notify', { title: 'Tessaly 提醒', body: '买菜' }],
    ]);
    expect(page.shown).toEqual([]);
    expect(sounds).toBe(1);
  });

  it('when the host refuses, the page decides; a refusal there still plays the sound', async () => {
    const calls = fakeHost(false, 'denied');
    const page = fakePage('denied', 'denied');
    await notifyUser('买菜');
    expect(calls.map((c) => c[0])).not.toContain('notification_notify');
    expect(page.shown).toEqual([]);
    expect(sounds).toBe(1);
  });

  it('in a browser asks at most once per run and shows what is permitted', async () => {
    notifyContext.platform = () => 'web';
    const page = fakePage('default', 'denied');
    await notifyUser('一');
    await notifyUser('二');
    expect(page.asked).toHaveBeenCalledTimes(1);
    expect(page.shown).toEqual([]);

    resetNotifyForTests();
    const granted = fakePage('default', 'granted');
    await notifyUser('三');
    expect(granted.shown).toEqual([['Tessaly 提醒', '三']]);
  });

  it('swallows every failure', async () => {
    notifyContext.platform = () => 'desktop';
    notifyContext.host = () => ({
      invoke: () => Promise.reject(new Error('gone')),
      listen: () => () => undefined,
    });
    notifyContext.pageNotification = () => {
      throw new Error('no Notification here');
    };
    notifyContext.playSound = () => {
      throw new Error('no audio');
    };
    await expect(notifyUser('x')).resolves.toBeUndefined();
  });
});

describe('alarm sounds', () => {
  it('reads the choice afresh, falling back to the default for anything not in the list', () => {
    const storage = memorySettingsStorage() as ReturnType<typeof memorySettingsStorage> & {
      removeItem(key: string): void;
    };
    storage.removeItem = (key) => void storage.items.delete(key);
    expect(currentReminderSound(storage)).toBe('bubble.wav');
    expect(setReminderSound('soft-bell-ding.mp3', storage)).toBe('soft-bell-ding.mp3');
    expect(currentReminderSound(storage)).toBe('soft-bell-ding.mp3');
    expect(setReminderSound('../secret.mp3', storage)).toBe('bubble.wav');
    expect(storage.items.get(REMINDER_SOUND_KEY)).toBe('bubble.wav');
    storage.items.set(REMINDER_SOUND_KEY, 'gone.mp3');
    expect(currentReminderSound(storage)).toBe('bubble.wav');
    expect(setReminderSound('', storage)).toBe('bubble.wav');
    expect(storage.items.has(REMINDER_SOUND_KEY)).toBe(false);
  });

  it('plays through one shared player, loading a file only when it changes and from its start', () => {
    const players: SoundPlayer[] = [];
    const loads: string[] = [];
    soundContext.createPlayer = () => {
      let src = '';
      const player: SoundPlayer = {
        get src() {
          return src;
        },
        set src(value: string) {
          src = value;
          loads.push(value);
        },
        currentTime: 1.5,
        play: vi.fn(() => Promise.reject(new Error('autoplay refused'))),
      };
      players.push(player);
      return player;
    };
    playReminderSound('notification.mp3');
    players[0]!.currentTime = 2;
    playReminderSound('notification.mp3');
    playReminderSound('bubble.wav');
    expect(players).toHaveLength(1);
    expect(loads).toEqual(['/sounds/notification.mp3', '/sounds/bubble.wav']);
    expect(players[0]!.currentTime).toBe(0);
    expect(players[0]!.play).toHaveBeenCalledTimes(3);
  });
});
