/*
 * Exercises `StaticFiles` against a throw-away build folder. Each test makes a `WebDir`, serves
 * requests built by `get`, and reads headers back with `header`. The tests cover the cache policy
 * per path, the shape of the tag, the fallback of a router address to index.html, conditional
 * requests by tag and by date, a new tag after a file is rewritten, and a file emptied in place.
 */
#include "api/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessaly::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A throw-away interface build: index.html, the core's glue and binary, one hashed asset.
class WebDir {
 public:
  // The process id keeps folders of test processes running at once apart. Within one process the
  // tests run one after another, and each destructor removes its folder.
  WebDir() : path_(fs::temp_directory_path() / ("tessaly-static-" + std::to_string(::getpid()))) {
    fs::create_directories(path_ / "assets");
    fs::create_directories(path_ / "core");
    write("index.html", "<!doctype html><title>Tessaly</title>");
    write("core/tessaly-core.js", "export default function start() {}");
    // The explicit length keeps the embedded NUL bytes, which a plain `const char*` constructor
    // would stop at.
    write("core/tessaly-core.wasm", std::string("\0asm\1\0\0\0", 8));
    write("assets/app-1a2b.js", "console.log(1)");
  }
  ~WebDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next `serve`.
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// Headers are stored under the names given; the rows pass them lowercase, as `serve` asks for
// them.
HttpRequest get(std::string target, std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest r;
  r.method = "GET";
  r.target = std::move(target);
  for (auto& [name, value] : headers) r.headers[name] = value;
  return r;
}

// An exact-case match on the first header with that name; empty when there is none.
std::string header(const HttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

TEST(StaticFiles, EveryFileCarriesValidatorsAndKeepsItsCaching) {
  const WebDir web;
  const StaticFiles files(web.path());
  struct Row {
    std::string target;
    std::string cacheControl;
  };
  for (const Row& row :
       {Row{"/core/tessaly-core.wasm", "no-cache"}, Row{"/core/tessaly-core.js", "no-cache"},
        Row{"/", "no-cache"}, Row{"/assets/app-1a2b.js", "public, max-age=31536000, immutable"}}) {
    SCOPED_TRACE(row.target);
    const auto r = files.serve(get(row.target));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(header(*r, "Cache-Control"), row.cacheControl);
    const std::string tag = header(*r, "ETag");
    // 34 characters: two quotes around 32 hex digits of a 16-byte hash.
    EXPECT_EQ(tag.size(), 34u);  // a strong tag: quoted, no W/
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    EXPECT_TRUE(header(*r, "Last-Modified").ends_with(" GMT"));
  }
  // The router's addresses get index.html, validators included.
  EXPECT_EQ(header(*files.serve(get("/notes")), "ETag"), header(*files.serve(get("/")), "ETag"));
  // Different contents must give different tags.
  EXPECT_NE(header(*files.serve(get("/core/tessaly-core.js")), "ETag"),
            header(*files.serve(get("/core/tessaly-core.wasm")), "ETag"));
}

TEST(StaticFiles, ConditionalRequestsAreAnsweredNotModifiedWhileTheyMatch) {
  const WebDir web;
  const StaticFiles files(web.path());
  // This first fetch hashes the file and keeps its tag, so every row below is answered from the
  // kept tag.
  const auto first = files.serve(get("/core/tessaly-core.wasm"));
  ASSERT_TRUE(first);
  const std::string tag = header(*first, "ETag");
  const std::string modified = header(*first, "Last-Modified");
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // The `"old"` row that also sends a later date must answer 200: If-None-Match, once present,
  // decides alone. Dates that fail to parse are ignored, which leaves a full answer.
  const std::vector<Row> rows = {
      {"the same tag", {{"if-none-match", tag}}, 304},
      {"the tag weakly", {{"if-none-match", "W/" + tag}}, 304},
      {"the tag in a list", {{"if-none-match", "\"old\", " + tag}}, 304},
      {"any tag", {{"if-none-match", "*"}}, 304},
      {"another tag", {{"if-none-match", "\"old\""}}, 200},
      {"another tag wins over a later date",
       {{"if-none-match", "\"old\""}, {"if-modified-since", "Fri, 01 Jan 2100 00:00:00 GMT"}},
       200},
      {"the same date", {{"if-modified-since", modified}}, 304},
      {"a later date", {{"if-modified-since", "Fri, 01 Jan 2100 00:00:00 GMT"}}, 304},
      {"an earlier date", {{"if-modified-since", "Thu, 01 Jan 1998 00:00:00 GMT"}}, 200},
      {"a date that does not parse", {{"if-modified-since", "yesterday"}}, 200},
      {"a date with trailing text", {{"if-modified-since", modified + "x"}}, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = files.serve(get("/core/tessaly-core.wasm", row.headers));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, row.status);
    // A 304 must carry no body; every other answer carries the whole file.
    EXPECT_EQ(r->body, row.status == 304 ? "" : first->body);
    EXPECT_EQ(header(*r, "ETag"), tag);
    EXPECT_EQ(header(*r, "Cache-Control"), "no-cache");
  }
}

TEST(StaticFiles, ARebuiltFileGetsANewTagAndTheOldOneNoLongerMatches) {
  const WebDir web;
  const StaticFiles files(web.path());
  const auto before = files.serve(get("/core/tessaly-core.js"));
  ASSERT_TRUE(before);
  const std::string oldTag = header(*before, "ETag");

  // Same size, so only the modification time tells the hash kept for the file is stale.
  web.write("core/tessaly-core.js", "export default function begin() {}");
  // The new content has the same length as the old. Moving the time 5 s on makes the kept entry
  // differ in modification time only, which must be enough to hash the file again.
  const fs::path file = web.path() / "core" / "tessaly-core.js";
  fs::last_write_time(file, fs::last_write_time(file) + 5s);

  // The old tag must no longer match, so the answer is a 200 with the new content.
  const auto after = files.serve(get("/core/tessaly-core.js", {{"if-none-match", oldTag}}));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->body, "export default function begin() {}");
  EXPECT_NE(header(*after, "ETag"), oldTag);
  // The tag computed after the rewrite is kept, and a request carrying it is answered 304.
  EXPECT_EQ(files.serve(get("/core/tessaly-core.js", {{"if-none-match", header(*after, "ETag")}}))
                ->status,
            304);
}

TEST(StaticFiles, AFileMadeEmptyIsServedEmptyNotStale) {
  const WebDir web;
  const StaticFiles files(web.path());
  // This fetch keeps a tag for the non-empty file.
  ASSERT_FALSE(files.serve(get("/core/tessaly-core.js"))->body.empty());
  // The size drops to 0, so the kept entry no longer matches, and the file is read and hashed
  // again as empty.
  web.write("core/tessaly-core.js", "");
  const auto r = files.serve(get("/core/tessaly-core.js"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->body.empty());
}

}  // namespace
}  // namespace tessaly::service
