// Serves the interface's build from a folder, so a plain browser can use the application from the
// service's own address. Every address of the interface's router loads index.html.
//
// Every file carries a strong ETag (a hash of its content) and Last-Modified, and a conditional
// GET or HEAD whose validators still match is answered 304 without the body: the files whose
// names carry no content hash are revalidated on every start, and the wasm core among them is
// large enough that downloading it again, and so losing the browser's compiled copy, shows.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "http/message.h"

namespace tessaly::service {

class StaticFiles {
 public:
  // An empty or missing folder serves nothing.
  explicit StaticFiles(std::filesystem::path root);

  bool enabled() const { return !root_.empty(); }

  // The file for a request (its path, If-None-Match and If-Modified-Since), or absent when there
  // is no folder or not even index.html.
  std::optional<HttpResponse> serve(const HttpRequest& request) const;

 private:
  struct Validators;

  std::filesystem::path root_;
  // Shared by copies of this object; guarded inside.
  std::shared_ptr<Validators> validators_;
};

}  // namespace tessaly::service
