// Habit check-ins: which days are done, how a week counts against the habit's target, the current
// and the longest streak, the four-week grid the habit panel draws, and the weekly target a habit
// is saved with. Habits cross as JSON records; only `schedule`, `weekly_target`, `records` and
// `archived` are read.
//
//   daily, done on the five days before today but not today  -> current streak 5
//   weekly with target 3, met the last two weeks, 1 this week -> current streak 2, this week 1/3
//   weekly, met in weeks 1, 2 and 4, nothing in week 3        -> longest streak 2
//   target for a daily habit changed to weekly without one    -> 1 (its stored 0, limited to 1..7)
#pragma once

#include <cstdint>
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

// What the rules read from a habit record.
struct HabitCheckIns {
  bool weekly = false;      // "weekly" exactly; any other schedule counts as daily
  double weeklyTarget = 0;  // as stored; see habitTarget for how it counts
  bool archived = false;
  std::vector<std::int64_t> days;  // day numbers with a check-in, ascending, no repeats
};

// Reads a habit record. A check-in is a `records` entry whose key is a real date in date-key form
// and whose value is the number 1; anything else in `records` is not a check-in. A missing or
// mistyped field reads as daily, target 0, not archived, no check-ins.
HabitCheckIns habitCheckIns(const nlohmann::ordered_json& habit);

bool isDone(const HabitCheckIns& habit, std::int64_t day);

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

// The habit panel in one call, for a JSON list of habits and today's date key:
//   {"days": [28 date keys of the grid],
//    "habits": [{"active", "todayDone", "current", "longest", "weekCount", "target",
//                "grid": [28 booleans]} for each habit, in the given order]}
// Absent when the list is not a list of objects or today is not a real date key.
std::optional<std::string> habitBoardJson(std::string_view habitsJson, std::string_view today);

// For the calendar cells: per date key of the list, {"done", "total"} over the active habits.
// Absent when either list is malformed or a date is not a real date key.
std::optional<std::string> habitDayCountsJson(std::string_view habitsJson,
                                              std::string_view datesJson);

// For one day's check-in chips: the active habits as {"index" (position in the list), "done"}.
// Absent when the list is malformed or the date is not a real date key.
std::optional<std::string> habitDayJson(std::string_view habitsJson, std::string_view date);

}  // namespace tessaly::modules
