/*
 * Request helpers split the target at its first '?' and look up lower-case header names; setHeader
 * replaces a header in place or appends it.
 */
#include "http/message.h"

namespace tessaly::service {

std::string_view HttpRequest::path() const {
  const std::string_view t = target;
  return t.substr(0, t.find('?'));
}

std::string_view HttpRequest::query() const {
  const std::string_view t = target;
  const std::size_t q = t.find('?');
  // "/a?b" gives "b"; with no '?' or a trailing one the query is empty.
  return q == std::string_view::npos ? std::string_view{} : t.substr(q + 1);
}

std::string HttpRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string{} : it->second;
}

void HttpResponse::setHeader(std::string name, std::string value) {
  for (auto& [n, v] : headers) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace tessaly::service
