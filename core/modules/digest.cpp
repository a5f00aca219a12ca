/*
 * Decides when the daily digest is due and writes its one-line text from counts of tasks,
 * reminders and anniversaries. The digest time is read as strict "HH:MM" minutes, with a default
 * when malformed. Anniversaries count only when they have milestone labels on the given day. The
 * JSON entry point parses stored records and drops deleted ones before counting.
 */
#include "modules/digest.h"

#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::digest {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Callers must have checked that both positions are digits.
int twoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

int digestMinutes(std::string_view digestTime) {
  const std::string_view t = digestTime;
  if (t.size() != 5 || !isDigit(t[0]) || !isDigit(t[1]) || t[2] != ':' || !isDigit(t[3]) ||
      !isDigit(t[4]))
    return kDefaultDigestMinutes;
  // "08:30" gives 8×60+30 = 510.
  return twoDigits(t, 0) * 60 + twoDigits(t, 3);
}

bool digestDue(int nowMinutes, std::string_view digestTime, std::string_view lastHandled,
               std::string_view today) {
  // Due once the minute is reached, and only if the last handled date key differs from today, so
  // it fires at most once per day.
  return nowMinutes >= digestMinutes(digestTime) && lastHandled != today;
}

std::optional<std::string> digestText(const DigestCounts& counts) {
  std::string parts;
  // Counts of zero or less are left out, and the parts are joined with " · ". For example, tasks 2
  // and anniversaries 1 give "今日 2 项任务 · 1 个纪念日".
  const auto add = [&parts](std::int64_t n, const char* unit) {
    if (n <= 0) return;
    if (!parts.empty()) parts += " · ";
    parts += std::to_string(n);
    parts += unit;
  };
  add(counts.tasks, " 项任务");
  add(counts.reminders, " 个提醒");
  add(counts.anniversaries, " 个纪念日");
  // Nothing to report yields no digest at all.
  if (parts.empty()) return std::nullopt;
  return "今日 " + parts;
}

std::size_t anniversariesWithLabels(const std::vector<countdowns::Anniversary>& anniversaries,
                                    const calendar::CivilDate& day) {
  std::size_t n = 0;
  for (const auto& a : anniversaries)
    if (!countdowns::milestoneLabels(a, day).empty()) ++n;
  return n;
}

std::optional<std::size_t> anniversariesWithLabelsJson(std::string_view recordsJson,
                                                       std::string_view day) {
  const auto date = calendar::splitDateKey(day);
  if (!date) return std::nullopt;
  // Parsing without exceptions yields a non-array on bad text, which the next check turns into no
  // answer.
  const auto list = store::Json::parse(recordsJson, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<countdowns::Anniversary> live;
  live.reserve(list.size());
  for (const auto& record : list) {
    // One non-object element spoils the whole list.
    if (!record.is_object()) return std::nullopt;
    if (!store::field(record, "deleted_at").is_null()) continue;
    live.push_back(countdowns::readAnniversary(record));
  }
  return anniversariesWithLabels(live, *date);
}

}  // namespace tessaly::digest
