import { describe, expect, it, vi } from 'vitest';
import { fakeHostChannel } from '../platform/hostFake';
import type { QuickAddHotkey } from './settings';
import { hydrateUser, scheduleUpdateCheck, startHostBridge } from './startup';

describe('hydrateUser', () => {
  it('starts the follow-up steps together once every hydrate step has settled', async () => {
    const log: string[] = [];
    let finishSlow: () => void = () => undefined;
    const slow = new Promise<void>((resolve) => (finishSlow = resolve));
    const done = hydrateUser('u1', {
      hydrate: [
        async (id) => {
          log.push(`tasks ${id}`);
          await slow;
          log.push('tasks done');
        },
        () => {
          log.push('notes');
          throw new Error('broken database');
        },
      ],
      afterHydrate: [
        () => log.push('sync'),
        async () => {
          log.push('postpone');
          throw new Error('offline');
        },
      ],
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(['tasks u1', 'notes']);
    finishSlow();
    await done;
    expect(log).toEqual(['tasks u1', 'notes', 'tasks done', 'sync', 'postpone']);
  });

  it('tells of the settled hydrate after the last hydrate step and before any follow-up', async () => {
    const log: string[] = [];
    await hydrateUser(
      'u1',
      {
        hydrate: [
          async () => {
            await new Promise((r) => setTimeout(r, 5));
            log.push('tasks');
          },
          () => {
            log.push('notes');
            throw new Error('broken database');
          },
        ],
        afterHydrate: [() => log.push('sync')],
      },
      () => log.push('hydrated'),
    );
    expect(log).toEqual(['notes', 'tasks', 'hydrated', 'sync']);
  });
});

describe('startHostBridge', () => {
  function fakeHost() {
    const calls: [string, unknown][] = [];
    const listeners = new Map<string, (payload: unknown) => void>();
    const channel = fakeHostChannel({
      invoke: (method, params) => {
        calls.push([method, params]);
        return method === 'set_quick_add_hotkey'
          ? Promise.reject(new Error('taken'))
          : Promise.resolve(null);
      },
      listen: (event, callback) => {
        listeners.set(event, callback);
        return () => listeners.delete(event);
      },
    });
    return { calls, listeners, channel };
  }

  it('sends both commands at start and again when either setting changes', () => {
    const { calls, channel } = fakeHost();
    let settings: { closeToQuit: boolean; quickAddHotkey: QuickAddHotkey; weeks: number } = {
      closeToQuit: false,
      quickAddHotkey: 'alt+shift+c',
      weeks: 0,
    };
    let notify = () => undefined as void;
    startHostBridge({
      channel,
      settings: () => settings,
      subscribe: (l) => {
        notify = l;
        return () => undefined;
      },
      onQuickAdd: () => undefined,
    });
    expect(calls).toEqual([
      ['set_close_to_quit', { enabled: false }],
      ['set_quick_add_hotkey', { hotkeyId: 'alt+shift+c' }],
    ]);
    settings = { ...settings, weeks: 2 };
    notify();
    expect(calls).toHaveLength(2);
    settings = { ...settings, quickAddHotkey: 'ctrl+shift+d' };
    notify();
    expect(calls.slice(2)).toEqual([
      ['set_close_to_quit', { enabled: false }],
      ['set_quick_add_hotkey', { hotkeyId: 'ctrl+shift+d' }],
    ]);
  });

  it('forwards quick-add until stopped', () => {
    const { listeners, channel } = fakeHost();
    let quickAdds = 0;
    const stop = startHostBridge({
      channel,
      settings: () => ({ closeToQuit: true, quickAddHotkey: 'alt+shift+c' }),
      subscribe: () => () => undefined,
      onQuickAdd: () => (quickAdds += 1),
    });
    listeners.get('quick-add')?.(null);
    expect(quickAdds).toBe(1);
    stop();
    expect(listeners.has('quick-add')).toBe(false);
  });
});

describe('scheduleUpdateCheck', () => {
  it('checks once, 4 seconds after start, and a cancelled page never shows the offer', async () => {
    vi.useFakeTimers();
    try {
      const check = vi.fn(async () => 'v0.3.0');
      const shown: string[] = [];
      scheduleUpdateCheck(check, (offer) => shown.push(offer));
      await vi.advanceTimersByTimeAsync(3_999);
      expect(check).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(check).toHaveBeenCalledOnce();
      expect(shown).toEqual(['v0.3.0']);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(check).toHaveBeenCalledOnce();

      let answer: (offer: string) => void = () => undefined;
      const slow = vi.fn(() => new Promise<string>((resolve) => (answer = resolve)));
      const cancel = scheduleUpdateCheck(slow, (offer) => shown.push(offer));
      await vi.advanceTimersByTimeAsync(4_000);
      cancel();
      answer('late');
      await vi.advanceTimersByTimeAsync(0);
      expect(shown).toEqual(['v0.3.0']);
    } finally {
      vi.useRealTimers();
    }
  });
});
