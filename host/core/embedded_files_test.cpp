/*
 * Tests the embedded-file table: how request paths are looked up and fall back, which content type
 * is served, the Brotli round trip and the handling of corrupt data, and the exact-key text
 * lookup. Each test builds a table with the local Table helper. Every body is the compressed text
 * of its own key without the leading slash, so served() can check that the body it got belongs to
 * the entry that answered. served() then returns that key as the observed answer. A failure comes
 * back as "error: " plus its text, so one string comparison covers both outcomes.
 */
#include "core/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tessaly::host {
namespace {

// Allocates the encoder's worst-case bound plus 16 spare bytes and lets BrotliEncoderCompress fill
// it at default quality and window. It then shrinks the buffer to the length the encoder reports.
// A failed encode marks the test failed but still returns the buffer.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // In-out argument: the capacity going in, the compressed length coming out.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// A table like the generated one, whose bodies name their own entry.
class Table {
 public:
  // Stores the compressed text, so the entry's decoded body equals `body`. The byte overload below
  // lets a test store raw and possibly corrupt data instead.
  void add(std::string_view path, std::string_view body) { add(path, compress(body)); }
  // A deque leaves references to its earlier elements valid when it grows at the end. So whatever
  // the files_ entries take from paths_.back() and blobs_.back() keeps pointing at the same
  // storage as more entries are added.
  void add(std::string_view path, std::vector<std::uint8_t> bytes) {
    paths_.emplace_back(path);
    blobs_.push_back(std::move(bytes));
    files_.push_back({paths_.back(), blobs_.back()});
  }
  EmbeddedTable table() const { return files_; }

 private:
  std::deque<std::string> paths_;
  std::deque<std::vector<std::uint8_t>> blobs_;
  std::vector<EmbeddedFile> files_;
};

// A table shaped like a built interface. It holds an index page and an asset, names that need
// percent-decoding (a space, a literal '%', non-ASCII bytes written as escapes), and pages reached
// without ".html" or as a directory index. It also holds two entries that no request should reach.
Table interfaceFiles() {
  Table t;
  t.add("/index.html", "index.html");
  t.add("/assets/app.js", "assets/app.js");
  t.add("/a b.txt", "a b.txt");
  t.add("/100%.txt", "100%.txt");
  t.add("/\xE6\x97\xA5.txt", "日.txt");
  t.add("/about.html", "about.html");
  t.add("/guide/index.html", "guide/index.html");
  // Entries no request may reach: a parent segment, and a NUL inside the name.
  t.add("/assets/../secret.txt", "secret");
  // The explicit length 9 keeps the NUL and the ".txt" after it; a plain literal would end the
  // view at the NUL.
  t.add(std::string_view("/nul\0.txt", 9), "nul");
  return t;
}

// Returns the key of the entry that answered, or "error: " and the failure. The key is given
// without the leading slash, as the expected values below show.
std::string served(EmbeddedTable table, std::string_view requestPath) {
  auto result = serveEmbedded(table, requestPath);
  if (!result.ok()) return "error: " + result.error();
  const ServedFile& file = result.value();
  // Catches a lookup that reports one entry's key but hands over another entry's body.
  EXPECT_EQ(file.body, file.key) << "body of another entry served for " << requestPath;
  return file.key;
}

// Together the cases fix the lookup rules. The path is percent-decoded and one trailing slash is
// dropped. Then an exact entry, a ".html" entry or a "/index.html" entry may answer. Anything
// else, including malformed escapes, ".." segments (also when escaped) and NUL bytes, gets
// index.html.
TEST(EmbeddedFiles, RequestPathsFollowTheFallbackOrder) {
  const Table t = interfaceFiles();
  const struct {
    std::string_view request;
    std::string_view key;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/notes", "index.html"},  // a route of the interface's router
      {"/notes/", "index.html"},
      {"/calendar/2025-01", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/app.js/", "assets/app.js"},  // one trailing "/" is dropped
      {"/about//", "index.html"},            // only one
      {"/assets/missing.js", "index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/a b.txt", "a b.txt"},
      {"/assets%2Fapp.js", "assets/app.js"},  // decoded before the lookup
      {"/100%.txt", "index.html"},            // a "%" without two hex digits is malformed
      {"/100%25.txt", "100%.txt"},
      {"/%E6%97%A5.txt", "\xE6\x97\xA5.txt"},
      {"/%e6%97%a5.txt", "\xE6\x97\xA5.txt"},
      {"/about", "about.html"},
      {"/about/", "about.html"},
      {"/guide", "guide/index.html"},
      {"/guide/", "guide/index.html"},
      {"/assets/../secret.txt", "index.html"},
      {"/assets/%2E%2E/secret.txt", "index.html"},
      {"/nul%00.txt", "index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Worked case: "/about//" loses one slash and becomes "/about/". No entry answers that, so
    // index.html does. "/about/" itself becomes "/about" and finds about.html.
    EXPECT_EQ(served(t.table(), c.request), c.key);
  }
}

// The content type follows the entry that answered. "/notes" falls back to index.html and is
// served as HTML, whatever the request path looks like.
TEST(EmbeddedFiles, ServesTheTypeOfTheEntryThatAnswered) {
  const Table t = interfaceFiles();
  auto result = serveEmbedded(t.table(), "/notes");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().contentType, "text/html; charset=utf-8");
  result = serveEmbedded(t.table(), "/assets/app.js");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().contentType, "text/javascript; charset=utf-8");
}

// Builds 300 KiB of pseudo-random bytes, so the decoder must produce output larger than one chunk.
// Each byte is the top byte of a linear congruential state, which keeps the data from compressing
// well. The last check shows that an empty stream decodes to an empty string, not to a failure.
TEST(EmbeddedFiles, BodiesLargerThanOneDecoderChunkRoundTrip) {
  std::string text;
  std::uint32_t x = 12345;
  while (text.size() < 300 * 1024) {
    // The uint32_t multiply wraps modulo 2^32, which is defined for unsigned types.
    x = x * 1103515245u + 12345u;
    text.push_back(static_cast<char>(x >> 24));
  }
  const auto decoded = brotliDecompress(compress(text));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, text);
  EXPECT_EQ(brotliDecompress(compress("")), "");
}

