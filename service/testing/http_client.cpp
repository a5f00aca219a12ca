/*
 * Carries requests over one loopback TCP connection that stays open between calls. api turns a
 * JSON body and bearer token into headers under /api/v1, and request writes the whole request
 * text, opens the socket only when none is open, and reads one reply, retrying once on a new
 * connection when no status came back. readReply splits the head at the blank line, parses the
 * status and lower-cased headers, then reads exactly Content-Length bytes; anything received past
 * that stays in buffer_ for the next reply.
 */
#include "testing/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tessaly::service::testing {

nlohmann::ordered_json HttpReply::json() const {
  // With exceptions off, a body that is not JSON yields a discarded value instead of throwing.
  return nlohmann::ordered_json::parse(body, nullptr, false);
}

std::string HttpReply::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string{} : it->second;
}

HttpClient::HttpClient(std::uint16_t port) : port_(port) {}

HttpClient::~HttpClient() {
  disconnect();
}

HttpClient::HttpClient(HttpClient&& other) noexcept
    : port_(other.port_), fd_(other.fd_), buffer_(std::move(other.buffer_)) {
  // With -1 here, the moved-from object's destructor finds no socket to close, so the connection
  // now belongs only to this object.
  other.fd_ = -1;
}

bool HttpClient::connect() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  // SO_RCVTIMEO makes recv fail after 30 seconds without data, which readReply turns into a reply
  // with status 0.
  timeval timeout{30, 0};  // a hung server fails the test instead of hanging it
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    disconnect();
    return false;
  }
  return true;
}

void HttpClient::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool HttpClient::sendAll(const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a write to a peer that has closed return an error instead of raising
    // SIGPIPE in the test process.
    const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

HttpReply HttpClient::readReply() {
  HttpReply reply;
  char chunk[16384];
  std::size_t headerEnd;
  // Bytes left in buffer_ from an earlier read may already hold the whole head, so the search
  // comes before any recv.
  while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return reply;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string head = buffer_.substr(0, headerEnd);
  buffer_.erase(0, headerEnd + 4);
  std::size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  const std::size_t space = statusLine.find(' ');
  if (space == std::string::npos) return reply;
  // For "HTTP/1.1 413 Payload Too Large", atoi starts after the first space and stops at the next
  // one, giving 413; it is stored in reply only once the full body has arrived, so a cut-off reply
  // keeps status 0.
  const int status = std::atoi(statusLine.c_str() + space + 1);
  // Each pass takes the line after the previous CRLF, the last one running to the end of head;
  // lines without a colon are skipped and a repeated header keeps its last value.
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers[name] = value;
  }
  // Without a Content-Length header the lookup gives an empty string, which strtoull reads as 0,
  // so the body is empty.
  const std::size_t length = std::strtoull(reply.header("content-length").c_str(), nullptr, 10);
  while (buffer_.size() < length) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return reply;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  reply.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  reply.status = status;
  if (reply.header("connection") == "close") disconnect();
  return reply;
}

HttpReply HttpClient::request(const std::string& method, const std::string& target,
                              const std::string& body, const Headers& headers) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : headers) {
    text += name + ": " + value + "\r\n";
    hasLength = hasLength || name == "Content-Length";
  }
  // POST and PUT always carry a length, Content-Length: 0 when the body is empty, so the server
  // knows no body follows.
  if (!hasLength && (!body.empty() || method == "POST" || method == "PUT"))
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;
  // A kept-alive connection the server has closed in the meantime fails on first use: retry once
  // on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fd_ < 0 && !connect()) return {};
    // A server that refuses early (413) answers and closes while the body is still going out:
    // its answer is read even when sending failed.
    sendAll(text);
    HttpReply reply = readReply();
    // Status 0 means the socket failed or closed before a full reply; disconnecting makes the
    // second attempt open a new connection.
    if (reply.status != 0) return reply;
    disconnect();
  }
  return {};
}

HttpReply HttpClient::api(const std::string& method, const std::string& path,
                          const nlohmann::ordered_json& body, const std::string& bearer) {
  Headers headers;
  std::string text;
  // A null body sends no body and no Content-Type; for POST, request still adds Content-Length: 0.
  if (!body.is_null()) {
    text = body.dump();
    headers.emplace_back("Content-Type", "application/json");
  }
  if (!bearer.empty()) headers.emplace_back("Authorization", "Bearer " + bearer);
  return request(method, "/api/v1" + path, text, headers);
}

}  // namespace tessaly::service::testing
