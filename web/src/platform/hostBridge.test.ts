import { describe, expect, it, vi } from 'vitest';
import {
  installHostBridge,
  type BridgeScope,
  type HostBridge,
  type HostMessage,
} from './hostBridge';

type Answer = (message: HostMessage) => unknown;

/** The host's message handler: records every message and answers with `answer`'s reply. */
function fakeHost(answer: Answer = () => ({ ok: true, value: null })) {
  const posted: HostMessage[] = [];
  const scope: BridgeScope & { Notification?: unknown } = {
    webkit: {
      messageHandlers: {
        tessaly: {
          postMessage: (message) => {
            posted.push(message);
            return Promise.resolve().then(() => answer(message));
          },
        },
      },
    },
  };
  installHostBridge(scope);
  const host = scope.__TESSALY_HOST__ as HostBridge;
  const NotificationClass = scope.Notification as typeof Notification;
  return { posted, scope, host, Notification: NotificationClass };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The messages posted since the page's own permission query at start-up. */
const calls = (posted: HostMessage[]) =>
  posted
    .filter((m) => m.method !== 'notification_is_permission_granted' || m.id !== 1)
    .map((m) => [m.method, m.params]);

describe('invoke', () => {
  it.each([
    ['a value', { ok: true, value: { a: 1 } }, { value: { a: 1 } }],
    ['null', { ok: true, value: null }, { value: null }],
    [
      'a failure text',
      { ok: false, error: '另一个对话框尚未关闭' },
      { error: '另一个对话框尚未关闭' },
    ],
    ['no reply', undefined, { error: 'malformed host reply' }],
    ['ok that is not true', { ok: 'true', value: 1 }, { error: 'malformed host reply' }],
    ['a failure without text', { ok: false, error: 42 }, { error: 'malformed host reply' }],
  ])('settles with the host reply: %s', async (_name, reply, expected) => {
    const { host } = fakeHost((m) => (m.method === 'app_name' ? reply : { ok: true, value: null }));
    const result = await host.invoke('app_name').then(
      (value) => ({ value }),
      (error: unknown) => ({ error: (error as Error).message, isError: error instanceof Error }),
    );
    expect(result).toEqual('error' in expected ? { ...expected, isError: true } : expected);
  });

  it('posts numbered messages with the params, or an empty object', async () => {
    const { posted, host } = fakeHost();
    await host.invoke('set_close_to_quit', { enabled: true });
    await host.invoke('window_close');
    expect(posted).toEqual([
      { id: 1, method: 'notification_is_permission_granted', params: {} },
      { id: 2, method: 'set_close_to_quit', params: { enabled: true } },
      { id: 3, method: 'window_close', params: {} },
    ]);
  });

  it('is installed once, read-only, and needs the host handler', () => {
    const { scope, host } = fakeHost();
    installHostBridge(scope, { postMessage: () => Promise.reject(new Error('second bridge')) });
    expect(scope.__TESSALY_HOST__).toBe(host);
    expect(Object.isFrozen(host)).toBe(true);
    expect(Object.isFrozen(host.http)).toBe(true);
    expect(() => {
      'use strict';
      (scope as Record<string, unknown>).__TESSALY_HOST__ = {};
    }).toThrow(TypeError);
    expect(Object.keys(scope)).toEqual(['webkit']);
    expect(() => installHostBridge({})).toThrow('message handler "tessaly" is missing');
  });
});

describe('listen', () => {
  it('delivers each event to its own listeners until they stop listening', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { host } = fakeHost();
    const seen: unknown[][] = [];
    const stopA = host.listen('quick-add', (payload) => seen.push(['a', payload]));
    host.listen('quick-add', () => {
      throw new Error('broken listener');
    });
    host.listen('quick-add', (payload) => seen.push(['c', payload]));
    host.listen('other', (payload) => seen.push(['other', payload]));
    host.__dispatchEvent('quick-add', null);
    stopA();
    stopA();
    host.__dispatchEvent('quick-add', { n: 2 });
    host.__dispatchEvent('nobody-listens', 1);
    expect(seen).toEqual([
      ['a', null],
      ['c', null],
      ['c', { n: 2 }],
    ]);
    expect(errors).toHaveBeenCalledTimes(2);
    expect(() => host.listen('quick-add', 'nope' as unknown as () => void)).toThrow(TypeError);
  });

  it('lets a listener stop listening while the event is delivered', () => {
    const { host } = fakeHost();
    const seen: string[] = [];
    const stop = host.listen('quick-add', () => {
      seen.push('first');
      stop();
    });
    host.listen('quick-add', () => seen.push('second'));
    host.__dispatchEvent('quick-add', null);
    host.__dispatchEvent('quick-add', null);
    expect(seen).toEqual(['first', 'second', 'second']);
  });
});

