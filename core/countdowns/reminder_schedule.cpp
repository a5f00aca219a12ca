/*
 * Turns JSON reminder records into the results of one ringer poll, a forward schedule for a phone
 * host, and the texts shown on reminder rows. Records are first read into ReminderView by viewOf.
 * pollReminders then passes the fired ledger through five steps in a fixed order: clear stale
 * keys, pick due reminders, prune, ring, and send advance notices. The ledger keys built by
 * ledgerKey and read back by splitKey are the only state carried from one poll to the next.
 * reminderEntriesOf steps through occurrences with the same nextTrigger and gives each planned
 * notification an id from entryHash.
 */
#include "countdowns/reminder_schedule.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "calendar/recurrence.h"
#include "store/record_fields.h"

namespace tessaly::countdowns {

namespace {

using calendar::CivilDateTime;

using store::kMaxEpochMs;

std::string textOf(const Json& record, const char* name) {
  return store::text(store::field(record, name));
}

// The fields of a reminder record the schedule reads.
struct ReminderView {
  std::string id;
  std::string content;
  std::optional<std::int64_t> triggerAt;  // absent: the record can never ring
  std::string recurrence;
  // Absent means no cap: both the ring step and the hand-over schedule limit rings only when a
  // count is present.
  std::optional<double> count;
  double firedCount = 0;
  bool finished = false;
  std::vector<int> advanceDays;
};

// Rejects non-objects, records with a non-null deleted_at, and records without an id. Other fields
// are read leniently, so an unreadable trigger_at only leaves triggerAt empty, and advance_days
// comes back sorted and deduplicated.
std::optional<ReminderView> viewOf(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  if (const auto it = record.find("deleted_at"); it != record.end() && !it->is_null())
    return std::nullopt;
  ReminderView r;
  r.id = textOf(record, "id");
  if (r.id.empty()) return std::nullopt;
  r.content = textOf(record, "content");
  r.triggerAt = store::epochMs(store::field(record, "trigger_at"));
  r.recurrence = textOf(record, "recurrence");
  r.count = store::number(store::field(record, "count"));
  r.firedCount = store::number(store::field(record, "fired_count")).value_or(0);
  r.finished = store::truthy(store::field(record, "finished"));
  if (const auto it = record.find("advance_days"); it != record.end())
    r.advanceDays = advanceDaysOf(*it);
  return r;
}

// A record dropped here is missing from the snapshot and from the id set, so its ledger keys
// become prunable once they are old enough.
std::vector<ReminderView> viewsOf(const Json& reminders) {
  std::vector<ReminderView> out;
  if (!reminders.is_array()) return out;
  for (const auto& record : reminders)
    if (auto r = viewOf(record)) out.push_back(std::move(*r));
  return out;
}

// For example ("r1", 3) gives "r1:3"; day 0 is the ring at the trigger moment.
std::string ledgerKey(std::string_view id, int days) {
  return std::string(id) + ":" + std::to_string(days);
}

// The reminder id and day count of a ledger key; a key without a number after its last colon
// counts as a ring at the trigger moment of the whole key.
std::pair<std::string, std::int64_t> splitKey(std::string_view key) {
  // Splits at the last colon, so an id that contains colons keeps them: "x:y:12" gives ("x:y",
  // 12). A tail that is not all digits, or is longer than six digits, is still cut off and counts
  // as day 0: "a:b" gives ("a", 0). The six-digit bound keeps n times kDayMs far inside int64.
  const auto colon = key.rfind(':');
  if (colon == std::string_view::npos) return {std::string(key), 0};
  const auto tail = key.substr(colon + 1);
  std::int64_t n = 0;
  if (tail.empty() || tail.size() > 6) return {std::string(key.substr(0, colon)), 0};
  for (const char c : tail) {
    if (c < '0' || c > '9') return {std::string(key.substr(0, colon)), 0};
    n = n * 10 + (c - '0');
  }
  return {std::string(key.substr(0, colon)), n};
}

// Removes every key of one reminder; true when there was one.
bool forgetReminder(Json& ledger, std::string_view id) {
  bool removed = false;
  for (auto it = ledger.begin(); it != ledger.end();) {
    // Compares the parsed id, so forgetting "a" leaves the keys of "ab" and of "a:x" alone.
    if (splitKey(it.key()).first == id) {
      it = ledger.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

// Polled advance notices and handed-over entries both build their text here, so the two paths show
// identical bodies.
std::string noticeBody(int days, std::string_view content) {
  return "【提前" + std::to_string(days) + "天】" + std::string(content);
}

// Counts are whole numbers in every record the interface writes; keep them whole on the wire.
Json countJson(double n) {
  // 3.0 is written as the integer 3, while 2.5 stays a double. The 9e15 bound keeps the cast
  // inside the range where doubles hold integers exactly.
  if (std::trunc(n) == n && std::fabs(n) < 9e15) return static_cast<std::int64_t>(n);
  return n;
}

bool repeats(const ReminderView& r) {
  // Any non-empty rule text makes a reminder repeating.
  return !r.recurrence.empty();
}

// Appends the UTF-16 code units of one UTF-8 text. A byte that starts no well-formed sequence
// stands for U+FFFD, as a decoder of the web platform reads it.
std::vector<std::uint16_t> utf16Of(std::string_view text) {
  std::vector<std::uint16_t> units;
  // UTF-16 never needs more units than UTF-8 has bytes: four bytes give two units, and shorter
  // sequences give one.
  units.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    // An invalid lead byte or a truncated sequence consumes a single byte, so the bytes that
    // follow are decoded on their own.
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]) & 0x3Fu; };
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
      cp = ((b & 0x1Fu) << 6) | bits(1);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
      cp = ((b & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
      // An overlong form such as E0 80 80 decodes below 0x800. It yields one U+FFFD, and each of
      // its continuation bytes then yields another.
      len = cp >= 0x800 ? 3 : 1;
      if (len == 1) cp = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = ((b & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
      // Values above 0x10FFFF, such as F4 90 80 80, and overlong four-byte forms fall back to
      // U+FFFD in the same way.
      len = cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 1;
      if (len == 1) cp = 0xFFFD;
    }
    // For example U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD800 + 0x3D =
    // 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // Surrogates written as three bytes (a JavaScript text with a lone one) pass as they are.
      units.push_back(static_cast<std::uint16_t>(cp));
    }
    i += len;
  }
  return units;
}

}  // namespace

LocalClock fixedOffsetClock(int offsetMinutes) {
  // An offset of 480 minutes becomes 28,800,000 ms.
  const std::int64_t offset = static_cast<std::int64_t>(offsetMinutes) * 60'000;
  LocalClock clock;
  clock.toLocal = [offset](std::int64_t ms) {
    const std::int64_t local = ms + offset;
    // Floor division, so times before the epoch land on the right day. A local time of −1 ms gives
    // day −1 with a remainder of 86,399,999, which is 23:59:59.999 on the previous day.
    const std::int64_t days = local >= 0 ? local / kDayMs : -((-local + kDayMs - 1) / kDayMs);
    std::int64_t rest = local - days * kDayMs;
    CivilDateTime t;
    t.date = calendar::civilFromDays(days);
    t.hour = static_cast<int>(rest / 3'600'000);
    rest %= 3'600'000;
    t.minute = static_cast<int>(rest / 60'000);
    rest %= 60'000;
    t.second = static_cast<int>(rest / 1000);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
  };
  clock.fromLocal = [offset](const CivilDateTime& t) {
    // The LL constants widen each term to 64 bits before adding. With no daylight saving, this
    // round-trips toLocal exactly.
    return calendar::daysFromCivil(t.date) * kDayMs + t.hour * 3'600'000LL + t.minute * 60'000LL +
           t.second * 1000LL + t.millisecond - offset;
  };
  return clock;
}

std::optional<std::int64_t> nextTrigger(std::int64_t triggerAt, std::string_view rule,
                                        const LocalClock& clock) {
  // Both the input and the result are held to kMaxEpochMs, so a rule that runs past that bound
  // gives no occurrence.
  if (std::fabs(static_cast<double>(triggerAt)) > kMaxEpochMs) return std::nullopt;
  const auto next = calendar::nextOccurrence(clock.toLocal(triggerAt), rule);
  if (!next) return std::nullopt;
  const std::int64_t at = clock.fromLocal(*next);
  if (std::fabs(static_cast<double>(at)) > kMaxEpochMs) return std::nullopt;
  return at;
}

std::vector<int> advanceDaysOf(const Json& value) {
  // The set both deduplicates and sorts: [7, 3, 3.0, 2.5, 0, "5"] gives [3, 7].
  std::set<int> days;
  if (value.is_array()) {
    for (const auto& v : value) {
      if (!v.is_number()) continue;
      const double d = v.get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && d >= 1 && d <= kMaxAdvanceDays)
        days.insert(static_cast<int>(d));
    }
  }
  return {days.begin(), days.end()};
}

Json readLedger(std::string_view text) {
  // Parse failure yields a value that is not an object, and so an empty ledger.
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  Json ledger = Json::object();
  if (!parsed.is_object()) return ledger;
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) continue;
    // A legacy key "a" becomes "a:0". When "a" and "a:0" both appear, the larger moment wins
    // whatever their order, and on a tie the first one seen stays.
    const std::string name = key.find(':') == std::string::npos ? key + ":0" : key;
    // A legacy key and its modern form both recorded: the later ring stands.
    if (const auto it = ledger.find(name);
        it != ledger.end() && it->get<double>() >= value.get<double>())
      continue;
    ledger[name] = value;
  }
  return ledger;
}

