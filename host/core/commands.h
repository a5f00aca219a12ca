// The host's own eight commands, the same on every backend:
//
//   pin_to_desktop {pinned: boolean, btn?: {x, y, width, height}}  -> null   main thread
//   set_close_to_quit {enabled: boolean}                           -> null   main thread
//   set_quick_add_hotkey {hotkeyId: string}                        -> null   main thread
//   sync_reminders {payload: string}                               -> null   main thread
//   update_widget {payload: string}                                -> null   main thread
//   ip_locate_direct {}              -> {latitude, longitude, country_code}  worker
//   download_update_apk {url: string}    fails "应用内下载仅 Android 支持"    worker
//   install_update_apk {path: string}    fails "应用内安装仅 Android 支持"    main thread
//
// `btn` is the pin button's rectangle in physical pixels; this host checks it and does not use
// it. A pinning failure answers with the window system's text (desktop_pin.h), a hotkey failure
// with the texts of applyHotkey (hotkey.h).
#pragma once

#include <string>

#include "core/command_table.h"
#include "core/desktop_pin.h"
#include "core/host_state.h"
#include "core/hotkey.h"
#include "core/http_route.h"

namespace tessaly::host {

// What the commands need from the backend.
class CommandBackend {
 public:
  virtual ~CommandBackend() = default;
  virtual NativeWindow nativeWindow() = 0;       // main thread
  virtual HotkeyRegistry& hotkeyRegistry() = 0;  // main thread
  virtual void quickAdd() = 0;                   // main thread: what the hotkey does
  virtual HttpTransport& transport() = 0;        // worker threads
  virtual std::string ipLocationUrl() const = 0;
  virtual bool stopping() const = 0;  // true once the program ends: long requests give up
};

void addHostCommands(CommandTable& table, HostState& state, CommandBackend& backend);

}  // namespace tessaly::host
