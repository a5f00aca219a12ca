// The service's own small HTTP types. Only http/server.cpp knows Boost.Beast; everything that
// decides what to answer works on these plain values, so it can be tested without a socket.
#pragma once

#include <map>
#include <memory>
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
  // A well-formed WebSocket upgrade request (RFC 6455 handshake headers present).
  bool websocketUpgrade = false;

  std::string_view path() const;
  std::string_view query() const;
  // A header's value, or empty when absent; `name` in lower case.
  std::string header(const std::string& name) const;
};

class ChannelSession;
struct ChannelLimits;

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set by an endpoint that accepts a WebSocket upgrade (http/channel.h): the server completes
  // the handshake and hands the channel to this session; status, headers and body go unused.
  std::shared_ptr<ChannelSession> channel;
  std::shared_ptr<const ChannelLimits> channelLimits;

  void setHeader(std::string name, std::string value);
};

}  // namespace tessaly::service
