// The application's identity, fixed at build time: what the window title, the tray tooltip and
// the interface's version query show, and the identifier the desktop knows the program by (the
// single-instance name, the launch-at-login entry).
#pragma once

#include <string_view>

#ifndef TESSALY_VERSION
#error "TESSALY_VERSION is set by the build, from product.json's version"
#endif

namespace tessaly::host {

inline constexpr std::string_view kProductName = "Tessaly";
inline constexpr std::string_view kAppVersion = TESSALY_VERSION;
inline constexpr std::string_view kAppIdentifier = "com.tessaly.app";

}  // namespace tessaly::host