TEST(EmbeddedFiles, CorruptEntriesAreErrorsNotCrashes) {
  // 5000 repeated bytes plus a tail compress to a stream long enough that halving it cuts into the
  // data.
  const std::vector<std::uint8_t> good = compress(std::string(5000, 'x') + "tail");
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  // Each of these must make brotliDecompress return nothing: empty input, a stream cut in half, a
  // complete stream with one extra byte after its end, and two short arbitrary byte runs.
  const std::vector<std::vector<std::uint8_t>> corrupt = {
      {}, truncated, trailing, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x1b, 0xff, 0x00, 0x00, 0x00},
  };
  for (const auto& bytes : corrupt) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(brotliDecompress(bytes).has_value());
  }

  // A corrupt entry fails only the requests that reach it. "/notes" still falls back to the intact
  // index.html.
  Table t;
  t.add("/index.html", "index.html");
  t.add("/assets/app.js", truncated);
  EXPECT_EQ(served(t.table(), "/assets/app.js"), "error: embedded file /assets/app.js is corrupt");
  EXPECT_EQ(served(t.table(), "/notes"), "index.html");
}

// Without index.html the fallback has nothing to give. Unknown paths become an error and
// findEmbedded returns nullptr for "/", while exact entries are still served.
TEST(EmbeddedFiles, ATableWithoutIndexServesOnlyItsOwnEntries) {
  Table t;
  t.add("/assets/app.js", "assets/app.js");
  EXPECT_EQ(served(t.table(), "/assets/app.js"), "assets/app.js");
  EXPECT_EQ(served(t.table(), "/notes"), "error: the embedded files have no index.html");
  EXPECT_EQ(findEmbedded(t.table(), "/"), nullptr);
}

// The bridge script is looked up by its exact key: the router's fallbacks would hand a missing
// script's caller index.html as if it were the script.
TEST(EmbeddedFiles, ExactTextLookupHasNoFallbacks) {
  Table t = interfaceFiles();
  t.add("/host-bridge.js", "host-bridge.js");
  const std::vector<std::uint8_t> good = compress("whole");
  // Dropping the last byte leaves a stream that never ends. The error names the stored path with
  // its slash.
  t.add("/cut.js", std::vector<std::uint8_t>(good.begin(), good.end() - 1));
  const struct {
    std::string_view key;
    std::string_view answer;  // the text, or "error: " and the failure
  } cases[] = {
      {"host-bridge.js", "host-bridge.js"},
      {"assets/app.js", "assets/app.js"},
      {"missing.js", "error: the embedded files have no missing.js"},
      {"assets/", "error: the embedded files have no assets/"},
      {"host-bridge", "error: the embedded files have no host-bridge"},
      {"cut.js", "error: embedded file /cut.js is corrupt"},
  };
  // Keys carry no leading slash. "assets/" and "host-bridge" show that neither the directory-index
  // nor the ".html" fallback applies here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Outcome<std::string> text = embeddedText(t.table(), c.key);
    EXPECT_EQ(text.ok() ? text.value() : "error: " + text.error(), c.answer);
  }
  // An empty table gives a failure, not a fallback.
  EXPECT_FALSE(embeddedText(EmbeddedTable(), "host-bridge.js").ok());
}

}  // namespace
}  // namespace tessaly::host
