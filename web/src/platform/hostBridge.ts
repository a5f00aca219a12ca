// The page's side of the desktop host: what installs window.__TESSALY_HOST__, which is how the
// interface knows it runs inside a host, and replaces the page's Notification with the host's
// notifications. The build writes it as its own classic script, dist/host-bridge.js
// (hostBridgeScript.ts), outside the interface's bundle; every host backend reads that file from
// its embedded web files and runs it in the page before any of the page's own scripts.
//
//   invoke(method, params)          -> Promise of the value of any command or service
//                                      (hostCommands.ts); rejects with an Error whose message is
//                                      the failure text
//   listen(event, callback)         -> a function that removes the listener; callback(payload)
//                                      runs for each event the host sends ("quick-add", null)
//   __dispatchEvent(event, payload) -> how the host sends an event
//
// Typed helpers over invoke, one object per service family: app, http, notification, dialog, fs,
// opener, autostart, window (HostBridge below). http.fetch takes headers as an object or a
// Headers; aborting its signal cancels the request and rejects with an AbortError.
//
// window.Notification becomes a class of the Web Notification API's shape whose notifications are
// the host's: Notification.permission starts "default" and is set from
// notification_is_permission_granted as soon as the page loads (true "granted", false "denied",
// null "default"); Notification.requestPermission() asks the host ("prompt" reads as "default");
// new Notification(title, {body}) calls notification_notify and then fires "show", or "error"
// when the host fails. Code written for the Web API and code calling the host directly both end
// in the host's notification service.
//
// invoke posts {id, method, params} to the "tessaly" script message handler and settles with the
// host's {id, ok, value | error} reply. WebKitGTK and WKWebView both offer the handler as
// window.webkit.messageHandlers.tessaly with a postMessage that answers with a promise.
import { fromBase64, toBase64 } from './base64';
import type { HostChannel } from './host';
import type {
  HostArgs,
  HostMethod,
  HostResult,
  HttpFetchParams,
  HttpFetchResult,
  MessageDialogOptions,
  OpenDialogOptions,
  SaveDialogOptions,
} from './hostCommands';

export const MESSAGE_HANDLER_NAME = 'tessaly';

export interface HostMessage {
  id: number;
  method: string;
  params: unknown;
}

/** The host's script message handler, as the web view offers it to the page. */
export interface MessageHandler {
  postMessage(message: HostMessage): Promise<unknown>;
}

export interface HttpFetchRequest {
  url: string | URL;
  method?: string;
  headers?: Record<string, string> | Headers | Iterable<[string, string]>;
  body?: string | null;
  timeoutMs?: number | null;
}

export interface HostBridge extends HostChannel {
  __dispatchEvent(event: string, payload: unknown): void;
  app: Readonly<{
    getName(): Promise<string>;
    getVersion(): Promise<string>;
    getIdentifier(): Promise<string>;
  }>;
  http: Readonly<{
    fetch(request: HttpFetchRequest, options?: { signal?: AbortSignal }): Promise<HttpFetchResult>;
  }>;
  notification: Readonly<{
    isPermissionGranted(): Promise<boolean | null>;
    requestPermission(): Promise<'granted' | 'denied' | 'prompt'>;
    notify(options?: { title?: string; body?: string | null }): Promise<null>;
  }>;
  dialog: Readonly<{
    message(message: string, options?: MessageDialogOptions): Promise<boolean>;
    open(options?: OpenDialogOptions): Promise<string | string[] | null>;
    save(options?: SaveDialogOptions): Promise<string | null>;
  }>;
  fs: Readonly<{
    /** A string is written as UTF-8; bytes (ArrayBuffer, a typed array, a DataView) as they are. */
    writeFile(path: string, contents: string | ArrayBuffer | ArrayBufferView): Promise<null>;
    readFile(path: string, options?: { binary?: false }): Promise<string>;
    readFile(path: string, options: { binary: true }): Promise<Uint8Array>;
  }>;
  opener: Readonly<{ openUrl(url: string): Promise<null> }>;
  autostart: Readonly<{
    enable(): Promise<null>;
    disable(): Promise<null>;
    isEnabled(): Promise<boolean>;
  }>;
  window: Readonly<{
    close(): Promise<null>;
    minimize(): Promise<null>;
    toggleMaximize(): Promise<null>;
    startDragging(): Promise<null>;
    isMaximized(): Promise<boolean>;
    isFullscreen(): Promise<boolean>;
    setFullscreen(fullscreen: boolean): Promise<null>;
  }>;
}

