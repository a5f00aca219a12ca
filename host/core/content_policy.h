// The content-security policy of the web view: one policy for every page the host serves.
//
// Why the less obvious sources are there:
//   script-src 'wasm-unsafe-eval'   compiling the WebAssembly core; plain eval stays forbidden
//   img-src asset: data: blob:      local-file images, inline images and generated share pictures
//   style-src 'unsafe-inline'       the interface sets styles from script
//   connect-src                     the account service, the weather and IP location services
//                                   (their origins are build settings) and any loopback port, where
//                                   a developer's own service runs; the account service once more
//                                   as a WebSocket origin (ws:// for http, wss:// for https) for
//                                   the page's live channel, since WebKit does not let an http
//                                   source stand for ws:// as well
// There is no upgrade-insecure-requests: WebKit applies it to loopback addresses too and would turn
// every call to a service on http://127.0.0.1 into an https request that never connects.
//
// The service origins come from the build (TESSALY_SERVICE_ORIGIN, TESSALY_WEATHER_ORIGIN,
// TESSALY_IP_LOCATION_ORIGIN, and TESSALY_SERVICE_SOCKET_ORIGIN, which host/CMakeLists.txt derives
// from the service's) and are bare origins: a source with a path would only match that exact path.
#pragma once

#include <string_view>

#ifndef TESSALY_SERVICE_ORIGIN
#define TESSALY_SERVICE_ORIGIN "http://127.0.0.1:8787"
#endif
#ifndef TESSALY_SERVICE_SOCKET_ORIGIN
#define TESSALY_SERVICE_SOCKET_ORIGIN "ws://127.0.0.1:8787"
#endif
#ifndef TESSALY_WEATHER_ORIGIN
#define TESSALY_WEATHER_ORIGIN "https://api.open-meteo.com"
#endif
#ifndef TESSALY_IP_LOCATION_ORIGIN
#define TESSALY_IP_LOCATION_ORIGIN "https://ipwho.is"
#endif

namespace tessaly::host {

inline constexpr std::string_view kServiceOrigin = TESSALY_SERVICE_ORIGIN;
inline constexpr std::string_view kServiceSocketOrigin = TESSALY_SERVICE_SOCKET_ORIGIN;
inline constexpr std::string_view kWeatherOrigin = TESSALY_WEATHER_ORIGIN;
inline constexpr std::string_view kIpLocationOrigin = TESSALY_IP_LOCATION_ORIGIN;

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "img-src 'self' asset: data: blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "connect-src 'self' " TESSALY_SERVICE_ORIGIN " " TESSALY_SERVICE_SOCKET_ORIGIN
    " " TESSALY_WEATHER_ORIGIN " " TESSALY_IP_LOCATION_ORIGIN
    " http://localhost:* http://127.0.0.1:*; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "frame-ancestors 'none'; "
    "form-action 'self'";

}  // namespace tessaly::host
