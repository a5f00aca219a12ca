// The host's HTTP client, over libcurl: used by the native HTTP route and the direct IP location
// request, always on worker threads. Each request gets its own handle; redirects are not followed
// and only http and https are spoken.
#pragma once

#include "core/http_route.h"

namespace tessaly::host::linux_backend {

class CurlTransport : public HttpTransport {
 public:
  CurlTransport();  // initialises libcurl once per process; main thread, before any worker runs
  HttpOutcome perform(const HttpRequest& request, const std::function<bool()>& cancelled) override;
};

}  // namespace tessaly::host::linux_backend
