// Launch at login as a desktop autostart entry: a desktop entry file named after the application
// identifier in the user's autostart folder, which session managers start at login. The entry
// starts the program with no arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace tessaly::host {

// "com.tessaly.app.desktop"
std::string autostartFileName();

// The entry that starts `executable` (an absolute path), or why no entry can name it (a path with
// control characters cannot be written into a desktop entry).
Outcome<std::string> autostartEntry(std::string_view executable);

// Whether an existing entry starts the program at login: session managers skip entries marked
// Hidden=true or X-GNOME-Autostart-enabled=false, and entries that are not applications.
bool autostartEntryEnabled(std::string_view text);

// One argument of an Exec line, quoted and escaped as desktop entries require: in double quotes
// when it holds a reserved character, with ", `, $ and \ escaped inside, every \ doubled once more
// for the file's own string escapes, and % written as %%.
std::string desktopExecArgument(std::string_view argument);

}  // namespace tessaly::host