ReminderPoll pollReminders(const Json& reminders, const Json& ledgerIn,
                           const std::optional<Json>& snapshot, std::int64_t now, bool firstPoll,
                           const LocalClock& clock) {
  ReminderPoll out;
  // The ledger is normalized by passing it through readLedger. If that alters a supplied object,
  // ledgerChanged tells the caller to store the cleaned form; a ledger that is not an object
  // becomes empty without counting as a change.
  out.ledger = readLedger(ledgerIn.is_object() ? ledgerIn.dump() : std::string());
  out.ledgerChanged = ledgerIn.is_object() && out.ledger != ledgerIn;
  const std::vector<ReminderView> list = viewsOf(reminders);

  // 1. Trigger changes, seen between polls or left behind in the ledger.
  out.snapshot = Json::object();
  for (const auto& r : list) {
    // A missing trigger is stored as null, so gaining or losing a trigger also counts as a move.
    out.snapshot[r.id] = r.triggerAt ? Json(*r.triggerAt) : Json(nullptr);
    if (!firstPoll && snapshot && snapshot->is_object()) {
      const auto seen = snapshot->find(r.id);
      // An id absent from the old snapshot is new and is not compared.
      if (seen != snapshot->end() && *seen != out.snapshot[r.id] &&
          forgetReminder(out.ledger, r.id))
        out.ledgerChanged = true;
    }
  }
  std::unordered_set<std::string> ids;
  std::unordered_map<std::string, std::int64_t> triggers;
  for (const auto& r : list) {
    ids.insert(r.id);
    if (r.triggerAt) triggers.emplace(r.id, *r.triggerAt);
  }
  for (auto it = out.ledger.begin(); it != out.ledger.end();) {
    const auto [id, days] = splitKey(it.key());
    const auto trigger = triggers.find(id);
    // For example, a trigger of 10 Mar 09:00 with a key id:3 that rang on 6 Mar: 6 Mar is before 7
    // Mar 09:00, so the key is erased. Keys of reminders without a trigger are kept.
    const bool stale = trigger != triggers.end() &&
                       it->get<double>() < static_cast<double>(trigger->second - days * kDayMs);
    if (stale) {
      it = out.ledger.erase(it);
      out.ledgerChanged = true;
    } else {
      ++it;
    }
  }

  // 2. Due reminders, before the ledger learns of this poll's rings.
  std::vector<const ReminderView*> due;
  // The {id}:0 key is the only guard against ringing twice; how late the reminder is does not
  // matter.
  for (const auto& r : list)
    if (!r.finished && r.triggerAt && *r.triggerAt <= now &&
        !out.ledger.contains(ledgerKey(r.id, 0)))
      due.push_back(&r);

  // 3. Pruning.
  for (auto it = out.ledger.begin(); it != out.ledger.end();) {
    // Only keys of ids no longer listed are pruned; keys of listed reminders stay however old they
    // are.
    const bool old = static_cast<double>(now) - it->get<double>() > kLedgerKeepMs;
    if (old && !ids.contains(splitKey(it.key()).first)) {
      it = out.ledger.erase(it);
      out.ledgerChanged = true;
    } else {
      ++it;
    }
  }

  // 4. Rings at the trigger moment.
  for (const ReminderView* r : due) {
    out.ledger[ledgerKey(r->id, 0)] = now;
    out.ledgerChanged = true;
    out.rings.push_back({r->id, r->content});
    if (!repeats(*r)) continue;
    const double n = r->firedCount + 1;
    Json patch = Json::object();
    // With a count of 3 and 2 already fired, n is 3, so the reminder finishes and keeps its
    // trigger_at. Its {id}:0 key stays, which stops a second ring until the caller applies the
    // patch.
    if (r->count && n >= *r->count) {
      patch["fired_count"] = countJson(n);
      patch["finished"] = true;
    } else if (const auto next = nextTrigger(*r->triggerAt, r->recurrence, clock)) {
      patch["trigger_at"] = *next;
      patch["fired_count"] = countJson(n);
      // This also drops the {id}:0 just written, so the next occurrence and its notices ring
      // afresh. Step 5 still sees the old trigger, which is ≤ now, and skips this reminder.
      forgetReminder(out.ledger, r->id);
    } else {
      patch["fired_count"] = countJson(n);
      patch["finished"] = true;
    }
    out.advances.push_back({r->id, std::move(patch)});
  }

  // 5. Advance notices.
  for (const auto& r : list) {
    // A reminder already due or just rung gives no advance notices.
    if (r.finished || !r.triggerAt || *r.triggerAt <= now) continue;
    for (const int d : r.advanceDays) {
      const std::string key = ledgerKey(r.id, d);
      // With a trigger 2.5 days ahead, d = 3 opened half a day ago and rings now, while d = 1
      // opens in 1.5 days. Each key rings once per trigger.
      if (out.ledger.contains(key) || *r.triggerAt - d * kDayMs > now) continue;
      out.ledger[key] = now;
      out.ledgerChanged = true;
      out.rings.push_back({r.id, noticeBody(d, r.content)});
    }
  }
  return out;
}

