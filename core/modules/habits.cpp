/*
 * Reads stored habit records into HabitCheckIns: creation day, schedule, weekly target, archived
 * flag and a sorted, de-duplicated list of check-in day numbers from calendar::daysFromCivil. From
 * these it computes completion, weekly counts, targets and streaks. The creation time becomes a
 * day through the caller's LocalDayOf, or through plain division by a day's milliseconds when none
 * is given. The three JSON entry points each parse the list with readHabits and refuse the whole
 * request on an element that is no record or on a date that is not real, then build their output
 * as order-keeping JSON.
 */
#include "modules/habits.h"

#include <algorithm>
#include <cmath>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "store/record_fields.h"

namespace tessaly::modules {
namespace {

using Json = nlohmann::ordered_json;
using calendar::mondayOnOrBefore;
using store::truthy;

constexpr std::int64_t kDayMs = 86'400'000;

// Rounds toward negative infinity, unlike C++ division. floorDiv(-1, 86,400,000) is -1, so a
// moment just before the epoch falls on the day before, not on day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The day number of a real date in date-key form. Keys such as "2025-02-30" have the form but
// name no day; rolling them over would invent a check-in on another day.
std::optional<std::int64_t> dayOf(std::string_view key) {
  if (!calendar::isValidDateKey(key)) return std::nullopt;
  return calendar::daysFromCivil(*calendar::parseDateKey(key));
}

// Works on both JSON flavours: lists crossing the boundary are parsed with sorted maps, since
// order-keeping objects look keys up one by one and years of check-ins would take quadratic time.
template <class J>
HabitCheckIns readCheckIns(const J& habit, const LocalDayOf& localDay) {
  HabitCheckIns out;
  if (!habit.is_object()) return out;
  // created_at goes through store::epochMs as an ordered_json copy. When that yields nothing,
  // createdDay stays absent and the habit exists on every day.
  if (const auto it = habit.find("created_at"); it != habit.end()) {
    if (const auto ms = store::epochMs(Json(*it)))
      out.createdDay = localDay ? localDay(*ms) : floorDiv(*ms, kDayMs);
  }
  if (const auto it = habit.find("schedule"); it != habit.end() && it->is_string())
    out.weekly = it->template get_ref<const std::string&>() == "weekly";
  if (const auto it = habit.find("weekly_target"); it != habit.end() && it->is_number())
    out.weeklyTarget = it->template get<double>();
  if (const auto it = habit.find("archived"); it != habit.end()) out.archived = truthy(Json(*it));
  if (const auto it = habit.find("records"); it != habit.end() && it->is_object()) {
    for (const auto& [key, mark] : it->items()) {
      // Only a mark equal to the number 1 is a check-in; 0, true and "1" are skipped.
      if (!mark.is_number() || mark.template get<double>() != 1) continue;
      // Check-ins before the creation day are dropped. This relies on createdDay having been set
      // above, so created_at must be read before records.
      if (const auto day = dayOf(key); day && existsOn(out, *day)) out.days.push_back(*day);
    }
    // Sorting and removing duplicates let isDone and weekCount binary search, and let
    // longestStreak treat neighbours one apart as consecutive days.
    std::sort(out.days.begin(), out.days.end());
    out.days.erase(std::unique(out.days.begin(), out.days.end()), out.days.end());
  }
  return out;
}

// A JSON list of habit records, read; absent unless every element is a record.
std::optional<std::vector<HabitCheckIns>> readHabits(std::string_view habitsJson,
                                                     const LocalDayOf& localDay) {
  const auto list = nlohmann::json::parse(habitsJson, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<HabitCheckIns> habits;
  habits.reserve(list.size());
  for (const auto& habit : list) {
    // An element that is not an object refuses the whole list instead of being skipped.
    if (!habit.is_object()) return std::nullopt;
    habits.push_back(readCheckIns(habit, localDay));
  }
  return habits;
}

}  // namespace

LocalDayOf fixedOffsetDayOf(int offsetMinutes) {
  const std::int64_t shift = std::int64_t{offsetMinutes} * 60'000;
  // The offset is added before dividing, so an offset of +480 moves 16:00 UTC onto the next local
  // day.
  return [shift](std::int64_t ms) { return floorDiv(ms + shift, kDayMs); };
}

HabitCheckIns habitCheckIns(const Json& habit, const LocalDayOf& localDay) {
  return readCheckIns(habit, localDay);
}

bool isDone(const HabitCheckIns& habit, std::int64_t day) {
  return std::binary_search(habit.days.begin(), habit.days.end(), day);
}

bool existsOn(const HabitCheckIns& habit, std::int64_t day) {
  return !habit.createdDay || day >= *habit.createdDay;
}

int weekCount(const HabitCheckIns& habit, std::int64_t monday) {
  // The days are sorted, so two lower bounds give the check-ins from Monday up to, but not
  // including, the next Monday.
  const auto from = std::lower_bound(habit.days.begin(), habit.days.end(), monday);
  const auto to = std::lower_bound(from, habit.days.end(), monday + 7);
  return static_cast<int>(to - from);
}

int habitTarget(const HabitCheckIns& habit) {
  // A daily habit needs all 7 days of a week.
  if (!habit.weekly) return 7;
  const double t = habit.weeklyTarget;
  if (!(t > 1)) return 1;  // 0, negative and NaN alike
  if (t >= 7) return 7;
  // Fractional targets round up: 2.5 asks for 3 check-ins a week.
  return static_cast<int>(std::ceil(t));
}

bool weekMet(const HabitCheckIns& habit, std::int64_t monday) {
  return weekCount(habit, monday) >= habitTarget(habit);
}

int currentStreak(const HabitCheckIns& habit, std::int64_t today) {
  int streak = 0;
  if (habit.weekly) {
    std::int64_t monday = mondayOnOrBefore(today);
    // This week counts only once it is met; until then the run is judged from last week, so a week
    // in progress does not break the streak. Example: target 3, two check-ins so far this week and
    // the two weeks before met gives streak 2.
    if (!weekMet(habit, monday)) monday -= 7;
    while (streak < kMaxWeeklyStreak && weekMet(habit, monday - 7 * streak)) ++streak;
  } else {
    // In the same way, an unticked today does not break a daily run: counting starts from
    // yesterday. Both loops stop at their cap.
    const std::int64_t start = isDone(habit, today) ? today : today - 1;
    while (streak < kMaxDailyStreak && isDone(habit, start - streak)) ++streak;
  }
  return streak;
}

int longestStreak(const HabitCheckIns& habit) {
  int longest = 0;
  int run = 0;
  if (!habit.weekly) {
    for (std::size_t i = 0; i < habit.days.size(); ++i) {
      // A day exactly one after the previous one extends the run; any gap restarts it at 1, and
      // the days are unique, so neighbours are never equal.
      run = i > 0 && habit.days[i] == habit.days[i - 1] + 1 ? run + 1 : 1;
      longest = std::max(longest, run);
    }
    return longest;
  }
  // Only weeks with a check-in are walked: a week without any ends a run because the next
  // walked week is then more than 7 days on; one with too few ends it by not being met.
  const int target = habitTarget(habit);
  // The Monday of the last walked week, whether it was met or not.
  std::optional<std::int64_t> previous;
  for (auto it = habit.days.begin(); it != habit.days.end();) {
    const std::int64_t monday = mondayOnOrBefore(*it);
    // Every check-in of this week lies before the next Monday, so next - it is the week's count.
    const auto next = std::lower_bound(it, habit.days.end(), monday + 7);
    // A met week extends the run only when it directly follows the previous walked week. Example,
    // target 2: two adjacent met weeks give runs 1 and 2, and a met week after a gap starts again
    // at 1.
    if (next - it >= target)
      run = previous && monday == *previous + 7 ? run + 1 : 1;
    else
      run = 0;
    longest = std::max(longest, run);
    previous = monday;
    it = next;
  }
  return longest;
}

std::vector<std::int64_t> habitGridDays(std::int64_t today) {
  // Starts kGridWeeks - 1 weeks before this week's Monday, so the grid is whole weeks ending with
  // the current one, including the days after today.
  const std::int64_t first = mondayOnOrBefore(today) - 7 * (kGridWeeks - 1);
  std::vector<std::int64_t> days(7 * kGridWeeks);
  for (std::size_t i = 0; i < days.size(); ++i) days[i] = first + static_cast<std::int64_t>(i);
  return days;
}

double weeklyTargetFor(std::string_view schedule, std::optional<double> given, double fallback) {
  // A schedule that is not weekly keeps target 0. For a weekly one, a missing or non-finite given
  // value is replaced by fallback before clamping to 1..7, and a NaN fallback ends at 1.
  if (schedule != "weekly") return 0;
  const double t = given && std::isfinite(*given) ? *given : fallback;
  if (!(t > 1)) return 1;
  if (t >= 7) return 7;
  // Stored targets are whole days; a fractional one asks for the next whole day, as a week does.
  return std::ceil(t);
}

std::optional<std::string> habitBoardJson(std::string_view habitsJson, std::string_view today,
                                          const LocalDayOf& localDay) {
  const auto todayDay = dayOf(today);
  const auto habits = readHabits(habitsJson, localDay);
  // Both today and the list are parsed first; a failure in either gives absent.
  if (!todayDay || !habits) return std::nullopt;
  const auto grid = habitGridDays(*todayDay);
  const std::int64_t monday = mondayOnOrBefore(*todayDay);

  Json days = Json::array();
  for (const auto day : grid) days.push_back(calendar::toDateKey(day));
  Json rows = Json::array();
  for (const auto& habit : *habits) {
    Json marks = Json::array();
    for (const auto day : grid) marks.push_back(isDone(habit, day));
    rows.push_back({{"active", isActive(habit)},
                    {"todayDone", isDone(habit, *todayDay)},
                    {"current", currentStreak(habit, *todayDay)},
                    {"longest", longestStreak(habit)},
                    {"weekCount", weekCount(habit, monday)},
                    {"target", habitTarget(habit)},
                    {"grid", std::move(marks)}});
  }
  return Json{{"days", std::move(days)}, {"habits", std::move(rows)}}.dump();
}

std::optional<std::string> habitDayCountsJson(std::string_view habitsJson,
                                              std::string_view datesJson,
                                              const LocalDayOf& localDay) {
  const auto habits = readHabits(habitsJson, localDay);
  const Json dates = Json::parse(datesJson, nullptr, false);
  if (!habits || !dates.is_array()) return std::nullopt;
  // Pointers into habits, which stays alive through the loop; inactive habits count toward no
  // date.
  std::vector<const HabitCheckIns*> active;
  for (const auto& habit : *habits)
    if (isActive(habit)) active.push_back(&habit);

  Json out = Json::array();
  for (const auto& date : dates) {
    const auto day = date.is_string() ? dayOf(date.get_ref<const std::string&>()) : std::nullopt;
    // A date that is not a string or names no real day refuses the whole request, even after
    // earlier dates were counted.
    if (!day) return std::nullopt;
    std::int64_t done = 0;
    std::int64_t total = 0;
    for (const HabitCheckIns* h : active) {
      // A habit created after this day is left out of the total as well as the done count.
      if (!existsOn(*h, *day)) continue;
      ++total;
      if (isDone(*h, *day)) ++done;
    }
    out.push_back({{"done", done}, {"total", total}});
  }
  return out.dump();
}

std::optional<std::string> habitDayJson(std::string_view habitsJson, std::string_view date,
                                        const LocalDayOf& localDay) {
  const auto day = dayOf(date);
  const auto habits = readHabits(habitsJson, localDay);
  if (!day || !habits) return std::nullopt;
  Json out = Json::array();
  for (std::size_t i = 0; i < habits->size(); ++i) {
    const auto& habit = (*habits)[i];
    if (isActive(habit) && existsOn(habit, *day))
      out.push_back({{"index", i}, {"done", isDone(habit, *day)}});
  }
  return out.dump();
}

}  // namespace tessaly::modules
