/*
 * Serves files from one root folder in answer to HTTP requests. The constructor resolves the root
 * once. `serve` then tries, in order, the candidate paths that `shell::assetCandidates` gives for
 * the request path, and keeps the first regular file whose resolved path stays inside the root. It
 * answers with a content type, a cache policy, a strong ETag and Last-Modified. The ETag is a
 * content hash kept in the mutex-guarded `Validators`, keyed by path, size and modification time,
 * so an unchanged file is hashed only once. The conditional headers then choose between a 304 with
 * no body and a 200 with the file read from disk.
 */
#include "api/static_files.h"

#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "shell/asset_path.h"

namespace tessaly::service {

namespace fs = std::filesystem;

namespace {

// Indexed straight by `tm_wday` (0 is Sunday) and `tm_mon` (0 is January); `parseHttpDate`
// searches `kMonths` to map a name back to its index.
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// IMF-fixdate (RFC 9110), written without the C locale's help so a process locale cannot change it.
std::string httpDate(std::time_t at) {
  // `gmtime_r` splits the time into UTC fields, so the result never depends on the local time
  // zone.
  std::tm tm{};
  gmtime_r(&at, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

// An IMF-fixdate, or absent: a date in another form only costs the client a full answer.
std::optional<std::time_t> parseHttpDate(const std::string& text) {
  char weekday[4] = {};
  char month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  // `%n` stores how many characters were consumed and is not counted in the 7 conversions.
  // Comparing it to the text's size rejects anything after "GMT". The weekday is only required to
  // be non-empty; it is never checked against `kWeekdays`.
  if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d GMT%n", weekday, &day, month, &year, &hour,
                  &minute, &second, &used) != 7 ||
      used != static_cast<int>(text.size()) || weekday[0] == '\0')
    return std::nullopt;
  std::tm tm{};
  // -1 marks "no month matched", and the check below rejects it.
  tm.tm_mon = -1;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (std::string_view(month) == kMonths[i]) tm.tm_mon = static_cast<int>(i);
  // A second of 60 is let through so that a leap second parses.
  if (tm.tm_mon < 0 || day < 1 || day > 31 || year < 1970 || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  tm.tm_mday = day;
  tm.tm_year = year - 1900;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // `timegm` reads the fields as UTC and ignores the weekday, so only the date and time decide the
  // result.
  return timegm(&tm);
}

// A 16-byte libsodium generic hash becomes 32 hex digits inside quotes, 34 characters in all, with
// no W/ prefix, so the tag is strong.
std::string contentTag(const std::string& body) {
  std::array<unsigned char, 16> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(body.data()),
                     body.size(), nullptr, 0);
  std::string tag = "\"";
  char hex[3];
  for (unsigned char b : hash) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    tag += hex;
  }
  return tag + "\"";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// If-None-Match compares weakly (RFC 9110 13.1.2): a W/ prefix on the client's tag still matches.
bool anyTagMatches(std::string_view list, std::string_view tag) {
  // Each step cuts one comma-separated item off the front. For `"old", W/"t"` against `"t"`, the
  // first item fails, and the second matches once W/ is removed. An empty list matches nothing.
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (item == "*") return true;
    if (item.rfind("W/", 0) == 0) item.remove_prefix(2);
    if (item == tag) return true;
  }
  return false;
}

}  // namespace

// The tag of each file by the size and modification time it had when it was hashed: a file
// replaced by a new build no longer matches and is hashed again.
struct StaticFiles::Validators {
  // The size and modification time the file had when `tag` was computed; any difference means the
  // stored tag is stale.
  struct Entry {
    off_t size = 0;
    std::time_t seconds = 0;
    long nanoseconds = 0;
    std::string tag;
  };
  // `serve` is const and copies of `StaticFiles` share this object, so every access to `byPath`
  // takes this lock.
  std::mutex mutex;
  std::map<std::string, Entry> byPath;