std::optional<std::string> pollRemindersJson(std::string_view input, const LocalClock& clock) {
  const Json in = Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (!in.is_object()) return std::nullopt;
  const auto reminders = in.find("reminders");
  const auto nowIt = in.find("now");
  if (reminders == in.end() || !reminders->is_array() || nowIt == in.end()) return std::nullopt;
  const auto now = store::epochMs(*nowIt);
  if (!now) return std::nullopt;
  const auto ledgerIt = in.find("ledger");
  const Json ledger = ledgerIt != in.end() && ledgerIt->is_object() ? *ledgerIt : Json::object();
  std::optional<Json> snapshot;
  if (const auto it = in.find("snapshot"); it != in.end() && it->is_object()) snapshot = *it;
  const auto firstIt = in.find("first");
  // Only a literal true counts as a first poll.
  const bool first = firstIt != in.end() && firstIt->is_boolean() && firstIt->get<bool>();

  const ReminderPoll poll = pollReminders(*reminders, ledger, snapshot, *now, first, clock);
  Json rings = Json::array();
  for (const auto& r : poll.rings) rings.push_back({{"id", r.id}, {"body", r.body}});
  Json advances = Json::array();
  for (const auto& a : poll.advances) advances.push_back({{"id", a.id}, {"patch", a.patch}});
  return Json{{"ledger", poll.ledger},
              {"ledgerChanged", poll.ledgerChanged},
              {"snapshot", poll.snapshot},
              {"rings", std::move(rings)},
              {"advances", std::move(advances)}}
      .dump();
}

