// Which addresses leave the web view for the system's default application. The page's opener
// command opens web addresses (http, https); a link the user clicks so that it would open a new
// window (target="_blank", window.open, Ctrl- or Shift-click, middle click) or would lead the
// interface's own window away from the interface also opens mail and telephone addresses
// (mailto, tel). Everything else (file:, javascript:, custom schemes) never reaches the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

enum class OpenSource { Command, LinkClick };

// The lower-case scheme of `uri` when it may be opened from `source`, otherwise nothing. Addresses
// with white space or control characters, and web addresses without a host, are never opened.
std::optional<std::string> externalScheme(std::string_view uri, OpenSource source);

}  // namespace tessaly::host
