// A benchmark's window into the page (host/bench/): TESSALY_PAGE_PROBE names a file of JavaScript
// that runs in the interface's top frame at document start, after the page bridge, and leaves a
// promise in `window.__tessalyProbe`. Each time a load has finished the host awaits that promise
// and writes its value as one line on standard output:
//
//   tessaly-probe: <the value as JSON>
//   tessaly-probe-error: <why there is none>     (the promise rejected, or was never set)
//
// Measuring from inside the page is the point: the figures are the page's own Performance API
// entries, not the wall clock around the process. Without the variable nothing here runs; the
// probe can do nothing the page's own scripts could not.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>

namespace tessaly::host::linux_backend {

inline constexpr char kPageProbeVariable[] = "TESSALY_PAGE_PROBE";

// The probe's script, or nothing when the variable is unset or empty. A file that cannot be read
// is one line on `errors`, and no probe.
std::optional<std::string> pageProbeScript(FILE* errors = stderr);

// Adds the script for the interface's pages (tessaly://app/*) and reports the promise's value after
// every finished load of `view`. `view` must use `manager`.
void installPageProbe(WebKitUserContentManager* manager, WebKitWebView* view,
                      const std::string& script);

}  // namespace tessaly::host::linux_backend
