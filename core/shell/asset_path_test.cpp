/*
 * Table tests for the two asset helpers: which candidates a request path yields, which paths are
 * refused down to the entry page alone, and which media type each file name gets.
 */
#include "shell/asset_path.h"

#include <gtest/gtest.h>

namespace tessaly::shell {
namespace {

using Candidates = std::vector<std::string>;

// "/index.html" shows that candidates are not deduplicated. "/%E5%A4%A9" shows several escapes
// decoding into one UTF-8 character. "/100%25.txt" shows that a decoded "%" is not decoded again.
TEST(AssetCandidates, FallBackToTheInterfaceEntry) {
  const struct {
    const char* path;
    Candidates want;
  } cases[] = {
      {"", {"index.html"}},
      {"/", {"index.html"}},
      {"/index.html", {"index.html", "index.html.html", "index.html/index.html", "index.html"}},
      {"/notes", {"notes", "notes.html", "notes/index.html", "index.html"}},
      {"/notes/", {"notes", "notes.html", "notes/index.html", "index.html"}},
      {"/assets/app.js?v=2",
       {"assets/app.js", "assets/app.js.html", "assets/app.js/index.html", "index.html"}},
      {"/a%20b.txt", {"a b.txt", "a b.txt.html", "a b.txt/index.html", "index.html"}},
      {"/%E5%A4%A9", {"天", "天.html", "天/index.html", "index.html"}},
      {"/assets%2Fapp.js", {"assets/app.js", "assets/app.js.html", "assets/app.js/index.html",
                            "index.html"}},
      {"/100%25.txt", {"100%.txt", "100%.txt.html", "100%.txt/index.html", "index.html"}},
  };
  // Every case runs under one test name, so a failure prints its path to tell them apart.
  for (const auto& c : cases) EXPECT_EQ(assetCandidates(c.path), c.want) << c.path;
}

TEST(AssetCandidates, PathsThatCouldLeaveTheFolderOnlyGetTheEntry) {
  // Each path trips a different check: a ".." or "." segment, whether plain or escaped; an empty
  // segment; a decoded NUL or backslash; a non-hex escape; an escape cut off at the end; and "//",
  // which is empty once its slashes are dropped.
  for (const char* path : {"/../etc/passwd", "/assets/../../x", "/%2e%2e/secret", "/a//b",
                           "/./index.html", "/a%00b", "/a%5c..%5cb", "/%zz", "/abc%4", "//"}) {
    EXPECT_EQ(assetCandidates(path), Candidates{"index.html"}) << path;
  }
}

// Covers upper-case extensions, a dot inside a folder name, names with no dot, a trailing dot, and
// a double extension whose last part is not in the table.
TEST(ContentType, ByExtension) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/tessaly-core.wasm", "application/wasm"},
      {"icon.SVG", "image/svg+xml"},
      {"bubble.wav", "audio/wav"},
      {"soft-bell-ding.mp3", "audio/mpeg"},
      {"site.webmanifest", "application/manifest+json"},
      {"assets.d/noext", "application/octet-stream"},  // a dot in a folder is no extension
      {"README", "application/octet-stream"},
      {"assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"assets/index.css", "text/css; charset=utf-8"},
      {"data/regions.json", "application/json"},
      {"share.jpg", "image/jpeg"},
      {"favicon.ico", "image/x-icon"},
      {"assets/noto.woff2", "font/woff2"},
      {"robots.txt", "text/plain; charset=utf-8"},
      {"ICON.PNG", "image/png"},
      {"archive.tar.gz", "application/octet-stream"},
      {"html", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace tessaly::shell
