// The calendar subscription link: one secret token per account, and the feed it opens.
//
// Tokens. A token is 256 random bits (URL-safe base64, 43 characters), shown once in the answer
// that made it. The database keeps its SHA-256 hash, not a slow password hash: a hash of 256
// random bits cannot be searched back, whatever its speed, and the feed is looked up by the hash
// on every poll. Beside it is the masked form for display (the first and last four characters
// with 24 "*" between), which leaves 208 unknown bits. Making a token replaces the account's
// previous one in the same statement, so the old link stops working at once.
//
// A token that is wrong, malformed or replaced is looked up the same way as any other (one
// indexed lookup of its hash) and answered the same, so an answer never tells whether a link or
// an account exists.
//
// The feed holds the account's own records: its personal scope and the workspaces it owns (live
// or deleted; the records of a deleted workspace stay with its owner). Workspaces it only joins
// are left out: the link is a bearer secret meant to be handed to calendar services, and a
// member's link would republish another owner's records to places that owner never chose and
// cannot revoke.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "feed/ical.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"
#include "sync/access.h"

namespace tessaly::service {

// First four characters, 24 "*", last four.
std::string maskedFeedToken(std::string_view token);

struct FeedLinkStatus {
  bool enabled = false;
  std::string masked;  // empty without a link
};

class FeedTokenStore {
 public:
  FeedTokenStore(Database& db, const Clock& clock, Random& random);

  FeedLinkStatus status(const std::string& userId);
  // A new token for the account, replacing its previous one; the only time it is seen.
  std::string replace(const std::string& userId);
  // The account a token opens, and the hash that names the token in rate-limit counters.
  struct Owner {
    std::string userId;
    std::string tokenHash;
  };
  std::optional<Owner> owner(std::string_view token);

 private:
  Database& db_;
  const Clock& clock_;
  Random& random_;
};

// Reads a stored task for the feed: only the fields the feed shows (feed::kTaskFields), with the
// values a full parse gives them, skipping the rest unread. A body it cannot read that way is
// parsed whole, so the feed is the same either way. One per thread: it reuses its buffers.
class FeedTaskReader {
 public:
  FeedTaskReader();
  ~FeedTaskReader();
  FeedTaskReader(const FeedTaskReader&) = delete;
  FeedTaskReader& operator=(const FeedTaskReader&) = delete;

  // Discarded (is_discarded()) for a body that is no JSON at all, as the full parse gives.
  feed::Json read(const std::string& body);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

struct FeedAnswer {
  std::string text;
  std::string etag;             // quoted strong entity tag of `text`
  std::int64_t lastModifiedMs;  // the service time of the last change the text shows
};

// Builds feeds, and keeps the last one of recent accounts: calendar programs poll far more often
// than the records change, and reading and writing 10,000 tasks takes far longer than telling
// that nothing changed. A kept feed is used while its key holds: the account's own scopes with the
// change clock's last value in each (every write, deletion and departure stamps a later one),
// the timetable configuration's version and today's date.
class FeedReader {
 public:
  FeedReader(Database& db, const Clock& clock, Random& random, const WorkspaceAccess& access);

  // The feed of the account as of now (today counted in Asia/Shanghai).
  FeedAnswer build(const std::string& userId);

  static constexpr std::size_t kKeptFeeds = 32;

 private:
  FeedAnswer buildAnew(const std::string& userId, std::int64_t now);

  Database& db_;
  const Clock& clock_;
  Random& random_;
  const WorkspaceAccess& access_;

  struct Kept {
    std::string key;
    std::shared_ptr<const FeedAnswer> answer;
    std::uint64_t used = 0;
  };
  std::mutex mutex_;  // guards kept_ and uses_
  std::map<std::string, Kept> kept_;
  std::uint64_t uses_ = 0;
};

// HTTP dates (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), to the second.
std::string httpDate(std::int64_t epochMs);
// Epoch seconds of an IMF-fixdate; absent for anything else, which a conditional request then
// ignores.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

// Whether a GET with these validators may be answered 304: If-None-Match, when present, decides
// alone (a list of tags, weak ones compared weakly, or "*"); otherwise If-Modified-Since at or
// after the last change, in whole seconds.
bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 const FeedAnswer& feed);

}  // namespace tessaly::service
