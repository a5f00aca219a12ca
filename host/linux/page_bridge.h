// The script the host injects into the page before any of the page's own scripts run. It installs
// window.__TESSALY_HOST__, which is how the interface knows it runs inside this host, and replaces
// the page's Notification with the host's notifications.
//
//   invoke(method, params)          -> Promise of the value of any command or service
//                                      (core/commands.h, core/services.h); rejects with an Error
//                                      whose message is the failure text
//   listen(event, callback)         -> a function that removes the listener; callback(payload)
//                                      runs for each event the host sends ("quick-add", null)
//   __dispatchEvent(event, payload) -> how the host sends an event (emitToPage)
//
// Typed helpers over invoke, one object per service family (the services' names are in
// core/services.h):
//   app.getName() / getVersion() / getIdentifier()                  -> Promise<string>
//   http.fetch({url, method?, headers?, body?, timeoutMs?}, {signal?})
//       -> Promise<{status, statusText, headers: [[name, value]…], body: string}>; headers may
//          be an object or a Headers; aborting the signal cancels the request and rejects with
//          an AbortError; a refused address or a transport failure rejects with its text
//   notification.isPermissionGranted() -> Promise<true | false | null>
//   notification.requestPermission()   -> Promise<"granted" | "denied" | "prompt">
//   notification.notify({title, body?}) -> Promise<null>
//   dialog.message(message, {title?, kind?, buttons?, okLabel?, cancelLabel?}) -> Promise<boolean>
//   dialog.open({title?, filters?, multiple?})    -> Promise<null | string | string[]>
//   dialog.save({title?, defaultName?, filters?}) -> Promise<null | string>
//   fs.writeFile(path, contents)  contents: a string (written as UTF-8) or bytes (ArrayBuffer,
//                                 a typed array or a DataView) -> Promise<null>
//   fs.readFile(path, {binary?})  -> Promise<string>, or Promise<Uint8Array> with binary true
//   opener.openUrl(url)           -> Promise<null>
//   autostart.enable() / disable() -> Promise<null>; autostart.isEnabled() -> Promise<boolean>
//   window.close() / minimize() / toggleMaximize() / startDragging() -> Promise<null>
//   window.isMaximized() / isFullscreen() -> Promise<boolean>; window.setFullscreen(on)
//
// window.Notification is replaced by a class of the Web Notification API's shape whose
// notifications are the host's: Notification.permission starts "default" and is set from
// notification_is_permission_granted as soon as the page loads (true "granted", false "denied",
// null "default"); Notification.requestPermission() asks the host ("prompt" reads as "default");
// new Notification(title, {body}) calls notification_notify and then fires "show", or "error"
// when the host fails. Code written for the Web API and code calling the host directly both end
// in the host's notification service.
//
// invoke posts {id, method, params} to the "tessaly" script message handler and settles with the
// host's {id, ok, value | error} reply.
#pragma once

#include <string_view>

namespace tessaly::host::linux_backend {

inline constexpr std::string_view kMessageHandlerName = "tessaly";

inline constexpr std::string_view kPageBridgeScript = R"JS((() => {
  'use strict';
  if (window.__TESSALY_HOST__) return;
  const channel = window.webkit.messageHandlers.tessaly;
  const listeners = new Map();
  let nextId = 1;
  let nextRequest = 1;

  const invoke = (method, params) => {
    const id = nextId++;
    return channel.postMessage({ id, method, params: params ?? {} }).then((reply) => {
      if (reply && reply.ok === true) return reply.value;
      const text = reply && typeof reply.error === 'string' ? reply.error : 'malformed host reply';
      throw new Error(text);
    });
  };

  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const fromBase64 = (text) => {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };
  const abortError = () => new DOMException('request cancelled', 'AbortError');

