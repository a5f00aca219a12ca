// The direct IP location request: the host asks the IP location service for the position of the
// network address itself, past any proxy the system imposes on the web view, for when the page's
// own request gives a place abroad.
//
// The service answers GET "/" with a JSON object; the members used are `latitude` and
// `longitude` (JSON numbers), `country_code` (a text) and `success` (false on failure).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/http_route.h"

#ifndef TESSALY_IP_LOCATION_URL
#define TESSALY_IP_LOCATION_URL "https://ipwho.is"
#endif

namespace tessaly::host {

// The build's address of the service; TESSALY_IP_LOCATION_URL in the environment replaces it
// (tests point it at a local stand-in).
inline constexpr std::string_view kIpLocationUrl = TESSALY_IP_LOCATION_URL;

inline constexpr std::string_view kIpLocateMalformed = "ip-locate-direct payload malformed";

struct IpLocation {
  double latitude = 0;
  double longitude = 0;
  std::string countryCode;  // upper case
  bool operator==(const IpLocation&) const = default;
};

// Reads the service's answer: finite JSON numbers for both coordinates, a text country code, and
// `success` true when it is a boolean at all. Anything else is kIpLocateMalformed.
Outcome<IpLocation> parseIpLocation(const nlohmann::json& body);

// GET "/" of the service at `serviceUrl` with no proxy and a time limit of 8 s, then
// parseIpLocation. The failure text is the transport's, the JSON parser's or kIpLocateMalformed.
// The HTTP status is not looked at: the body says whether it worked.
Outcome<IpLocation> ipLocateDirect(HttpTransport& transport, std::string_view serviceUrl,
                                   const std::function<bool()>& cancelled);

// {latitude, longitude, country_code}
nlohmann::json ipLocationJson(const IpLocation& location);

}  // namespace tessaly::host
