// The whole of what the service answers, as one function of the request: the API under
// /api/v1 (the endpoints of the service's modules, modules/service_module.h), cross-origin rules,
// and the interface's files at /. The network server only moves bytes; every decision is here and
// is tested without a socket.
#pragma once

#include <memory>
#include <vector>

#include "api/router.h"
#include "api/static_files.h"
#include "http/message.h"
#include "modules/service_module.h"

namespace tessaly::service {

inline constexpr std::string_view kApiBase = "/api/v1";

class App {
 public:
  // Serves the endpoints the modules add; the App keeps the modules, which own what their
  // endpoints answer from.
  App(StaticFiles files, std::vector<std::unique_ptr<ServiceModule>> modules);

  HttpResponse handleRequest(const HttpRequest& request) const;

  // Whether the endpoint of this request was added as slow (api/router.h), so that the server
  // answers it on the worker pool. Decided from the method and path alone, before any work.
  bool isSlow(const HttpRequest& request) const;

 private:
  HttpResponse route(const HttpRequest& request) const;

  StaticFiles files_;
  std::vector<std::unique_ptr<ServiceModule>> modules_;
  Router router_;
};

}  // namespace tessaly::service