describe('Notification', () => {
  it.each([
    [true, 'granted'],
    [false, 'denied'],
    [null, 'default'],
    ['rejected', 'default'],
  ])('takes its permission from the host at start: %s', async (answer, permission) => {
    const { Notification } = fakeHost(() =>
      answer === 'rejected' ? { ok: false, error: 'no server' } : { ok: true, value: answer },
    );
    expect(Notification.permission).toBe('default');
    await settled();
    expect(Notification.permission).toBe(permission);
  });

  it.each([
    ['granted', 'granted'],
    ['denied', 'denied'],
    ['prompt', 'default'],
  ])('asks the host for permission: %s reads as %s', async (answer, permission) => {
    const { Notification, posted } = fakeHost((m) =>
      m.method === 'notification_request_permission'
        ? { ok: true, value: answer }
        : { ok: true, value: null },
    );
    const told: string[] = [];
    await expect(Notification.requestPermission((p) => told.push(p))).resolves.toBe(permission);
    expect(told).toEqual([permission]);
    expect(Notification.permission).toBe(permission);
    expect(calls(posted)).toEqual([['notification_request_permission', {}]]);
  });

  it('shows through the host and fires show, or error when the host fails', async () => {
    let fail = false;
    const { Notification, posted } = fakeHost((m) =>
      m.method === 'notification_notify' && fail
        ? { ok: false, error: 'no server' }
        : { ok: true, value: null },
    );
    const events: string[] = [];
    const shown = new Notification('Tessaly 提醒', { body: '买菜', tag: 't' });
    shown.onshow = () => events.push('onshow');
    shown.addEventListener('show', () => events.push('show'));
    expect([shown.title, shown.body, shown.tag, shown.data]).toEqual([
      'Tessaly 提醒',
      '买菜',
      't',
      null,
    ]);
    await settled();
    fail = true;
    const failed = new Notification('无正文', { body: null as unknown as string });
    failed.onerror = () => events.push('onerror');
    await settled();
    expect(events).toEqual(['show', 'onshow', 'onerror']);
    expect(calls(posted)).toEqual([
      ['notification_notify', { title: 'Tessaly 提醒', body: '买菜' }],
      ['notification_notify', { title: '无正文', body: '' }],
    ]);
    expect(() => new (Notification as unknown as new () => Notification)()).toThrow(TypeError);
  });
});

describe('http.fetch', () => {
  it('hands the request to http_fetch with its headers and an id', async () => {
    const response = { status: 200, statusText: 'OK', headers: [], body: '{}' };
    const { host, posted } = fakeHost((m) => ({
      ok: true,
      value: m.method === 'http_fetch' ? response : null,
    }));
    await expect(
      host.http.fetch({
        url: new URL('http://127.0.0.1:8787/api/v1/x'),
        method: 'POST',
        headers: new Headers({ 'Content-Type': 'application/json' }),
        body: '{}',
        timeoutMs: 5000,
      }),
    ).resolves.toEqual(response);
    await host.http.fetch({ url: 'http://localhost/y', headers: { A: 1 as unknown as string } });
    expect(calls(posted)).toEqual([
      [
        'http_fetch',
        {
          url: 'http://127.0.0.1:8787/api/v1/x',
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          requestId: 'request-1',
          body: '{}',
          timeoutMs: 5000,
        },
      ],
      [
        'http_fetch',
        { url: 'http://localhost/y', method: 'GET', headers: { A: '1' }, requestId: 'request-2' },
      ],
    ]);
  });

  it('cancels the running request when the signal aborts, and only then', async () => {
    let finish: (reply: unknown) => void = () => undefined;
    const { host, posted } = fakeHost((m) =>
      m.method === 'http_fetch'
        ? new Promise((resolve) => (finish = resolve))
        : { ok: true, value: true },
    );
    const aborted = new AbortController();
    const running = host.http.fetch({ url: 'http://localhost/slow' }, { signal: aborted.signal });
    await settled();
    aborted.abort();
    await expect(running).rejects.toMatchObject({ name: 'AbortError' });
    await settled();
    expect(calls(posted).map(([method]) => method)).toEqual(['http_fetch', 'http_cancel']);
    expect(calls(posted)[1]).toEqual(['http_cancel', { requestId: 'request-1' }]);
    finish({ ok: false, error: 'request cancelled' });

    // Already aborted: nothing reaches the host.
    await expect(
      host.http.fetch({ url: 'http://localhost/x' }, { signal: AbortSignal.abort() }),
    ).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls(posted)).toHaveLength(2);

    // Aborting after the answer cancels nothing.
    const later = new AbortController();
    const done = host.http.fetch({ url: 'http://localhost/z' }, { signal: later.signal });
    await settled();
    finish({ ok: true, value: { status: 204, statusText: '', headers: [], body: '' } });
    await expect(done).resolves.toMatchObject({ status: 204 });
    later.abort();
    await settled();
    expect(calls(posted).map(([method]) => method)).toEqual([
      'http_fetch',
      'http_cancel',
      'http_fetch',
    ]);
  });

  it('rejects with the host failure text', async () => {
    const { host } = fakeHost((m) =>
      m.method === 'http_fetch'
        ? { ok: false, error: 'the native HTTP route refuses https://example.com/' }
        : { ok: true, value: null },
    );
    await expect(host.http.fetch({ url: 'https://example.com/' })).rejects.toThrow(
      'the native HTTP route refuses https://example.com/',
    );
  });
});