/** The page's global object as far as the bridge touches it. */
export interface BridgeScope {
  __TESSALY_HOST__?: unknown;
  Notification?: unknown;
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
}

type Reply = { ok?: unknown; value?: unknown; error?: unknown } | null | undefined;

/**
 * Installs __TESSALY_HOST__ and the host's Notification on `scope`, talking to `channel`. Does
 * nothing when the scope already has a host.
 */
export function installHostBridge(
  scope: BridgeScope,
  channel: MessageHandler | undefined = scope.webkit?.messageHandlers?.[MESSAGE_HANDLER_NAME],
): void {
  if (scope.__TESSALY_HOST__) return;
  if (!channel) throw new Error(`the host's message handler "${MESSAGE_HANDLER_NAME}" is missing`);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextId = 1;
  let nextRequest = 1;

  const invoke = (<M extends HostMethod>(
    method: M,
    ...params: HostArgs<M>
  ): Promise<HostResult<M>> => {
    const id = nextId++;
    return channel.postMessage({ id, method, params: params[0] ?? {} }).then((answer: unknown) => {
      const reply = answer as Reply;
      if (reply && reply.ok === true) return reply.value as HostResult<M>;
      const text = reply && typeof reply.error === 'string' ? reply.error : 'malformed host reply';
      throw new Error(text);
    });
  }) as HostChannel['invoke'];

  const bytesOf = (value: unknown): Uint8Array | null => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return null;
  };
  const abortError = () => new DOMException('request cancelled', 'AbortError');

  const http: HostBridge['http'] = Object.freeze({
    fetch(request: HttpFetchRequest, options: { signal?: AbortSignal } = {}) {
      const signal = options.signal;
      if (signal && signal.aborted) return Promise.reject(abortError());
      const headers: Record<string, string> = {};
      const given = request.headers;
      if (given) {
        const entries: Iterable<[string, unknown]> =
          typeof (given as Headers).entries === 'function' && !(given instanceof Array)
            ? (given as Headers).entries()
            : Object.entries(given);
        for (const [name, value] of entries) headers[name] = String(value);
      }
      const requestId = `request-${nextRequest++}`;
      const params: HttpFetchParams = {
        url: String(request.url),
        method: request.method ?? 'GET',
        headers,
        requestId,
      };
      if (request.body !== undefined && request.body !== null) params.body = String(request.body);
      if (request.timeoutMs !== undefined && request.timeoutMs !== null) {
        params.timeoutMs = request.timeoutMs;
      }
      return new Promise<HttpFetchResult>((resolve, reject) => {
        const onAbort = () => {
          invoke('http_cancel', { requestId }).catch(() => {});
          reject(abortError());
        };
        if (signal) signal.addEventListener('abort', onAbort, { once: true });
        invoke('http_fetch', params)
          .then(resolve, reject)
          .finally(() => {
            if (signal) signal.removeEventListener('abort', onAbort);
          });
      });
    },
  });

  const notification: HostBridge['notification'] = Object.freeze({
    isPermissionGranted: () => invoke('notification_is_permission_granted'),
    requestPermission: () => invoke('notification_request_permission'),
    notify: ({ title, body }: { title?: string; body?: string | null } = {}) =>
      invoke(
        'notification_notify',
        (body === undefined || body === null ? { title } : { title, body }) as {
          title: string;
          body?: string;
        },
      ),
  });

  let permission: NotificationPermission = 'default';
  const permissionOf = (answer: unknown): NotificationPermission =>
    answer === true || answer === 'granted'
      ? 'granted'
      : answer === false || answer === 'denied'
        ? 'denied'
        : 'default';
  type Handlers = Record<string, ((this: EventTarget, event: Event) => unknown) | null>;
  const fire = (target: EventTarget, type: string) => {
    const event = new Event(type);
    target.dispatchEvent(event);
    const handler = (target as unknown as Handlers)['on' + type];
    if (typeof handler === 'function') handler.call(target, event);
  };
  type Handler = ((this: HostNotification, event: Event) => unknown) | null;
  class HostNotification extends EventTarget {
    declare readonly title: string;
    declare readonly body: string;
    declare readonly tag: string;
    declare readonly data: unknown;
    declare onclick: Handler;
    declare onshow: Handler;
    declare onerror: Handler;
    declare onclose: Handler;

    constructor(title: string, options: NotificationOptions | null = {}) {
      super();
      // The Web API's own check: a title must be given, even an undefined one.
      if (arguments.length === 0) throw new TypeError('Notification needs a title');
      const opts = options ?? {};
      Object.defineProperty(this, 'title', { value: String(title), enumerable: true });
      Object.defineProperty(this, 'body', {
        value: opts.body === undefined || opts.body === null ? '' : String(opts.body),
        enumerable: true,
      });
      Object.defineProperty(this, 'tag', {
        value: opts.tag === undefined ? '' : String(opts.tag),
        enumerable: true,
      });
      Object.defineProperty(this, 'data', { value: opts.data ?? null, enumerable: true });
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      notification.notify({ title: this.title, body: this.body }).then(
        () => fire(this, 'show'),
        () => fire(this, 'error'),
      );
    }
    close() {}
    static get permission() {
      return permission;
    }
    static get maxActions() {
      return 0;
    }
    static requestPermission(callback?: (permission: NotificationPermission) => void) {
      return notification.requestPermission().then((answer) => {
        permission = permissionOf(answer);
        if (typeof callback === 'function') callback(permission);
        return permission;
      });
    }
  }
  notification.isPermissionGranted().then(
    (answer) => {
      permission = permissionOf(answer);
    },
    () => {},
  );
  Object.defineProperty(scope, 'Notification', {
    value: HostNotification,
    writable: true,
    enumerable: false,
    configurable: true,
  });

  const host: HostBridge = {
    invoke,
    listen(event: string, callback: (payload: unknown) => void) {
      if (typeof callback !== 'function') throw new TypeError('listen needs a callback');
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload: unknown) => callback(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    __dispatchEvent(event: string, payload: unknown) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try {
          entry(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
    app: Object.freeze({
      getName: () => invoke('app_name'),
      getVersion: () => invoke('app_version'),
      getIdentifier: () => invoke('app_identifier'),
    }),
    http,
    notification,
    dialog: Object.freeze({
      message: (message: string, options: MessageDialogOptions = {}) =>
        invoke('dialog_message', { ...options, message }),
      open: (options: OpenDialogOptions = {}) => invoke('dialog_open', options),
      save: (options: SaveDialogOptions = {}) => invoke('dialog_save', options),
    }),
    fs: Object.freeze({
      writeFile(path: string, contents: string | ArrayBuffer | ArrayBufferView) {
        const bytes = bytesOf(contents);
        return bytes
          ? invoke('fs_write_file', { path, contents: toBase64(bytes), encoding: 'base64' })
          : invoke('fs_write_file', { path, contents: String(contents) });
      },
      readFile: ((path: string, options: { binary?: boolean } = {}) =>
        options.binary
          ? invoke('fs_read_file', { path, encoding: 'base64' }).then(fromBase64)
          : invoke('fs_read_file', { path })) as HostBridge['fs']['readFile'],
    }),
    opener: Object.freeze({ openUrl: (url: string) => invoke('opener_open_url', { url }) }),
    autostart: Object.freeze({
      enable: () => invoke('autostart_enable'),
      disable: () => invoke('autostart_disable'),
      isEnabled: () => invoke('autostart_is_enabled'),
    }),
    window: Object.freeze({
      close: () => invoke('window_close'),
      minimize: () => invoke('window_minimize'),
      toggleMaximize: () => invoke('window_toggle_maximize'),
      startDragging: () => invoke('window_start_dragging'),
      isMaximized: () => invoke('window_is_maximized'),
      isFullscreen: () => invoke('window_is_fullscreen'),
      setFullscreen: (fullscreen: boolean) =>
        invoke('window_set_fullscreen', { fullscreen: Boolean(fullscreen) }),
    }),
  };
  Object.defineProperty(scope, '__TESSALY_HOST__', {
    value: Object.freeze(host),
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
