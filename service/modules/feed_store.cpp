/*
 * Stores calendar-feed links and builds the iCalendar feed behind them, with caching and
 * conditional-request checks. FeedTokenStore keeps one row per account holding only the token's
 * SHA-256 hash and its masked form, so the token itself exists only in the reply to replace.
 * FeedReader::build first computes a cheap key from today's Shanghai date, the latest change
 * sequence of each of the account's own scopes and the timetable configuration's updated_at. If a
 * cached answer carries the same key it is reused; otherwise buildAnew reads the records, hands
 * them to feed::buildFeed and derives the ETag and Last-Modified. httpDate, parseHttpDate and
 * notModified then turn that answer into the HTTP headers and the 304 decision.
 */
#include "modules/feed_store.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "accounts/secrets.h"
#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/class_config.h"

namespace tessaly::service {
namespace {

// Milliseconds in a day; epoch milliseconds are split into whole days and a time of day by
// floorDiv with this value.
constexpr std::int64_t kDayMs = 86'400'000;
// The fixed English names HTTP dates use; httpDate writes them and parseHttpDate matches the month
// against kMonths, where index 0 is month 1.
constexpr std::array<const char*, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Division rounding toward negative infinity, so instants before the epoch fall on the previous
// day: floorDiv(-1, 86400000) gives 0 - 1 = -1 rather than the 0 of plain division.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// An entity tag without its weakness prefix, so "W/\"x\"" and "\"x\"" compare equal (the weak
// comparison RFC 9110 prescribes for If-None-Match).
std::string_view opaqueTag(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

// Strips only spaces and tabs at both ends, the whitespace allowed around header list items.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Linear scan of feed::kTaskFields; FeedTaskReader::read converts only fields whose names pass
// this test.
bool isTaskField(std::string_view key) {
  for (const std::string_view name : feed::kTaskFields)
    if (key == name) return true;
  return false;
}

// The value as nlohmann's parser makes it: a whole number that is not negative is unsigned, a
// negative one signed, anything written with a fraction or exponent a double. Absent for what
// the parser would not give the same way.
std::optional<feed::Json> converted(simdjson::dom::element value) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::STRING:
      return feed::Json(std::string(value.get_string().value_unsafe()));
    case Type::INT64: {
      const std::int64_t n = value.get_int64().value_unsafe();
      // For example 5 becomes an unsigned 5 and -5 a signed -5, so a field compares equal to what
      // the full parse would produce.
      return n >= 0 ? feed::Json(static_cast<std::uint64_t>(n)) : feed::Json(n);
    }
    case Type::UINT64:
      return feed::Json(value.get_uint64().value_unsafe());
    case Type::DOUBLE:
      return feed::Json(value.get_double().value_unsafe());
    case Type::BOOL:
      return feed::Json(value.get_bool().value_unsafe());
    case Type::NULL_VALUE:
      return feed::Json(nullptr);
    case Type::ARRAY: {
      feed::Json out = feed::Json::array();
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (const simdjson::dom::element item : items) {
        auto each = converted(item);
        // One nested value that cannot be converted makes the whole value absent, which sends
        // FeedTaskReader::read to its fallback.
        if (!each) return std::nullopt;
        out.push_back(std::move(*each));
      }
      return out;
    }
    case Type::OBJECT: {
      feed::Json out = feed::Json::object();
      const simdjson::dom::object fields = value.get_object().value_unsafe();
      for (const auto field : fields) {
        auto each = converted(field.value);
        if (!each) return std::nullopt;
        // A name given twice keeps its last value, as the full parse does.
        out[std::string(field.key)] = std::move(*each);
      }
      return out;
    }
  }
  // Reached only for an element type the switch does not list.
  return std::nullopt;
}

}  // namespace

// Holds one simdjson parser per FeedTaskReader, so each body it reads reuses the same parser
// instead of creating a new one.
struct FeedTaskReader::Parser {
  simdjson::dom::parser parser;
};

FeedTaskReader::FeedTaskReader() : parser_(std::make_unique<Parser>()) {}
FeedTaskReader::~FeedTaskReader() = default;

// Takes the fast path only when the body parses as an object and every task field converts; fields
// outside kTaskFields are skipped before conversion. In every other case nlohmann's parse runs
// without exceptions and returns a discarded value for invalid JSON, which buildAnew then skips.
feed::Json FeedTaskReader::read(const std::string& body) {
  simdjson::dom::element doc;
  if (parser_->parser.parse(body).get(doc) == simdjson::SUCCESS && doc.is_object()) {
    feed::Json task = feed::Json::object();
    bool complete = true;
    const simdjson::dom::object fields = doc.get_object().value_unsafe();
    for (const auto field : fields) {
      if (!isTaskField(field.key)) continue;
      auto value = converted(field.value);
      if (!value) {
        complete = false;
        break;
      }
      task[std::string(field.key)] = std::move(*value);
    }
    if (complete) return task;
  }
  // Numbers beyond 64 bits, nesting deeper than simdjson goes, a body that is no object: what the
  // full parse makes of it.
  return feed::Json::parse(body, nullptr, /*allow_exceptions=*/false);
}

