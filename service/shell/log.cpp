#include "shell/log.h"

#include <iostream>
#include <mutex>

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

LogSink setLogSink(LogSink next) {
  std::lock_guard lock(logMutex);
  LogSink previous = std::move(sink);
  sink = std::move(next);
  return previous;
}

}  // namespace tessaly::service