  const http = Object.freeze({
    fetch(request, options = {}) {
      const signal = options.signal;
      if (signal && signal.aborted) return Promise.reject(abortError());
      const headers = {};
      const given = request.headers;
      if (given) {
        const entries = typeof given.entries === 'function' && !(given instanceof Array)
          ? given.entries() : Object.entries(given);
        for (const [name, value] of entries) headers[name] = String(value);
      }
      const requestId = `request-${nextRequest++}`;
      const params = { url: String(request.url), method: request.method ?? 'GET', headers, requestId };
      if (request.body !== undefined && request.body !== null) params.body = String(request.body);
      if (request.timeoutMs !== undefined && request.timeoutMs !== null) params.timeoutMs = request.timeoutMs;
      return new Promise((resolve, reject) => {
        const onAbort = () => {
          invoke('http_cancel', { requestId }).catch(() => {});
          reject(abortError());
        };
        if (signal) signal.addEventListener('abort', onAbort, { once: true });
        invoke('http_fetch', params).then(resolve, reject).finally(() => {
          if (signal) signal.removeEventListener('abort', onAbort);
        });
      });
    },
  });

  const notification = Object.freeze({
    isPermissionGranted: () => invoke('notification_is_permission_granted'),
    requestPermission: () => invoke('notification_request_permission'),
    notify: ({ title, body } = {}) => invoke('notification_notify',
        body === undefined || body === null ? { title } : { title, body }),
  });

  let permission = 'default';
  const permissionOf = (answer) => (answer === true || answer === 'granted' ? 'granted'
      : answer === false || answer === 'denied' ? 'denied' : 'default');
  const fire = (target, type) => {
    const event = new Event(type);
    target.dispatchEvent(event);
    const handler = target['on' + type];
    if (typeof handler === 'function') handler.call(target, event);
  };
  class HostNotification extends EventTarget {
    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) throw new TypeError('Notification needs a title');
      const opts = options ?? {};
      Object.defineProperty(this, 'title', { value: String(title), enumerable: true });
      Object.defineProperty(this, 'body',
          { value: opts.body === undefined || opts.body === null ? '' : String(opts.body), enumerable: true });
      Object.defineProperty(this, 'tag', { value: opts.tag === undefined ? '' : String(opts.tag), enumerable: true });
      Object.defineProperty(this, 'data', { value: opts.data ?? null, enumerable: true });
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      notification.notify({ title: this.title, body: this.body })
        .then(() => fire(this, 'show'), () => fire(this, 'error'));
    }
    close() {}
    static get permission() { return permission; }
    static get maxActions() { return 0; }
    static requestPermission(callback) {
      return notification.requestPermission().then((answer) => {
        permission = permissionOf(answer);
        if (typeof callback === 'function') callback(permission);
        return permission;
      });
    }
  }
  notification.isPermissionGranted().then((answer) => { permission = permissionOf(answer); }, () => {});
  Object.defineProperty(window, 'Notification', {
    value: HostNotification, writable: true, enumerable: false, configurable: true,
  });

  const host = {
    invoke,
    listen(event, callback) {
      if (typeof callback !== 'function') throw new TypeError('listen needs a callback');
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => callback(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
    __dispatchEvent(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry(payload); } catch (error) { console.error(error); }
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
      message: (message, options = {}) => invoke('dialog_message', { ...options, message }),
      open: (options = {}) => invoke('dialog_open', options),
      save: (options = {}) => invoke('dialog_save', options),
    }),
    fs: Object.freeze({
      writeFile(path, contents) {
        const bytes = bytesOf(contents);
        return bytes
          ? invoke('fs_write_file', { path, contents: toBase64(bytes), encoding: 'base64' })
          : invoke('fs_write_file', { path, contents: String(contents) });
      },
      readFile(path, options = {}) {
        return options.binary
          ? invoke('fs_read_file', { path, encoding: 'base64' }).then(fromBase64)
          : invoke('fs_read_file', { path });
      },
    }),
    opener: Object.freeze({ openUrl: (url) => invoke('opener_open_url', { url }) }),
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
      setFullscreen: (fullscreen) => invoke('window_set_fullscreen', { fullscreen: Boolean(fullscreen) }),
    }),
  };
  Object.defineProperty(window, '__TESSALY_HOST__', {
    value: Object.freeze(host), writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

}  // namespace tessaly::host::linux_backend