// For a 43-character token this gives 4 + 24 + 4 = 32 characters. Tokens shorter than 8 get
// asterisks only, so the kept ends can never overlap or cover the whole token.
std::string maskedFeedToken(std::string_view token) {
  if (token.size() < 8) return std::string(24, '*');
  return std::string(token.substr(0, 4)) + std::string(24, '*') +
         std::string(token.substr(token.size() - 4));
}

FeedTokenStore::FeedTokenStore(Database& db, const Clock& clock, Random& random)
    : db_(db), clock_(clock), random_(random) {}

// No row means the account has no link and yields the default-constructed status.
FeedLinkStatus FeedTokenStore::status(const std::string& userId) {
  const auto r = db_.run("SELECT masked FROM feed_tokens WHERE user_id = $1", {userId});
  if (r.empty()) return {};
  return {true, r.first().text(0)};
}

// The upsert on user_id keeps at most one row per account and overwrites the old hash, so the
// previous link stops opening a feed as soon as this returns. Only the hash and the mask are
// stored; the plain token leaves the service only through this return value.
std::string FeedTokenStore::replace(const std::string& userId) {
  const std::string token = newToken(random_);
  db_.run(
      "INSERT INTO feed_tokens (user_id, token_hash, masked, created_at) VALUES ($1, $2, $3, $4)"
      " ON CONFLICT (user_id) DO UPDATE SET token_hash = excluded.token_hash,"
      " masked = excluded.masked, created_at = excluded.created_at",
      {userId, sha256Hex(token), maskedFeedToken(token), clock_.nowMs()});
  return token;
}

// The hash is returned with the owner so the per-link rate limit is keyed on it rather than on the
// secret itself.
std::optional<FeedTokenStore::Owner> FeedTokenStore::owner(std::string_view token) {
  std::string hash = sha256Hex(token);
  const auto r = db_.run("SELECT user_id FROM feed_tokens WHERE token_hash = $1", {hash});
  if (r.empty()) return std::nullopt;
  return Owner{r.first().text(0), std::move(hash)};
}

FeedReader::FeedReader(Database& db, const Clock& clock, Random& random,
                       const WorkspaceAccess& access)
    : db_(db), clock_(clock), random_(random), access_(access) {}

// The key is made of the Shanghai date key, then "|scope:maxWritten:maxDeparted" for each own
// scope, then "|" and the configuration's updated_at or "-". Any push, deletion, departure,
// configuration save or new day therefore changes it. A cache hit refreshes the entry's use
// counter and returns a copy of the stored answer.
FeedAnswer FeedReader::build(const std::string& userId) {
  const std::int64_t now = clock_.nowMs();
  std::string key = calendar::toDateKey(feed::shanghaiDay(now));
  db_.read([&](Connection& c) {
    for (const UsableScope& scope : access_.scopesOf(c, userId)) {
      // Joined scopes are skipped here exactly as in buildAnew, so the key covers exactly the
      // records that are published.
      if (scope.joinedSeq != 0) continue;
      const auto written =
          c.run("SELECT MAX(change_seq) FROM sync_records WHERE scope = $1", {scope.scope});
      const auto departed =
          c.run("SELECT MAX(change_seq) FROM sync_departures WHERE scope = $1", {scope.scope});
      key += "|" + scope.scope + ":" + written.first().text(0) + ":" + departed.first().text(0);
    }
    const auto config = c.run("SELECT updated_at FROM class_configs WHERE user_id = $1", {userId});
    key += "|" + (config.empty() ? std::string("-") : config.first().text(0));
  });
  {
    std::lock_guard lock(mutex_);
    if (auto it = kept_.find(userId); it != kept_.end() && it->second.key == key) {
      it->second.used = ++uses_;
      return *it->second.answer;
    }
  }
  // The feed is built outside the lock, so a slow build does not block lookups for other accounts.
  auto answer = std::make_shared<const FeedAnswer>(buildAnew(userId, now));
  std::lock_guard lock(mutex_);
  kept_[userId] = {std::move(key), answer, ++uses_};
  // Evicts the entry with the smallest use counter, found by a linear scan. The entry just stored
  // holds the highest counter and is never the one removed, and the size never exceeds kKeptFeeds
  // after an insert.
  if (kept_.size() > kKeptFeeds) {
    auto oldest = kept_.begin();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    kept_.erase(oldest);
  }
  return *answer;
}

