// When reminders ring: the ringer's poll, the fired ledger that keeps a reminder from ringing
// twice on one device, the schedule handed to a phone host's own notification scheduler, and the
// texts a reminder row shows about its repeat rule and advance notices.
//
// Everything here is decided by polls: the caller hands in the reminder records, the ledger, the
// previous poll's snapshot and the current moment, and applies what comes out (rings to sound,
// records to move on). Records cross as JSON; moments are epoch milliseconds. Repeat rules work
// on the local calendar, so the caller also hands in its `LocalClock`, the conversion between
// epoch milliseconds and local date-times of the zone it lives in.
//
// Ledger keys are "{id}:{n}": n = 0 for the ring at the trigger moment, n = 1..30 for the advance
// notice of that many days; each value is the moment that ring happened.
//
//   a daily reminder rung at 2025-03-01 09:00 (now 09:00:05)
//     -> ring its content, ledger without its keys, advance {trigger_at: 03-02 09:00, fired_count
//     1}
//   advance_days [3] and a trigger 2.5 days ahead -> ring "【提前3天】" + content, ledger {id}:3
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"

namespace tessaly::countdowns {

using Json = nlohmann::ordered_json;

inline constexpr std::int64_t kDayMs = 86'400'000;
// Keys of reminders no longer in the list are forgotten this long after they rang.
inline constexpr std::int64_t kLedgerKeepMs = 30 * kDayMs;
// The phone host's schedule reaches this far ahead, with at most this many occurrences examined
// per reminder.
inline constexpr std::int64_t kHandOverSpanMs = 60 * kDayMs;
inline constexpr int kHandOverMaxOccurrences = 40;
inline constexpr int kMaxAdvanceDays = 30;

// The caller's time zone: epoch milliseconds to the local date-time its clock shows, and back.
// `fromLocal` of a local time that a daylight-saving change skips or repeats picks what the
// caller's platform picks.
struct LocalClock {
  std::function<calendar::CivilDateTime(std::int64_t)> toLocal;
  std::function<std::int64_t(const calendar::CivilDateTime&)> fromLocal;
};

// A zone at a fixed distance from UTC, east positive (China: 480).
LocalClock fixedOffsetClock(int offsetMinutes);

// The moment of the occurrence after `triggerAt` by a repeat rule, at the same local time of
// day; absent when the rule gives none or the moment is outside what a clock can show.
std::optional<std::int64_t> nextTrigger(std::int64_t triggerAt, std::string_view rule,
                                        const LocalClock& clock);

// Advance days as stored records may carry them: the integers 1..30, each once, ascending;
// anything else (fractions, 0, 31, texts, a value that is not a list) is dropped.
std::vector<int> advanceDaysOf(const Json& value);

// Whether an edit leaves a reminder finished. An edit that gives a repeating reminder room for
// more rings (a count above what has rung, or no count) makes it active again; any other edit
// keeps the state it had:
//   finishedAfterEdit("daily", 5, 3, true) == false      two rings left
//   finishedAfterEdit("daily", 3, 3, true) == true       used up
//   finishedAfterEdit("", std::nullopt, 1, true) == true a one-off never comes back
bool finishedAfterEdit(std::string_view rule, std::optional<double> count, double firedCount,
                       bool wasFinished);

// The ledger from its stored text: an object of moments. A key without a colon is a ring at the
// trigger moment ({key}:0); members whose value is not a number are dropped; text that is missing,
// malformed or not an object gives an empty ledger.
Json readLedger(std::string_view text);

struct Ring {
  std::string id;    // the reminder's
  std::string body;  // notification text
};

// A change the caller applies to one reminder: some of `trigger_at`, `fired_count`, `finished`.
struct Advance {
  std::string id;
  Json patch;
};

struct ReminderPoll {
  Json ledger;  // the whole ledger after this poll
  bool ledgerChanged = false;
  Json snapshot;  // id -> trigger_at, for the next poll
  std::vector<Ring> rings;
  std::vector<Advance> advances;
};

// One poll of the ringer at `now`. `snapshot` is the previous poll's; on the first poll after the
// ringer starts (or without a snapshot) it is only recorded. The steps, in order:
//  1. a reminder whose trigger moved since the snapshot forgets its ledger keys; so does a key
//     whose ring happened before the moment it rings for (trigger_at − n days), which can only
//     belong to an earlier trigger that changed while the ringer was not running;
//  2. due: not finished, trigger_at ≤ now, no key {id}:0, however late;
//  3. keys older than 30 days of reminders no longer in the list are pruned;
//  4. each due reminder, in list order, records {id}:0 and rings its content; a repeating one moves
//     on (fired_count + 1; finished when its count is used up or the rule has no next occurrence,
//     else the next trigger, forgetting all its keys so the next occurrence rings again);
//  5. advance notices: for an unfinished reminder whose trigger is still ahead, each day count d
//     of 1..30 whose window trigger_at − d days ≤ now < trigger_at is open and not yet in the
//     ledger rings "【提前{d}天】" + content. A window that passed unseen is not rung later.
// The caller moves the records and, because that changes the list, polls again at once: a
// repeating reminder several occurrences behind rings once per missed occurrence.
ReminderPoll pollReminders(const Json& reminders, const Json& ledger,
                           const std::optional<Json>& snapshot, std::int64_t now, bool firstPoll,
                           const LocalClock& clock);

// The same over JSON text {reminders, ledger, snapshot (null or absent: none), now, first}, giving
// {ledger, ledgerChanged, snapshot, rings: [{id, body}], advances: [{id, patch}]}; absent when the
// text is not such an object.
std::optional<std::string> pollRemindersJson(std::string_view input, const LocalClock& clock);

// One notification a phone host schedules itself.
struct ReminderEntry {
  std::int32_t id = 1;  // never 0
  std::int64_t at = 0;
  std::string body;

  friend bool operator==(const ReminderEntry&, const ReminderEntry&) = default;
};

// 32-bit FNV-1a over the UTF-16 code units of a UTF-8 text, as a signed number; 0 becomes 1.
std::int32_t entryHash(std::string_view text);

// The planned notifications of one reminder after `now`: its occurrences from trigger_at on (each
// next one by the rule) that lie before now + 60 days, at most 40 examined and no more than the
// rings its count has left; for the k-th occurrence (k from 0) at t, an entry hashed from
// "{id}#{k}:0" at t, and one hashed from "{id}#{k}:{d}" at t − d days for each advance day whose
// moment is still ahead. A finished reminder has none.
std::vector<ReminderEntry> reminderEntriesOf(const Json& reminder, std::int64_t now,
                                             const LocalClock& clock);

// The hand-over payload for a list of reminders: {"entries": [{id, at, body}…]}; absent when the
// text is not a list.
std::optional<std::string> reminderEntriesJson(std::string_view reminders, std::int64_t now,
                                               const LocalClock& clock);

// "提前 1/3/7 天"; empty without advance days.
std::string advanceText(const std::vector<int>& days);

// For a JSON list of reminder records, [{repeat, advance}…] in the same order (repeat: the
// calendar's repeatTextOf); absent when the text is not a list or an item is no object.
std::optional<std::string> reminderRowTextsJson(std::string_view reminders);

}  // namespace tessaly::countdowns
