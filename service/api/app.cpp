#include "api/app.h"

#include <exception>

#include "shell/log.h"

namespace tessaly::service {
namespace {

bool isApiPath(std::string_view path) {
  return path == kApiBase || (path.rfind(kApiBase, 0) == 0 && path[kApiBase.size()] == '/');
}

// The API is called with bearer tokens, never cookies, so any origin may call it: the interface
// runs from the service's own address, from the desktop host's scheme and from dev servers.
void addCorsHeaders(HttpResponse& r) {
  r.setHeader("Access-Control-Allow-Origin", "*");
  r.setHeader("Access-Control-Expose-Headers", "Content-Type, Retry-After");
}

}  // namespace

App::App(const Settings& settings, StaticFiles files, AppParts parts)
    : settings_(settings), files_(std::move(files)), latest_(settings.appLatest) {
  addPublicSettingsRoutes(router_, settings_, latest_);
  if (parts.accounts && parts.captcha) addAccountRoutes(router_, *parts.accounts, *parts.captcha);
  if (parts.accounts && parts.records && parts.history)
    addSyncRoutes(router_, *parts.accounts, *parts.records, *parts.history);
  if (parts.accounts && parts.classConfigs)
    addClassConfigRoutes(router_, *parts.accounts, *parts.classConfigs);
}

HttpResponse App::handleRequest(const HttpRequest& request) const {
  try {
    HttpResponse r = route(request);
    if (request.method == "HEAD") r.body.clear();
    return r;
  } catch (const std::exception& e) {
    // The message may hold request data; log only its kind of failure, never the body.
    logLine(request.method + " " + std::string(request.path()) + " failed: " + e.what());
    return internalError();
  }
}

HttpResponse App::route(const HttpRequest& request) const {
  const std::string_view path = request.path();
  if (isApiPath(path)) {
    if (request.method == "OPTIONS") {
      HttpResponse r;
      r.status = 204;
      addCorsHeaders(r);
      r.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      r.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id");
      r.setHeader("Access-Control-Max-Age", "600");
      return r;
    }
    HttpResponse r = router_.dispatch(request, path.substr(kApiBase.size()));
    addCorsHeaders(r);
    return r;
  }
  if (request.method == "GET" || request.method == "HEAD") {
    if (auto file = files_.serve(path)) return *file;
  }
  return notFound();
}

}  // namespace tessaly::service
