#include "shell/log.h"

#include <iostream>
#include <mutex>
#include <string>

namespace tessaly::service {
namespace {

// Guards `sink` and keeps lines from different threads from interleaving.
std::mutex logMutex;
LogSink sink;

}  // namespace

void logLine(std::string_view text) {
  std::lock_guard lock(logMutex);
  if (sink) {
    sink(text);
    return;
  }
  std::cerr << "tessaly-server: " << text << '\n';
}

void logFailedRequest(const HttpRequest& request, int status, std::string_view errorCode,
                      std::string_view kind) {
  // The path comes from the client: control characters could forge a line of their own, and a
  // long one is cut.
  constexpr std::size_t kMaxPath = 200;
  std::string path;
  for (const char c : request.path().substr(0, kMaxPath)) {
    const auto u = static_cast<unsigned char>(c);
    path += u < 0x20 || u == 0x7f ? '?' : c;
  }
  // A subscription link's path is its secret: nothing after "/feed/" reaches the log.
  if (const auto feed = path.find("/feed/"); feed != std::string::npos)
    path = path.substr(0, feed) + "/feed/…";
  std::string method;
  for (const char c : request.method.substr(0, 16)) method += c >= 'A' && c <= 'Z' ? c : '?';
  logLine(method + " " + path + ": " + std::to_string(status) + " " + std::string(errorCode) +
          " (" + std::string(kind) + ")");
}

LogSink setLogSink(LogSink next) {
  std::lock_guard lock(logMutex);
  LogSink previous = std::move(sink);
  sink = std::move(next);
  return previous;
}

}  // namespace tessaly::service
