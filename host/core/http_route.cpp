/*
 * Checks what the page asks the native HTTP route to fetch. parseHttpUrl splits text into scheme,
 * host, port and target under narrow character rules. RouteAllowList compares those parts with the
 * parsed service address and with loopback. routeRequest applies both checks, then validates
 * method, headers, body and time limit into an HttpRequest. responseJson shapes the transport's
 * answer for the page. RunningRequests keeps cancellation flags by request id under a mutex, plus
 * one flag that stops everything.
 */
#include "core/http_route.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaly::host {
namespace {

// Upper bound for timeoutMs: 600000 ms is ten minutes.
constexpr int kMaxTimeoutMs = 600'000;

// Lowers ASCII letters only, whatever the C locale, and leaves every other byte unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Checked after lowering, so upper-case letters in the address still pass. Dots are handled as
// separators by validHostName.
bool isHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '_';
}

// Only reached with "http" or "https", so anything that is not https gets 80.
int defaultPort(std::string_view scheme) {
  return scheme == "https" ? 443 : 80;
}

bool validHostName(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    // On the last label `dot` is npos, and substr clamps the oversized count to the rest of the
    // text. An empty label rejects leading, trailing and doubled dots such as "a..b" or "a.".
    const std::string_view label = host.substr(start, dot - start);
    if (label.empty() || !std::all_of(label.begin(), label.end(), isHostNameChar)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Checks only that the bracket contents are non-empty and made of lower-case hex digits, colons
// and dots. The caller has lowered them first.
bool validIpv6Literal(std::string_view inner) {
  return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
  });
}

std::optional<int> parsePort(std::string_view digits) {
  // At most five digits, so the int cannot overflow before the range check. "08080" gives 8080,
  // while "0" and "70000" are refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// RFC 9110 token characters.
bool isTokenChar(char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
         kSpecials.find(c) != std::string_view::npos;
}

// Headers the client sets itself from the request: letting the page set them would let it
// address another host or desynchronise the message framing.
constexpr std::array<std::string_view, 11> kReservedHeaders{
    "host", "content-length", "transfer-encoding",   "connection",       "keep-alive", "upgrade",
    "te",   "trailer",        "proxy-authorization", "proxy-connection", "expect"};

// Compared after the page's method has been upper-cased.
constexpr std::array<std::string_view, 7> kMethods{"GET",   "HEAD",   "POST",   "PUT",
                                                   "PATCH", "DELETE", "OPTIONS"};

}  // namespace

std::string HttpUrl::origin() const {
  std::string out = scheme + "://" + host;
  if (port != defaultPort(scheme)) out += ":" + std::to_string(port);
  return out;
}

std::string HttpUrl::text() const {
  return origin() + target;
}

std::optional<HttpUrl> parseHttpUrl(std::string_view text) {
  // Runs before any splitting, so the later steps see only printable ASCII other than space and
  // backslash.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '\\') return std::nullopt;
  }
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  HttpUrl url;
  url.scheme = lowered(text.substr(0, schemeEnd));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;

  const std::string_view rest = text.substr(schemeEnd + 3);
  // The authority ends at the first '/', '?' or '#', or at the end of the text.
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  // '@' would introduce user information, so any authority containing it is refused.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view hostPart = authority;
  std::string_view portPart;
  bool hasPort = false;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The host keeps its brackets. Anything after ']' must be ':' and a port.
    hostPart = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      hasPort = true;
      portPart = after.substr(1);
    }
    url.host = lowered(hostPart);
    // The substr strips the brackets; the host is at least "[]" here because it starts with '['
    // and contains ']'.
    if (!validIpv6Literal(std::string_view(url.host).substr(1, url.host.size() - 2))) {
      return std::nullopt;
    }
  } else {
    // Splits at the first colon, so "a:1:2" leaves "1:2" as the port, which parsePort refuses.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      hostPart = authority.substr(0, colon);
      hasPort = true;
      portPart = authority.substr(colon + 1);
    }
    url.host = lowered(hostPart);
    if (!validHostName(url.host)) return std::nullopt;
  }
  if (hasPort) {
    const std::optional<int> port = parsePort(portPart);
    if (!port) return std::nullopt;
    url.port = *port;
  } else {
    url.port = defaultPort(url.scheme);
  }

  std::string_view target = rest.substr(authorityEnd);
  target = target.substr(0, std::min(target.find('#'), target.size()));
  if (target.empty()) {
    url.target = "/";
  } else if (target.front() == '?') {
    url.target = "/" + std::string(target);
  } else {
    url.target = std::string(target);
  }
  return url;
}

// The service address is parsed once; if it fails, service_ stays empty and refusal allows
// loopback only.
RouteAllowList::RouteAllowList(std::string_view serviceUrl) : service_(parseHttpUrl(serviceUrl)) {}

std::optional<std::string> RouteAllowList::refusal(const HttpUrl& url) const {
  // Only scheme, host and port are compared, never the path. An explicit default port matches,
  // since both sides hold the number.
  if (service_ && url.scheme == service_->scheme && url.host == service_->host &&
      url.port == service_->port) {
    return std::nullopt;
  }
  if (url.scheme == "http" && (url.host == "localhost" || url.host == "127.0.0.1")) {
    return std::nullopt;
  }
  std::string text = "the native HTTP route refuses " + url.text() + ": it reaches only ";
  if (service_) text += "the account service " + service_->origin() + " and ";
  text += "http on localhost or 127.0.0.1";
  return text;
}