FeedAnswer FeedReader::buildAnew(const std::string& userId, std::int64_t now) {
  feed::FeedInput input;
  input.today = calendar::toDateKey(feed::shanghaiDay(now));
  std::int64_t lastChange = 0;
  // A single FeedTaskReader serves every task body of this build.
  FeedTaskReader taskReader;
  db_.read([&](Connection& c) {
    for (const UsableScope& scope : access_.scopesOf(c, userId)) {
      // A scope joined as a member carries the stamp of its joining; the account's own carry 0.
      if (scope.joinedSeq != 0) continue;
      const QueryResult rows = c.run(
          "SELECT kind, change_seq, body FROM sync_records"
          " WHERE scope = $1 AND kind IN ('task', 'anniversary', 'class')",
          {scope.scope});
      for (const Row& row : rows.rows) {
        // Tombstones count too: a deletion changes the feed as much as an edit.
        lastChange = std::max(lastChange, row.integer(1));
        const std::string kind = row.text(0);
        // Task bodies use the filtering reader; anniversaries and courses take the full parse
        // without exceptions.
        feed::Json record = kind == "task" ? taskReader.read(row.text(2))
                                           : feed::Json::parse(row.text(2), nullptr, false);
        // A body that did not parse is dropped from the feed, though its change_seq still counted
        // above.
        if (record.is_discarded()) continue;
        // The query admits only three kinds, so everything that is not a task or an anniversary is
        // a course.
        auto& list = kind == "task"          ? input.tasks
                     : kind == "anniversary" ? input.anniversaries
                                             : input.courses;
        list.push_back(std::move(record));
      }
      // A record that moved out of the scope left a tombstone there.
      const QueryResult departed =
          c.run("SELECT MAX(change_seq) FROM sync_departures WHERE scope = $1", {scope.scope});
      if (auto seq = departed.first().optionalInteger(0)) lastChange = std::max(lastChange, *seq);
    }
  });
  ClassConfigStore configs(db_, clock_, random_);
  input.classConfig = configs.find(userId);
  // A configuration save counts as a change, because the course recurrences depend on it.
  if (input.classConfig.is_object())
    lastChange = std::max(lastChange, input.classConfig.value("updated_at", std::int64_t{0}));

  FeedAnswer answer;
  feed::Feed built = feed::buildFeed(input);
  answer.text = std::move(built.text);
  // The tag is derived from the content alone: the first 32 hex characters of its hash in quotes,
  // 34 characters in all, so identical feeds get identical tags.
  answer.etag = "\"" + sha256Hex(answer.text).substr(0, 32) + "\"";
  // A milestone counted from today is new at the start of each day in Shanghai.
  if (built.usesToday)
    lastChange = std::max(lastChange, feed::shanghaiDay(now) * kDayMs - feed::kShanghaiOffsetMs);
  // Capped at now, so a stamp ahead of the clock never produces a Last-Modified in the future.
  answer.lastModifiedMs = std::min(lastChange, now);
  return answer;
}

// Splits at floor day boundaries so times before the epoch stay in range. For example, epochMs -1
// gives day -1 and (-1 + 86400000) / 1000 = 86399 seconds, which prints as 23:59:59 on the day
// before.
std::string httpDate(std::int64_t epochMs) {
  const std::int64_t day = floorDiv(epochMs, kDayMs);
  const std::int64_t secs = (epochMs - day * kDayMs) / 1000;
  const auto d = calendar::civilFromDays(day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kWeekdays[static_cast<std::size_t>(calendar::dayOfWeek(day))], d.day,
                kMonths[static_cast<std::size_t>(d.month - 1)], d.year,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

// Accepts only the fixed-length IMF form and returns epoch seconds; the weekday letters are not
// checked, and a second of 60 is allowed. Any other text, for example "yesterday", fails the
// length test and yields no value.
std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters at fixed places.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT" ||
      text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':')
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
             second = number(23, 2);
  int month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (text.substr(8, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
  if (!day || !year || !hour || !minute || !second || month == 0 ||
      !calendar::isValidCivil(*year, month, *day) || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  return calendar::daysFromCivil(*year, month, *day) * 86'400 + *hour * 3600 + *minute * 60 +
         *second;
}

// A non-empty If-None-Match decides alone: it is split on commas, each item is trimmed, and the
// result is true for "*" or for a tag that equals the feed's after its W/ prefix is dropped. Only
// when it is absent is If-Modified-Since used, compared in whole seconds: a Last-Modified of
// 12345678 ms floors to 12345, so a date of 12345 s or later gives 304.
bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 const FeedAnswer& feed) {
  if (!trimmed(ifNoneMatch).empty()) {
    std::string_view rest = ifNoneMatch;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string_view tag = trimmed(rest.substr(0, comma));
      if (tag == "*" || opaqueTag(tag) == feed.etag) return true;
      // The min keeps the removal within range when the last item has no comma after it.
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return false;
  }
  const auto since = parseHttpDate(trimmed(ifModifiedSince));
  return since && floorDiv(feed.lastModifiedMs, 1000) <= *since;
}

}  // namespace tessaly::service