  // Returns the stored tag only when size, seconds and nanoseconds all equal the current `stat`;
  // otherwise it returns nothing, and the caller reads and hashes the file again.
  std::optional<std::string> find(const std::string& path, const struct stat& st) {
    const std::lock_guard lock(mutex);
    const auto it = byPath.find(path);
    if (it == byPath.end() || it->second.size != st.st_size ||
        it->second.seconds != st.st_mtim.tv_sec || it->second.nanoseconds != st.st_mtim.tv_nsec)
      return std::nullopt;
    return it->second.tag;
  }

  void keep(const std::string& path, const struct stat& st, std::string tag) {
    const std::lock_guard lock(mutex);
    // Replaces any older entry for the same path.
    byPath[path] = Entry{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::move(tag)};
  }
};

// `root_` stays empty, which disables serving, when the path is empty or not a directory. The
// error-code overload of `canonical` also yields an empty path when it fails.
StaticFiles::StaticFiles(fs::path root) : validators_(std::make_shared<Validators>()) {
  std::error_code ec;
  if (!root.empty() && fs::is_directory(root, ec)) root_ = fs::canonical(root, ec);
}

std::optional<HttpResponse> StaticFiles::serve(const HttpRequest& request) const {
  if (root_.empty()) return std::nullopt;
  // Any failed check moves on to the next candidate, so a path with no file of its own ends at a
  // later candidate such as index.html.
  for (const auto& candidate : shell::assetCandidates(request.path())) {
    const fs::path file = root_ / fs::path(candidate);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    // A link inside the folder must not lead out of it.
    const fs::path real = fs::canonical(file, ec);
    if (ec) continue;
    // For a resolved path under the root this gives, for example, `core/x.js`; a link leading out
    // gives a path starting with `..`, or an empty one.
    const auto rel = real.lexically_relative(root_);
    if (rel.empty() || *rel.begin() == "..") continue;
    struct stat st {};
    // The `stat` of the resolved file supplies the size and nanosecond modification time that
    // `Validators` compares.
    if (::stat(real.c_str(), &st) != 0) continue;

    HttpResponse r;
    r.setHeader("Content-Type", std::string(shell::contentTypeFor(candidate)));
    // Built assets carry a content hash in their names; everything else must be revalidated.
    r.setHeader("Cache-Control", candidate.rfind("assets/", 0) == 0
                                     ? "public, max-age=31536000, immutable"
                                     : "no-cache");
    // Only on a miss is the file read, and the body filled, here.
    std::optional<std::string> tag = validators_->find(real.string(), st);
    if (!tag) {
      std::ifstream in(real, std::ios::binary);
      if (!in) continue;
      r.body.assign(std::istreambuf_iterator<char>(in), {});
      tag = contentTag(r.body);
      validators_->keep(real.string(), st, *tag);
    }
    r.setHeader("ETag", *tag);
    r.setHeader("Last-Modified", httpDate(st.st_mtim.tv_sec));

    // If-None-Match, when sent, decides alone (RFC 9110 13.2.2).
    const std::string ifNoneMatch = request.header("if-none-match");
    bool unchanged = false;
    // An empty header value counts as absent.
    if (!ifNoneMatch.empty()) {
      unchanged = anyTagMatches(ifNoneMatch, *tag);
    } else if (const auto since = parseHttpDate(request.header("if-modified-since"))) {
      // Seconds only, because Last-Modified carries no fraction. A file modified at 10.7 s is sent
      // as 10 s, and that echoed date gives 10 <= 10, so the file counts as unchanged.
      unchanged = st.st_mtim.tv_sec <= *since;
    }
    if (unchanged) {
      r.status = 304;
      // The body may already hold the file from a tag miss.
      r.body.clear();
      return r;
    }
    // An empty body means either the tag came from the cache and nothing was read, or the file is
    // empty; `st_size` tells the two apart, so an empty file is not read again.
    if (r.body.empty() && st.st_size > 0) {
      std::ifstream in(real, std::ios::binary);
      if (!in) continue;
      r.body.assign(std::istreambuf_iterator<char>(in), {});
    }
    return r;
  }
  return std::nullopt;
}

}  // namespace tessaly::service
