// Where the web view keeps what must survive a restart (IndexedDB, local storage) and its cache.
#pragma once

#include <string>

namespace tessaly::host::linux_backend {

struct HostDirs {
  std::string data;   // website data: $XDG_DATA_HOME/tessaly/webview
  std::string cache;  // $XDG_CACHE_HOME/tessaly
};

// The user's directories, or both below $TESSALY_HOST_DATA_DIR when that is set (tests give each
// run a fresh one there).
HostDirs hostDirs();

// Creates both directories. A failure is reported as one line on standard error; the web view
// then keeps its data in memory only, and the program carries on.
void prepareHostDirs(const HostDirs& dirs);

}  // namespace tessaly::host::linux_backend
