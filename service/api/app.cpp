/*
 * Turns each request into a response. Paths under kApiBase lose that prefix and go to the Router,
 * and every answer there gets CORS headers. OPTIONS preflights are answered before routing. Other
 * GET and HEAD requests go to the static files, and anything else is a 404. handleRequest wraps
 * the routing: it empties HEAD bodies and turns any escaped exception into a logged 500.
 */
#include "api/app.h"

#include <exception>

#include "shell/log.h"
#include "store/database.h"

namespace tessaly::service {
namespace {

bool isApiPath(std::string_view path) {
  // "/api/v1" and "/api/v1/notes" match, "/api/v1x" does not. Indexing at kApiBase.size() is
  // reached only after a prefix match that is not an equal string, so the path is longer there.
  return path == kApiBase || (path.rfind(kApiBase, 0) == 0 && path[kApiBase.size()] == '/');
}

// The API is called with bearer tokens, never cookies, so any origin may call it: the interface
// runs from the service's own address, from the desktop host's scheme and from dev servers.
void addCorsHeaders(HttpResponse& r) {
  r.setHeader("Access-Control-Allow-Origin", "*");
  r.setHeader("Access-Control-Expose-Headers", "Content-Type, Retry-After");
}

}  // namespace

App::App(StaticFiles files, std::vector<std::unique_ptr<ServiceModule>> modules)
    : files_(std::move(files)), modules_(std::move(modules)) {
  // modules_ is already filled when this runs, so each module registers routes from the instance
  // the App keeps.
  for (const auto& m : modules_) m->addRoutes(router_);
}

bool App::isSlow(const HttpRequest& request) const {
  const std::string_view path = request.path();
  // The router is asked with the prefix stripped, the same path dispatch will see.
  return isApiPath(path) && router_.isSlow(request.method, path.substr(kApiBase.size()));
}

HttpResponse App::handleRequest(const HttpRequest& request) const {
  try {
    HttpResponse r = route(request);
    // HEAD is routed like GET and only its body is dropped, so status and headers match the GET
    // answer.
    if (request.method == "HEAD") r.body.clear();
    return r;
  } catch (const DatabaseError&) {
    logFailedRequest(request, 500, "internal_error", "database error");
    return internalError();
  } catch (const std::exception&) {
    logFailedRequest(request, 500, "internal_error", "unexpected error");
    return internalError();
  }
}

HttpResponse App::route(const HttpRequest& request) const {
  const std::string_view path = request.path();
  if (isApiPath(path)) {
    // Preflight is answered for any API path, even one without a route, without reaching the
    // router.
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
    // Added after dispatch, so error answers from the router carry CORS headers too.
    addCorsHeaders(r);
    return r;
  }
  if (request.method == "GET" || request.method == "HEAD") {
    if (auto file = files_.serve(request)) return *file;
  }
  // Reached by non-GET/HEAD methods outside the API and when serve finds nothing.
  return notFound();
}

}  // namespace tessaly::service
