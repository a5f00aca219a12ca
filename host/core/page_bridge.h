// The page's side of the host: the script that installs window.__TESSALY_HOST__ (invoke, listen,
// __dispatchEvent, the typed helpers) and the host's Notification in the page. It is written in
// the interface's own sources (web/src/platform/hostBridge.ts) and built into the web files as
// host-bridge.js, so every backend takes the same script from its embedded files and runs it in
// the page's top frame before any of the page's scripts. The page then posts {id, method, params}
// to the script message handler named kMessageHandlerName and expects {id, ok, value | error}.
#pragma once

#include <string>
#include <string_view>

#include "core/embedded_files.h"
#include "core/outcome.h"

namespace tessaly::host {

inline constexpr std::string_view kPageBridgeFile = "host-bridge.js";
inline constexpr std::string_view kMessageHandlerName = "tessaly";

// The bridge script, or why the embedded files cannot give it (a web build without it).
inline Outcome<std::string> pageBridgeScript(EmbeddedTable files) {
  return embeddedText(files, kPageBridgeFile);
}

}  // namespace tessaly::host
