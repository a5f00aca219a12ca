/*
 * Routes are kept in the order added and matched segment by segment; the first route whose pattern
 * and method both match handles the request. dispatch() gathers the methods of routes whose
 * pattern matched under another method so it can answer 405 with them. It parses the JSON body
 * before calling the handler. isSlow() runs the same matching so the server can choose a thread
 * before dispatch().
 */
#include "api/router.h"

#include "api/service_error.h"

namespace tessaly::service {
namespace {

// Empty segments are skipped, so "/devices//42/" and "devices/42" both give ["devices", "42"], and
// "/" gives an empty list.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '/') {
      ++start;
      continue;
    }
    const std::size_t end = std::min(path.find('/', start), path.size());
    out.emplace_back(path.substr(start, end - start));
    start = end;
  }
  return out;
}

// A placeholder needs at least one name character, so "{}" is matched literally.
bool isPlaceholder(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
           std::map<std::string, std::string>& params) {
  if (pattern.size() != path.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (isPlaceholder(pattern[i])) {
      // A placeholder takes exactly one segment of any text and stores it under the name without
      // its braces.
      params[pattern[i].substr(1, pattern[i].size() - 2)] = path[i];
    } else if (pattern[i] != path[i]) {
      return false;
    }
  }
  return true;
}

bool isJsonType(const std::string& contentType) {
  // Parameters after ';' are ignored, so "application/json; charset=utf-8" passes, as does a type
  // such as "application/problem+json". The size check refuses a bare "+json".
  const std::string type = contentType.substr(0, contentType.find(';'));
  return type == "application/json" || (type.size() > 5 && type.ends_with("+json"));
}

}  // namespace

void Router::add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), splitPath(pattern), std::move(handler), false});
}

void Router::addSlow(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), splitPath(pattern), std::move(handler), true});
}

bool Router::isSlow(std::string_view method, std::string_view path) const {
  const auto segments = splitPath(path);
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    // The first route matching both method and path decides, in the same order dispatch() uses.
    if (route.method == method && match(route.segments, segments, params)) return route.slow;
  }
  return false;
}

HttpResponse Router::dispatch(const HttpRequest& request, std::string_view path) const {
  const auto segments = splitPath(path);
  std::string allowed;
  for (const auto& route : routes_) {
    std::map<std::string, std::string> params;
    if (!match(route.segments, segments, params)) continue;
    // Two routes on this pattern with other methods give allowed = "GET, POST".
    if (route.method != request.method) {
      allowed += (allowed.empty() ? "" : ", ") + route.method;
      continue;
    }
    RouteContext ctx{request, std::move(params), nullptr};
    // The body is checked only after a route matches, so a bad body sent to an unknown path still
    // gets 404. An empty body leaves body null whatever the content type.
    if (!request.body.empty()) {
      if (!isJsonType(request.header("content-type"))) return unsupportedMediaType();
      ctx.body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
      if (ctx.body.is_discarded()) return badRequest("请求内容不是有效的 JSON");
    }
    try {
      return route.handler(ctx);
    } catch (const ServiceError& e) {
      HttpResponse r = jsonError(e.status, e.code, e.what(), e.data);
      if (e.retryAfterSeconds > 0) r.setHeader("Retry-After", std::to_string(e.retryAfterSeconds));
      return r;
    }
  }
  return allowed.empty() ? notFound() : methodNotAllowed(allowed);
}

}  // namespace tessaly::service
