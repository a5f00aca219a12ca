// A plain HTTP/1.1 client over one kept-alive loopback connection, for tests and the load
// generator: it writes exactly the bytes it is given, so a test can also send malformed requests.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::service::testing {

struct HttpReply {
  int status = 0;  // 0 when the connection failed or closed without an answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::ordered_json json() const;  // discarded value when the body is not JSON
  std::string header(const std::string& name) const;
};

class HttpClient {
 public:
  explicit HttpClient(std::uint16_t port);
  ~HttpClient();
  HttpClient(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  using Headers = std::vector<std::pair<std::string, std::string>>;

  // One request; the connection is reopened when the server has closed it.
  HttpReply request(const std::string& method, const std::string& target,
                    const std::string& body = {}, const Headers& headers = {});
  // A JSON request under /api/v1, with a bearer token when one is given.
  HttpReply api(const std::string& method, const std::string& path,
                const nlohmann::ordered_json& body = nullptr, const std::string& bearer = {});

 private:
  bool connect();
  void disconnect();
  bool sendAll(const std::string& data);
  HttpReply readReply();

  std::uint16_t port_;
  int fd_ = -1;
  std::string buffer_;  // bytes received beyond the last reply
};

}  // namespace tessaly::service::testing