describe('the typed helpers', () => {
  it('turn each call into its command and params', async () => {
    const { host, posted } = fakeHost();
    const bytes = new Uint8Array([0, 1, 2, 250, 251, 255, 9]);
    await host.app.getName();
    await host.app.getVersion();
    await host.app.getIdentifier();
    await host.notification.notify({ title: 't' });
    await host.dialog.message('确定删除？', { title: 'x', buttons: 'okCancel' });
    await host.dialog.open({ multiple: true });
    await host.dialog.save();
    await host.fs.writeFile('/a.json', '{"日":1}');
    await host.fs.writeFile('/b.bin', bytes.subarray(3, 6));
    await host.fs.writeFile('/c.bin', new DataView(bytes.buffer, 1, 2));
    await host.fs.writeFile('/d.bin', bytes.buffer.slice(0, 1));
    await host.opener.openUrl('https://example.com/');
    await host.autostart.enable();
    await host.autostart.disable();
    await host.autostart.isEnabled();
    await host.window.close();
    await host.window.minimize();
    await host.window.toggleMaximize();
    await host.window.startDragging();
    await host.window.isMaximized();
    await host.window.isFullscreen();
    await host.window.setFullscreen(1 as unknown as boolean);
    expect(calls(posted)).toEqual([
      ['app_name', {}],
      ['app_version', {}],
      ['app_identifier', {}],
      ['notification_notify', { title: 't' }],
      ['dialog_message', { title: 'x', buttons: 'okCancel', message: '确定删除？' }],
      ['dialog_open', { multiple: true }],
      ['dialog_save', {}],
      ['fs_write_file', { path: '/a.json', contents: '{"日":1}' }],
      ['fs_write_file', { path: '/b.bin', contents: '+vv/', encoding: 'base64' }],
      ['fs_write_file', { path: '/c.bin', contents: 'AQI=', encoding: 'base64' }],
      ['fs_write_file', { path: '/d.bin', contents: 'AA==', encoding: 'base64' }],
      ['opener_open_url', { url: 'https://example.com/' }],
      ['autostart_enable', {}],
      ['autostart_disable', {}],
      ['autostart_is_enabled', {}],
      ['window_close', {}],
      ['window_minimize', {}],
      ['window_toggle_maximize', {}],
      ['window_start_dragging', {}],
      ['window_is_maximized', {}],
      ['window_is_fullscreen', {}],
      ['window_set_fullscreen', { fullscreen: true }],
    ]);
  });

  it('reads a file as text, or as bytes from base64', async () => {
    const big = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
    let stored = '';
    const { host, posted } = fakeHost((m) => {
      const params = m.params as { contents?: string; encoding?: string };
      if (m.method === 'fs_write_file') stored = params.contents ?? '';
      if (m.method !== 'fs_read_file') return { ok: true, value: null };
      return { ok: true, value: params.encoding === 'base64' ? stored : '文本' };
    });
    await host.fs.writeFile('/big.bin', big);
    await expect(host.fs.readFile('/big.bin', { binary: true })).resolves.toEqual(big);
    await expect(host.fs.readFile('/t.txt')).resolves.toBe('文本');
    expect(calls(posted).slice(1)).toEqual([
      ['fs_read_file', { path: '/big.bin', encoding: 'base64' }],
      ['fs_read_file', { path: '/t.txt' }],
    ]);
  });
});
