// The newest version of the application per platform, for GET /app/latest. The setting
// `--app-latest` holds either the JSON itself or the path of a file with it; a file is read again
// at each request, so publishing a release needs no restart. Without the setting there are no
// entries.
//
//   {"windows": {"version": "0.3.0", "url": "https://…", "notes": "…", "force": false}}
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "api/envelope.h"

namespace tessaly::service {

// Checks the text and returns the entries in their fixed form (version, url, notes, force), or
// an error naming what is wrong. Platforms are "windows", "macos" and "android"; `version` is
// three dot-separated numbers, `url` an http(s) address, `notes` text (default empty), `force`
// a boolean (default false).
std::variant<Json, std::string> parseLatestVersions(const std::string& text);

class LatestVersions {
 public:
  explicit LatestVersions(std::string setting);

  // An error text when the setting is unusable now (checked at start).
  std::optional<std::string> problem() const;
  // The entries; {} when unset, and {} (with a log line) when the file has become unusable.
  Json current() const;

 private:
  std::variant<Json, std::string> load() const;
  std::string setting_;
};

}  // namespace tessaly::service
