// The service's own small HTTP types. Only http/server.cpp knows Boost.Beast; everything that
// decides what to answer works on these plain values, so it can be tested without a socket.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::service {

struct HttpRequest {
  std::string method;                          // upper case: "GET", "POST", …
  std::string target;                          // as received: path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;

  std::string_view path() const;
  std::string_view query() const;
  // A header's value, or empty when absent; `name` in lower case.
  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void setHeader(std::string name, std::string value);
};

}  // namespace tessaly::service
