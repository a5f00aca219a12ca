// Maps a method and a path under the API's base address to the endpoint that answers it.
// Patterns are literal segments and `{name}` placeholders: "/devices/{id}" matches
// "/devices/42" with params["id"] == "42". A path no pattern matches gets 404; a path that
// matches only for other methods gets 405 with the allowed ones.
//
// Request bodies are JSON: a non-empty body with another content type gets 415, and one that does
// not parse gets 400, before any endpoint runs. An endpoint refuses by throwing ServiceError; the
// router answers with its failure envelope (and Retry-After when it carries one).
//
// Slow routes: an endpoint that may take long (it hashes a password, sends mail, or waits on
// something outside the process) is added with addSlow(). The network server asks isSlow() before
// answering and runs such a request on the worker pool (shell/worker_pool.h) instead of the
// connection thread; everything else is answered where it arrived. The handler is the same
// function either way, so the choice is one word in the route table and tests need no pool.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.h"
#include "http/message.h"

namespace tessaly::service {

struct RouteContext {
  const HttpRequest& request;
  std::map<std::string, std::string> params;
  Json body;  // null when the request had no body
};

class Router {
 public:
  using Handler = std::function<HttpResponse(const RouteContext&)>;

  // An endpoint answered on the connection's thread: quick work (a few database statements).
  void add(std::string method, std::string pattern, Handler handler);
  // An endpoint answered on the worker pool.
  void addSlow(std::string method, std::string pattern, Handler handler);

  // `path` is relative to the API's base address, for example "/settings/public".
  HttpResponse dispatch(const HttpRequest& request, std::string_view path) const;
  // Whether the endpoint that answers this method and path was added with addSlow().
  bool isSlow(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
    bool slow = false;
  };
  std::vector<Route> routes_;
};

}  // namespace tessaly::service
