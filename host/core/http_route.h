// The native HTTP route: requests the page hands to the host, carried by the host's own HTTP
// client instead of the web view. The route reaches two kinds of address and nothing else:
//   - the account service: the scheme, host and port of its build-time address
//     (TESSALY_SERVICE_URL), any path;
//   - http on the loopback names "localhost" and "127.0.0.1", any port.
//
// The page's address is parsed strictly and the client is given the address re-written from the
// parsed parts, so the address that was checked is the address that is fetched: user names and
// passwords, backslashes, white space, control and non-ASCII characters and percent-escapes in the
// host are refused rather than interpreted. Redirects are not followed (they could leave the
// allowed addresses); a 3xx answer reaches the page like any other.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/outcome.h"

#ifndef TESSALY_SERVICE_URL
#error "TESSALY_SERVICE_URL is set by the build, from product.json's serviceUrl"
#endif

namespace tessaly::host {

// The account service's base address, a build setting shared with the interface (product.json).
inline constexpr std::string_view kServiceUrl = TESSALY_SERVICE_URL;

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // the scheme's default when the address names none
  std::string target;  // path and query, at least "/"; the fragment is dropped

  std::string origin() const;  // "http://127.0.0.1:8787", the port only when not the default
  std::string text() const;    // origin() + target
  bool operator==(const HttpUrl&) const = default;
};

std::optional<HttpUrl> parseHttpUrl(std::string_view text);

class RouteAllowList {
 public:
  // `serviceUrl` is the account service's base address; when it does not parse, only loopback
  // is allowed.
  explicit RouteAllowList(std::string_view serviceUrl);
  // Why the route refuses `url`, or nothing when it may be reached.
  std::optional<std::string> refusal(const HttpUrl& url) const;

 private:
  std::optional<HttpUrl> service_;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  HttpUrl url;
  HttpHeaders headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10'000};  // for the whole exchange
  bool useProxy = true;  // false: no proxy at all, also when the system configures one
  std::size_t maxResponseBytes = 64u << 20;
};

struct HttpResponse {
  long status = 0;
  std::string statusText;  // the reason phrase; empty for HTTP/2 and later
  HttpHeaders headers;     // names in lower case, in the order received
  std::string body;
};

// A response, or the text of a transport failure (no connection, time limit, cancelled).
using HttpOutcome = Outcome<HttpResponse>;

// The HTTP client of a backend. `perform` blocks; it is called on worker threads only and must
// give up soon after `cancelled` turns true.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual HttpOutcome perform(const HttpRequest& request,
                              const std::function<bool()>& cancelled) = 0;
};

// The route's request from the page's arguments {url, method?, headers?, body?, timeoutMs?}
// (types already checked by the command table), or the text saying why it is refused.
Outcome<HttpRequest> routeRequest(const nlohmann::json& args, const RouteAllowList& allowList);

// {status, statusText, headers: [[name, value], …], body}
nlohmann::json responseJson(const HttpResponse& response);

// The route's requests that are still running, by the page's request id, so that the page can
// cancel one and the program can cancel all of them when it ends. Any thread.
class RunningRequests {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  // A flag for a new request; a request without an id can only be cancelled by cancelAll.
  Flag start(const std::optional<std::string>& id);
  void finish(const std::optional<std::string>& id, const Flag& flag);
  bool cancel(const std::string& id);  // false when no running request has that id
  void cancelAll();                    // every running request and every later one
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }
  bool cancelled(const Flag& flag) const {
    return flag->load(std::memory_order_acquire) || stopping();
  }

 private:
  std::mutex mutex_;
  std::multimap<std::string, Flag> byId_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tessaly::host
