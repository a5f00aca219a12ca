// The calendar subscription feed: an iCalendar file (RFC 5545) of one account's tasks, countdown
// days and timetable courses, which calendar programs poll by a secret link. The service reads
// the records and answers the link; what the file says is decided here.
//
// What becomes an event:
//   - A live task with a real `date`: an all-day event on that day when its `time` is not
//     "HH:MM", else a 30-minute event at that time in Asia/Shanghai. A repeating task carries an
//     RRULE where its rule has one ("daily", "weekly", "monthly", "yearly", "monthly_last",
//     "every_n_days:N", "yearly_nth_week:M-W-D"), with COUNT = its remaining `count`; a finished
//     one, or one with an unknown rule, is its current day alone. A done task that does not repeat
//     reads "✓ " before its text. Subtasks are the description, tags the categories.
//   - A live countdown day with a real target: an all-day event on its next milestone
//     (countdowns/countdown.h nextHitDate from today), titled with its title and that day's
//     labels ("结婚纪念日 · 3 周年"); on the target day itself, the title alone. Its UID stays
//     the same while the milestone moves on, so a subscriber sees one event moving forward.
//   - A live course with a weekday and a period: a weekly event (every other week for "odd" and
//     "even") at its own times (or its period's, when its own are not a valid pair). With a term,
//     from the first week it runs to the last with an UNTIL; without a term, from the week it was
//     created, open-ended, as the timetable shows it every week. The days the timetable itself
//     leaves out (statutory days off, modules/timetable.h coursesOnDays) are EXDATEs, up to the
//     term's end or, without a term, to the end of the year after today's.
// Records with `deleted_at` set, and records of other shapes, are left out; nothing here fails.
//
// One RRULE per course rather than one event per teaching day: a term of 18 weeks stays one
// event, which a subscriber moves or deletes as one, and the file stays small for large
// timetables. Subscribers expand RRULE/EXDATE themselves; the rules used are the common subset
// every calendar program reads.
//
// UIDs are "task-<id>@tessaly", "countdown-<id>@tessaly" and "course-<id>@tessaly", so an event
// is the same event across refreshes whatever changed in it. DTSTAMP is the record's
// `updated_at`: the file is a function of its input, which lets the service's ETag and
// Last-Modified name it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::feed {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kTimeZone = "Asia/Shanghai";
// China has kept one offset all year since 1991.
inline constexpr std::int64_t kShanghaiOffsetMs = 8 * 3'600'000;
inline constexpr int kTimedTaskMinutes = 30;
// Content lines are folded at this many octets, CRLF not counted.
inline constexpr std::size_t kMaxLineOctets = 75;

// A TEXT value: backslash, semicolon and comma escaped, any line break (CRLF, LF or CR) as "\n",
// other control characters but TAB dropped (no TEXT may hold them).
std::string escapeText(std::string_view text);

// One content line (without its CRLF) as it is written: cut into pieces of at most 75 octets,
// each continuation starting with a space (which counts), joined by CRLF, and never cut inside a
// UTF-8 sequence. Ends with CRLF.
std::string foldLine(std::string_view line);

// The Asia/Shanghai day number (calendar/civil.h) of a moment.
std::int64_t shanghaiDay(std::int64_t epochMs);

// Every field of a task record the feed reads; a task holding only these gives the same events.
// Readers that skip the rest of a stored task (the service's) rely on this list.
inline constexpr std::string_view kTaskFields[] = {
    "id",       "updated_at", "created_at", "deleted_at", "date",     "time", "recurrence",
    "finished", "count",      "completed",  "content",    "subtasks", "tags", "priority"};

struct FeedInput {
  std::vector<Json> tasks;
  std::vector<Json> anniversaries;
  std::vector<Json> courses;
  Json classConfig;   // the account's ClassConfig, or null for none
  std::string today;  // the Asia/Shanghai date key the milestones are counted from
  std::string name = "Tessaly";
};

struct Feed {
  std::string text;
  // Whether the text changes with `today` alone (a countdown day's milestone, an open-ended
  // course's days off): such a feed is new each day even when no record changed.
  bool usesToday = false;
  std::size_t events = 0;
};

// The whole VCALENDAR: tasks, then countdown days, then courses, each in input order.
Feed buildFeed(const FeedInput& input);

}  // namespace tessaly::feed
