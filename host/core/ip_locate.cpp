#include "core/ip_locate.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace tessaly::host {

Outcome<IpLocation> parseIpLocation(const nlohmann::json& body) {
  if (!body.is_object()) return Outcome<IpLocation>::failure(std::string(kIpLocateMalformed));
  if (const auto success = body.find("success");
      success != body.end() && success->is_boolean() && !success->get<bool>()) {
    return Outcome<IpLocation>::failure(std::string(kIpLocateMalformed));
  }
  const auto latitude = body.find("latitude");
  const auto longitude = body.find("longitude");
  const auto country = body.find("country_code");
  if (latitude == body.end() || longitude == body.end() || country == body.end() ||
      !latitude->is_number() || !longitude->is_number() || !country->is_string()) {
    return Outcome<IpLocation>::failure(std::string(kIpLocateMalformed));
  }
  IpLocation location;
  location.latitude = latitude->get<double>();
  location.longitude = longitude->get<double>();
  if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude)) {
    return Outcome<IpLocation>::failure(std::string(kIpLocateMalformed));
  }
  location.countryCode = country->get<std::string>();
  for (char& c : location.countryCode) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Outcome<IpLocation>::success(std::move(location));
}

Outcome<IpLocation> ipLocateDirect(HttpTransport& transport, std::string_view serviceUrl,
                                   const std::function<bool()>& cancelled) {
  const std::optional<HttpUrl> base = parseHttpUrl(serviceUrl);
  if (!base)
    return Outcome<IpLocation>::failure(
        "the IP location address is not an http or https address: " + std::string(serviceUrl));
  HttpRequest request;
  request.url = *base;
  request.url.target = "/";
  request.timeout = std::chrono::seconds(8);
  request.useProxy = false;
  request.headers.emplace_back("Accept", "application/json");
  HttpOutcome outcome = transport.perform(request, cancelled);
  if (!outcome.ok()) return Outcome<IpLocation>::failure(outcome.error());
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(outcome.value().body);
  } catch (const nlohmann::json::exception& e) {
    return Outcome<IpLocation>::failure(e.what());
  }
  return parseIpLocation(body);
}

nlohmann::json ipLocationJson(const IpLocation& location) {
  return {{"latitude", location.latitude},
          {"longitude", location.longitude},
          {"country_code", location.countryCode}};
}

}  // namespace tessaly::host