std::int32_t entryHash(std::string_view text) {
  // 2166136261 and 16777619 are the 32-bit FNV offset basis and prime. The hash runs over UTF-16
  // units rather than UTF-8 bytes.
  std::uint32_t h = 2166136261u;
  for (const std::uint16_t unit : utf16Of(text)) {
    h ^= unit;
    h *= 16777619u;
  }
  const auto signedHash = static_cast<std::int32_t>(h);
  // Zero is remapped to 1 because an entry id is never 0.
  return signedHash == 0 ? 1 : signedHash;
}

std::vector<ReminderEntry> reminderEntriesOf(const Json& reminder, std::int64_t now,
                                             const LocalClock& clock) {
  std::vector<ReminderEntry> entries;
  const auto view = viewOf(reminder);
  if (!view || view->finished || !view->triggerAt) return entries;
  const ReminderView& r = *view;

  // A repeating reminder rings at most the times its count has left; without this a phone would
  // go on showing occurrences the count never allows.
  std::optional<double> left;
  // A count of 5 with 3 fired allows 2 more rings; a count below fired_count allows none. A
  // one-off ignores its count.
  if (repeats(r) && r.count) left = std::max(0.0, *r.count - r.firedCount);

  std::vector<std::int64_t> occurrences;
  std::int64_t t = *r.triggerAt;
  const std::int64_t end = now + kHandOverSpanMs;
  // Past occurrences also use up the 40 examinations. A daily reminder whose trigger lies 50 days
  // back stops 11 days short of now and yields no entries.
  for (int examined = 0; examined < kHandOverMaxOccurrences && t < end; ++examined) {
    if (left && static_cast<double>(occurrences.size()) >= *left) break;
    if (t > now) occurrences.push_back(t);
    if (!repeats(r)) break;
    const auto next = nextTrigger(t, r.recurrence, clock);
    // Stops on a rule that does not move forward, which would otherwise repeat the same moment.
    if (!next || *next <= t) break;
    t = *next;
  }

  for (std::size_t k = 0; k < occurrences.size(); ++k) {
    const std::int64_t at = occurrences[k];
    // Keys count only future occurrences, so "r1#0:0" names whichever occurrence is next. Once it
    // passes, the following one takes #0 and its id.
    const std::string stem = r.id + "#" + std::to_string(k) + ":";
    entries.push_back({entryHash(stem + "0"), at, r.content});
    for (const int d : r.advanceDays) {
      const std::int64_t early = at - d * kDayMs;
      // Each notice must itself lie after now, even when its occurrence does.
      if (early > now)
        entries.push_back({entryHash(stem + std::to_string(d)), early, noticeBody(d, r.content)});
    }
  }
  return entries;
}

