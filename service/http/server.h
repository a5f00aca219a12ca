// The network side of the service: accepts connections and turns HTTP/1.1 requests into calls of
// the request handler. Each connection is one coroutine; a request must arrive completely within
// the read timeout, and a body over the limit is refused with 413 before it is read.
//
// WebSocket upgrades are requests like the others: an endpoint that accepts one answers with a
// channel session (http/channel.h), and the server keeps the socket open as a channel, one
// coroutine per channel, until either side closes it or the server stops.
//
// The server decides nothing about requests. It asks `SlowRequests::isSlow` (the App answers from
// its route table, api/router.h) and runs a slow request's handler on the worker pool, so hashing
// and mail never occupy a connection thread; the connection waits for the answer without holding
// a thread, and the other connections go on being served.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/channel.h"
#include "http/message.h"

namespace tessaly::service {

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

class WorkerPool;

struct SlowRequests {
  WorkerPool* pool = nullptr;  // without a pool every request is answered where it arrived
  std::function<bool(const HttpRequest&)> isSlow;
};

struct ServerLimits {
  std::size_t bodyLimitBytes = 8 * 1024 * 1024;
  std::chrono::seconds readTimeout{30};
  int threads = 0;  // 0: one per processor
};

class HttpServer {
 public:
  HttpServer(RequestHandler handler, ServerLimits limits, SlowRequests slow = {});
  ~HttpServer();

  // Binds and starts serving on worker threads; throws std::runtime_error when the address cannot
  // be bound. Returns the port bound (useful with port 0).
  std::uint16_t start(const std::string& host, std::uint16_t port);

  // Blocks until SIGINT or SIGTERM, then stops.
  void runUntilSignal();

  // Stops accepting, closes every connection and every channel (1001, "going away"; a peer that
  // does not answer the close within 2 s is cut off), stops the worker pool (a slow request still
  // waiting is dropped, mail being sent is abandoned) and joins the threads. Safe to call twice.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly::service