Outcome<HttpRequest> routeRequest(const nlohmann::json& args, const RouteAllowList& allowList) {
  HttpRequest request;
  // Relies on the command table having checked that "url" exists and is a string; nlohmann's at
  // and get_ref throw otherwise.
  const std::string& address = args.at("url").get_ref<const std::string&>();
  const std::optional<HttpUrl> url = parseHttpUrl(address);
  if (!url)
    return Outcome<HttpRequest>::failure(
        "not an http or https address the native HTTP route can use: " + address);
  if (auto refused = allowList.refusal(*url)) return Outcome<HttpRequest>::failure(*refused);
  request.url = *url;

  if (const auto method = args.find("method"); method != args.end() && !method->is_null()) {
    request.method = method->get<std::string>();
    // ASCII upper-casing, so "patch" becomes "PATCH". The refusal quotes the page's own spelling.
    std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (std::find(kMethods.begin(), kMethods.end(), request.method) == kMethods.end()) {
      return Outcome<HttpRequest>::failure("the native HTTP route does not send the method " +
                                           method->get<std::string>());
    }
  }

  if (const auto headers = args.find("headers"); headers != args.end() && !headers->is_null()) {
    // Headers come from a JSON object and are copied in its iteration order. Names that differ
    // only in case are both kept.
    for (const auto& [name, value] : headers->items()) {
      if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) {
        return Outcome<HttpRequest>::failure("not a valid header name: " + name);
      }
      const std::string lower = lowered(name);
      // The "proxy-" prefix refuses every proxy header, not only the two listed.
      if (std::find(kReservedHeaders.begin(), kReservedHeaders.end(), lower) !=
              kReservedHeaders.end() ||
          lower.starts_with("proxy-")) {
        return Outcome<HttpRequest>::failure("the header " + name +
                                             " is set by the host, not by the page");
      }
      if (!value.is_string())
        return Outcome<HttpRequest>::failure("the value of the header " + name +
                                             " must be a string");
      const std::string& text = value.get_ref<const std::string&>();
      // The explicit length 3 puts the NUL in the search set; a plain literal would end before it.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return Outcome<HttpRequest>::failure("the value of the header " + name +
                                             " contains a line break or NUL");
      }
      request.headers.emplace_back(name, text);
    }
  }

  if (const auto body = args.find("body"); body != args.end() && !body->is_null()) {
    // Uses the upper-cased method. The default is GET, so a body sent without a method is refused.
    if (request.method == "GET" || request.method == "HEAD") {
      return Outcome<HttpRequest>::failure("a " + request.method + " request carries no body");
    }
    request.body = body->get<std::string>();
  }

  if (const auto timeout = args.find("timeoutMs"); timeout != args.end() && !timeout->is_null()) {
    const double ms = timeout->get<double>();
    // !isfinite also catches NaN, which would otherwise pass both comparisons.
    if (!std::isfinite(ms) || ms <= 0 || ms > kMaxTimeoutMs) {
      return Outcome<HttpRequest>::failure("timeoutMs must be more than 0 and at most " +
                                           std::to_string(kMaxTimeoutMs));
    }
    // Rounds up, so 0.5 becomes 1 ms and an accepted value never becomes zero.
    request.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(ms)));
  }
  return Outcome<HttpRequest>::success(std::move(request));
}

nlohmann::json responseJson(const HttpResponse& response) {
  nlohmann::json headers = nlohmann::json::array();
  // Each header becomes a two-element array, which keeps duplicates and their order.
  for (const auto& [name, value] : response.headers) headers.push_back({name, value});
  return {{"status", response.status},
          {"statusText", response.statusText},
          {"headers", std::move(headers)},
          {"body", response.body}};
}

// Each request gets its own flag, starting false. Only requests with an id are stored, and the
// multimap lets several share one id, all tripped together by cancel.
RunningRequests::Flag RunningRequests::start(const std::optional<std::string>& id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (id) {
    std::lock_guard lock(mutex_);
    byId_.emplace(*id, flag);
  }
  return flag;
}

// Erases only the entry holding this exact flag, so another request with the same id stays
// cancellable.
void RunningRequests::finish(const std::optional<std::string>& id, const Flag& flag) {
  if (!id) return;
  std::lock_guard lock(mutex_);
  auto [first, last] = byId_.equal_range(*id);
  for (auto it = first; it != last; ++it) {
    if (it->second == flag) {
      byId_.erase(it);
      return;
    }
  }
}

bool RunningRequests::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto [first, last] = byId_.equal_range(id);
  bool any = false;
  for (auto it = first; it != last; ++it) {
    // The release store pairs with the acquire load in cancelled().
    it->second->store(true, std::memory_order_release);
    any = true;
  }
  return any;
}

void RunningRequests::cancelAll() {
  // Never cleared and leaves byId_ alone. cancelled() reads it for every flag, so requests started
  // afterwards count as cancelled too.
  stopping_.store(true, std::memory_order_release);
}

}  // namespace tessaly::host
