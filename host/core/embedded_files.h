// The interface's files compiled into the program: each one Brotli-compressed and keyed by its
// absolute path ("/index.html", "/assets/app.js"). A request path is answered by the first key of
// shell::assetCandidates that the table holds, so every address of the interface's router loads
// the interface:
//
//   "/" or ""             -> "index.html"
//   "/assets/app.js"      -> "assets/app.js"
//   "/notes/"             -> "notes" -> "notes.html" -> "notes/index.html" -> "index.html"
//   "/a%20b.txt"          -> "a b.txt" (percent-decoded before the lookup)
//
// Only the table is ever consulted, never the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace tessaly::host {

struct EmbeddedFile {
  std::string_view path;                     // absolute, with its leading "/"
  std::span<const std::uint8_t> compressed;  // one Brotli stream
};

using EmbeddedTable = std::span<const EmbeddedFile>;

// A file ready to serve.
struct ServedFile {
  std::string key;  // the table key that answered, without the leading "/"
  std::string_view contentType;
  std::string body;  // decompressed
};

// The entry that answers a request path, after the fallbacks above; null only when the table
// lacks index.html.
const EmbeddedFile* findEmbedded(EmbeddedTable table, std::string_view requestPath);

// The bytes of one Brotli stream, or nothing when the stream is corrupt or truncated.
std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> compressed);

// Lookup, decompression and content type in one step; fails when the table has no index.html or
// the entry is corrupt.
Outcome<ServedFile> serveEmbedded(EmbeddedTable table, std::string_view requestPath);

// The decompressed text of the file stored under exactly `key` ("host-bridge.js"), with none of
// the fallbacks above: fails when the table has no such file or it is corrupt.
Outcome<std::string> embeddedText(EmbeddedTable table, std::string_view key);

}  // namespace tessaly::host
