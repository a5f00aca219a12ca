import { describe, expect, it } from 'vitest';
import hostTable from '../../../host/core/commands.json';
import type { HostChannel } from './host';
import { HOST_COMMAND_ARGS } from './hostCommands';

describe('the typed command map', () => {
  it('names the commands and arguments of the host table (host/core/commands.json)', () => {
    expect(Object.keys(HOST_COMMAND_ARGS).sort()).toEqual(Object.keys(hostTable).sort());
    expect(HOST_COMMAND_ARGS).toEqual(hostTable);
  });

  it('lets only listed commands with their arguments compile', () => {
    // Never run: what matters is which calls the compiler takes. tsc fails on an expected error
    // that does not occur as much as on a wrong call.
    const calls = (host: HostChannel) => [
      host.invoke('set_close_to_quit', { enabled: true }),
      host.invoke('pin_to_desktop', { pinned: true, btn: { x: 1, y: 2, width: 3, height: 4 } }),
      host.invoke('window_close'),
      host.invoke('dialog_save', { defaultName: 'a.json' }),
      host.invoke('dialog_save'),
      // @ts-expect-error not a command
      host.invoke('set_close_to_quitt', { enabled: true }),
      // @ts-expect-error an argument of the wrong type
      host.invoke('set_close_to_quit', { enabled: 'yes' }),
      // @ts-expect-error a required argument left out
      host.invoke('set_close_to_quit', {}),
      // @ts-expect-error no params where some are required
      host.invoke('sync_reminders'),
      // @ts-expect-error an argument the command does not take
      host.invoke('window_close', { force: true }),
      // @ts-expect-error a misspelt optional argument
      host.invoke('dialog_save', { defaultname: 'a.json' }),
    ];
    const typed = async (host: HostChannel) => {
      const version: string = await host.invoke('app_version');
      const response = await host.invoke('http_fetch', { url: 'http://127.0.0.1/' });
      const status: number = response.status;
      // @ts-expect-error the answer of window_is_maximized is a boolean
      const wrong: string = await host.invoke('window_is_maximized');
      return [version, status, wrong];
    };
    expect([typeof calls, typeof typed]).toEqual(['function', 'function']);
  });
});
