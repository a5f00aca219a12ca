// The daily digest (每日摘要): once a day, at or after the time the user chose, one notification
// sums up today's open tasks, reminders and anniversary milestones. The interface polls; each poll
// asks whether a digest is due, and when it is, counts the three kinds of today over all
// workspaces and asks for the sentence. The day handled last is kept per device by the interface.
//
// A worked example, digest time "08:00" (480 minutes), nothing handled yet today 2025-03-10:
//   07:59 (479), last ""            -> not due (before the digest time)
//   08:00 (480), last "2025-03-09"  -> due
//   digestText({2, 1, 1})           -> "今日 2 项任务 · 1 个提醒 · 1 个纪念日"
//   digestText({3, 0, 1})           -> "今日 3 项任务 · 1 个纪念日"
//   digestText({0, 0, 0})           -> absent: the day is stored as handled, nothing is shown
//   09:00 (540), last "2025-03-10"  -> not due (the day was handled)
// A digest time that is not two digits, a colon and two digits ("8:00", "", "08:00 ") reads as
// 08:00. The settings keep the value within 00:00..23:59; a larger one ("25:00") that reaches
// here is taken as written and, lying past the end of every day, is never due.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/civil.h"
#include "countdowns/countdown.h"

namespace tessaly::digest {

inline constexpr int kDefaultDigestMinutes = 8 * 60;

// Minutes after midnight of a digest time "HH:MM"; kDefaultDigestMinutes for any other text.
int digestMinutes(std::string_view digestTime);

// Whether a poll at `nowMinutes` after local midnight of `today` shows (or finds empty) the digest:
// the digest time has come and `lastHandled` (the stored day; "" when nothing is stored) is not
// today.
bool digestDue(int nowMinutes, std::string_view digestTime, std::string_view lastHandled,
               std::string_view today);

struct DigestCounts {
  std::int64_t tasks = 0;
  std::int64_t reminders = 0;
  std::int64_t anniversaries = 0;
};

// "今日 " and the parts of the counts above 0, joined by " · " in the order tasks ("N 项任务"),
// reminders ("N 个提醒"), anniversaries ("N 个纪念日"); absent when no count is above 0.
std::optional<std::string> digestText(const DigestCounts& counts);

// How many of the anniversaries show at least one milestone label on `day` (an anniversary with
// two labels that day counts once).
std::size_t anniversariesWithLabels(const std::vector<countdowns::Anniversary>& anniversaries,
                                    const calendar::CivilDate& day);

// The same over stored records (a JSON list of objects, read as countdowns::readAnniversary reads
// them); a record with `deleted_at` set is not counted. Absent when the text is not a list of
// objects or `day` names no real day.
std::optional<std::size_t> anniversariesWithLabelsJson(std::string_view recordsJson,
                                                       std::string_view day);

}  // namespace tessaly::digest
