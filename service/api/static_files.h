// Serves the interface's build from a folder, so a plain browser can use the application from the
// service's own address. Every address of the interface's router loads index.html.
#pragma once

#include <filesystem>
#include <optional>

#include "http/message.h"

namespace tessaly::service {

class StaticFiles {
 public:
  // An empty or missing folder serves nothing.
  explicit StaticFiles(std::filesystem::path root);

  bool enabled() const { return !root_.empty(); }

  // The file for a request path, or absent when there is no folder or not even index.html.
  std::optional<HttpResponse> serve(std::string_view requestPath) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tessaly::service
