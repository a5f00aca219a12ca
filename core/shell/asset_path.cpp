/*
 * Turns a request path into an ordered list of file names to try, and picks a media type for a
 * served file. assetCandidates cuts the query and fragment and one trailing slash,
 * percent-decodes, drops one leading slash, and checks every segment with isSafeRelativePath
 * before building its list. Any failure along that path yields only "index.html".
 */
#include "shell/asset_path.h"

#include <array>
#include <optional>
#include <utility>

namespace tessaly::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each %XY becomes one byte and every other byte is copied, "+" included. A "%" without two hex
// digits after it, as in "abc%4" or "%zz", makes the whole path undecodable.
std::optional<std::string> percentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return std::nullopt;
    const int hi = hexValue(in[i + 1]);
    const int lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Decoding happens once, so "%2525" becomes "%25". A decoded "%2F" becomes a real separator
    // and "%00" a real NUL, which isSafeRelativePath then sees.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Every segment must be a plain name: nothing that walks up, stays put, or hides a separator.
bool isSafeRelativePath(std::string_view path) {
  std::size_t start = 0;
  // Runs once past the last "/" so the final segment is checked too. For "a/", the second pass
  // sees an empty segment and refuses the path.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  for (const char c : path)
    if (c == '\0' || c == '\\') return false;
  return true;
}

}  // namespace

std::vector<std::string> assetCandidates(std::string_view requestPath) {
  // Cut before decoding, so an escaped "%3F" stays part of the name.
  const std::size_t query = requestPath.find_first_of("?#");
  if (query != std::string_view::npos) requestPath = requestPath.substr(0, query);
  if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
  const auto decoded = percentDecode(requestPath);
  if (!decoded) return {"index.html"};
  std::string_view path = *decoded;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty() || !isSafeRelativePath(path)) return {"index.html"};
  const std::string p(path);
  // Nothing is deduplicated, so "/index.html" lists "index.html" both first and last.
  return {p, p + ".html", p + "/index.html", "index.html"};
}

std::string_view contentTypeFor(std::string_view fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  // Only the text after the last dot of the last segment counts. "assets.d/noext" has no
  // extension, "archive.tar.gz" looks up ".gz", and "trailing." looks up ".", which matches
  // nothing.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(fileName.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [suffix, type] : kTypes)
    if (ext == suffix) return type;
  return "application/octet-stream";
}

}  // namespace tessaly::shell