std::optional<std::string> reminderEntriesJson(std::string_view reminders, std::int64_t now,
                                               const LocalClock& clock) {
  const Json list = Json::parse(reminders, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  Json entries = Json::array();
  // Items that are not usable records are skipped through viewOf rather than failing the whole
  // list.
  for (const auto& record : list)
    for (const auto& e : reminderEntriesOf(record, now, clock))
      entries.push_back({{"id", e.id}, {"at", e.at}, {"body", e.body}});
  return Json{{"entries", std::move(entries)}}.dump();
}

std::string advanceText(const std::vector<int>& days) {
  if (days.empty()) return {};
  std::string joined;
  for (const int d : days) {
    // Joins the days in the order given, so advanceDaysOf's ascending order carries through: [1,
    // 3, 7] gives "1/3/7".
    if (!joined.empty()) joined += "/";
    joined += std::to_string(d);
  }
  return "提前 " + joined + " 天";
}

std::optional<std::string> reminderRowTextsJson(std::string_view reminders) {
  const Json list = Json::parse(reminders, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  Json rows = Json::array();
  for (const auto& record : list) {
    // A single non-object item makes the whole result absent, unlike the entries payload, which
    // skips such items.
    if (!record.is_object()) return std::nullopt;
    Json row = Json::object();
    row["repeat"] = calendar::repeatTextOf(record);
    row["advance"] = advanceText(advanceDaysOf(store::field(record, "advance_days")));
    rows.push_back(std::move(row));
  }
  return rows.dump();
}

bool finishedAfterEdit(std::string_view rule, std::optional<double> count, double firedCount,
                       bool wasFinished) {
  // A rule of "daily" with a count of 3 and 3 fired leaves no room, so wasFinished stands. An edit
  // can therefore never finish an active reminder.
  const bool roomForMore = !rule.empty() && (!count || *count > firedCount);
  return roomForMore ? false : wasFinished;
}

}  // namespace tessaly::countdowns
