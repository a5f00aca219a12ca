#include "core/opener.h"

namespace tessaly::host {

std::optional<std::string> externalScheme(std::string_view uri, OpenSource source) {
  for (const char c : uri) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (const char c : uri.substr(0, colon)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (scheme.empty() || !other)) return std::nullopt;
    scheme += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view rest = uri.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // A host must follow "//"; "https:foo" or "https:///x" name no site.
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/') return std::nullopt;
    return scheme;
  }
  if (source == OpenSource::LinkClick && (scheme == "mailto" || scheme == "tel")) {
    if (rest.empty()) return std::nullopt;
    return scheme;
  }
  return std::nullopt;
}

}  // namespace tessaly::host
