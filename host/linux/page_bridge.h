// The script the host injects into the page before any of the page's own scripts run. It installs
// window.__TESSALY_HOST__, which is how the interface knows it runs inside this host:
//
//   __TESSALY_HOST__.invoke(method, params) -> Promise of the command's value; rejects with an
//                                              Error whose message is the command's failure text
//   __TESSALY_HOST__.listen(event, callback) -> a function that removes the listener;
//                                              callback(payload) runs for each event sent
//   __TESSALY_HOST__.__dispatchEvent(event, payload)
//                                            -> how the host sends an event (emitToPage)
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
  const host = {
    invoke(method, params) {
      const id = nextId++;
      return channel.postMessage({ id, method, params: params ?? {} }).then((reply) => {
        if (reply && reply.ok === true) return reply.value;
        const text = reply && typeof reply.error === 'string' ? reply.error : 'malformed host reply';
        throw new Error(text);
      });
    },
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
  };
  Object.defineProperty(window, '__TESSALY_HOST__', {
    value: Object.freeze(host), writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

}  // namespace tessaly::host::linux_backend
