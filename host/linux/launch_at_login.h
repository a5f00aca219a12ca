// Launch at login through the user's autostart folder ($XDG_CONFIG_HOME/autostart): enabling
// writes the entry of core/autostart.h for the running program, disabling removes it.
#pragma once

#include <optional>
#include <string>

#include "core/outcome.h"

namespace tessaly::host::linux_backend {

std::string autostartEntryPath();
Outcome<bool> launchAtLoginEnabled();
std::optional<std::string> setLaunchAtLogin(bool enabled);

}  // namespace tessaly::host::linux_backend
