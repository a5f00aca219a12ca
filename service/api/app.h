// The whole of what the service answers, as one function of the request: the API under
// /api/v1, cross-origin rules, and the interface's files at /. The network server only moves
// bytes; every decision is here and is tested without a socket.
#pragma once

#include "api/router.h"
#include "api/static_files.h"
#include "config/settings.h"
#include "http/message.h"

namespace tessaly::service {

inline constexpr std::string_view kApiBase = "/api/v1";

class App {
 public:
  App(const Settings& settings, StaticFiles files);

  HttpResponse handleRequest(const HttpRequest& request) const;

 private:
  HttpResponse route(const HttpRequest& request) const;

  const Settings& settings_;
  StaticFiles files_;
  Router router_;
};

// Endpoint groups; each adds its routes to the router.
void addPublicSettingsRoutes(Router& router, const Settings& settings);

}  // namespace tessaly::service
