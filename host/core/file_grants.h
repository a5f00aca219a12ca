// Which files the page may read or write. The page never chooses a path itself: a path becomes
// writable when the user picked it in a save dialog, and readable when the user picked it in an
// open dialog. The check is on the exact text the dialog gave, so no spelling of another path
// ("..", doubled slashes, links named differently) can match. Grants last until the program ends.
// Main thread only.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaly::host {

class FileGrants {
 public:
  void grantWrite(std::string path) { writable_.insert(std::move(path)); }
  void grantRead(std::string path) { readable_.insert(std::move(path)); }
  bool mayWrite(std::string_view path) const { return writable_.contains(path); }
  bool mayRead(std::string_view path) const { return readable_.contains(path); }

 private:
  std::set<std::string, std::less<>> writable_;
  std::set<std::string, std::less<>> readable_;
};

// Standard base64 (RFC 4648, with padding). Decoding accepts only canonical input: the right
// length, padding only at the end, no white space.
std::string encodeBase64(std::string_view bytes);
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace tessaly::host
