// Habit check-ins: which days are done, how a week counts against the habit's target, the current
// and the longest streak, the four-week grid the habit panel draws, and the weekly target a habit
// is saved with. Habits cross as JSON records; only `schedule`, `weekly_target`, `records`,
// `archived` and `created_at` are read.
//
// A habit exists from the local day it was created on: earlier days neither count it in a day's
// total nor count its check-ins (a check-in dated before creation, say from a clock that was
// wrong, stays in the record but counts nowhere).
//
//   daily, done on the five days before today but not today  -> current streak 5
//   weekly with target 3, met the last two weeks, 1 this week -> current streak 2, this week 1/3
//   weekly, met in weeks 1, 2 and 4, nothing in week 3        -> longest streak 2
//   target for a daily habit changed to weekly without one    -> 1 (its stored 0, limited to 1..7)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::modules {

// Bounds of the current-streak walk, so a habit can never make the panel walk without end.
inline constexpr int kMaxDailyStreak = 3660;
inline constexpr int kMaxWeeklyStreak = 520;
// The grid shows this week and the three before it.
inline constexpr int kGridWeeks = 4;

// The day number of the local calendar day an epoch-millisecond moment falls on, in the zone of
// whoever shows the result (the page's own zone in the interface).
using LocalDayOf = std::function<std::int64_t(std::int64_t ms)>;

// A zone at a fixed distance from UTC, east positive (China: 480).
LocalDayOf fixedOffsetDayOf(int offsetMinutes);

// What the rules read from a habit record.
struct HabitCheckIns {
  bool weekly = false;      // "weekly" exactly; any other schedule counts as daily
  double weeklyTarget = 0;  // as stored; see habitTarget for how it counts
  bool archived = false;
  // The local day of `created_at`; absent when the record has no usable creation moment, and
  // then the habit counts on every day.
  std::optional<std::int64_t> createdDay;
  std::vector<std::int64_t> days;  // day numbers with a check-in, ascending, no repeats
};

// Reads a habit record. A check-in is a `records` entry whose key is a real date in date-key form,
// not before the creation day, and whose value is the number 1; anything else in `records` is not
// a check-in. A missing or mistyped field reads as daily, target 0, not archived, no creation day,
// no check-ins. Without `localDay` the creation moment is read as a UTC date.
HabitCheckIns habitCheckIns(const nlohmann::ordered_json& habit, const LocalDayOf& localDay = {});

bool isDone(const HabitCheckIns& habit, std::int64_t day);

// Whether the habit existed on the day: on and after its creation day.
bool existsOn(const HabitCheckIns& habit, std::int64_t day);

// Active habits are the ones not archived; only they appear in daily lists and day counts.
inline bool isActive(const HabitCheckIns& habit) {
  return !habit.archived;
}

// Done days from `monday` to the Sunday after it.
int weekCount(const HabitCheckIns& habit, std::int64_t monday);

// Days a week needs: for a weekly habit its target limited to 1..7 (a fractional target asks for
// the next whole day), for a daily habit 7.
int habitTarget(const HabitCheckIns& habit);

bool weekMet(const HabitCheckIns& habit, std::int64_t monday);

// Daily: consecutive done days back from today, or from yesterday while today is still open.
// Weekly: consecutive met weeks back from this week, or from last week while this week is not met
// yet. Bounded by kMaxDailyStreak days or kMaxWeeklyStreak weeks.
int currentStreak(const HabitCheckIns& habit, std::int64_t today);

// The longest run over the whole history: consecutive done days (daily), or consecutive met weeks
// among the weeks with any check-in, where a week with check-ins that falls short ends the run.
int longestStreak(const HabitCheckIns& habit);

// The 28 days of the grid: from the Monday three weeks before this week's Monday to this Sunday.
// Day i sits in column i / 7 (week) and row i % 7 (Monday first).
std::vector<std::int64_t> habitGridDays(std::int64_t today);

// The weekly target a habit is saved with: the given one, else `fallback` (the default 3 when
// creating, the old target when updating), limited to 1..7 for a weekly schedule; 0 for daily.
// A given target that is not a finite number counts as not given.
double weeklyTargetFor(std::string_view schedule, std::optional<double> given, double fallback);

// The JSON forms below read each habit's creation day with `localDay` (UTC when not given).

// The habit panel in one call, for a JSON list of habits and today's date key:
//   {"days": [28 date keys of the grid],
//    "habits": [{"active", "todayDone", "current", "longest", "weekCount", "target",
//                "grid": [28 booleans]} for each habit, in the given order]}
// Absent when the list is not a list of objects or today is not a real date key.
std::optional<std::string> habitBoardJson(std::string_view habitsJson, std::string_view today,
                                          const LocalDayOf& localDay = {});

// For the calendar cells: per date key of the list, {"done", "total"} over the active habits that
// existed on that day; a day before every habit has total 0.
// Absent when either list is malformed or a date is not a real date key.
std::optional<std::string> habitDayCountsJson(std::string_view habitsJson,
                                              std::string_view datesJson,
                                              const LocalDayOf& localDay = {});

// For one day's check-in chips: the active habits that existed on the day, as {"index" (position
// in the list), "done"}. Absent when the list is malformed or the date is not a real date key.
std::optional<std::string> habitDayJson(std::string_view habitsJson, std::string_view date,
                                        const LocalDayOf& localDay = {});

}  // namespace tessaly::modules
