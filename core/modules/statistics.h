// The statistics page (统计): every figure it shows, worked out in one call from the records the
// page reads when it opens: the year's completion heat map, the completion rates of this week,
// this month and last month, created against completed tasks over 30 days, the anniversary
// milestones of the next 90 days, and the focus report. Also the completion shades of the
// calendar's year view, which follow the same heat levels.
//
// All days are local calendar days (day numbers, calendar/civil.h); weeks start on Monday.
// Tasks count by their due `date`, never by when they were ticked off; a task counts as created
// on the local day its `created_at` moment falls on. Heat level of a count c: 0 for c <= 0, 1 for
// 1, 2 up to 3, 3 up to 5, 4 from 6 on (focus minutes use the same steps, so any day with six
// focus minutes or more is level 4).
//
// A worked example, today Wednesday 2025-03-12:
//   year heat map   52 weeks, Monday 2024-03-18 .. Sunday 2025-03-16 (the days after today 0)
//   this week       2025-03-10 .. 2025-03-12      this month  2025-03-01 .. 2025-03-12
//   last month      2025-02-01 .. 2025-02-28      bars        2025-02-11 .. 2025-03-12
//   upcoming        2025-03-13 .. 2025-06-10      focus heat  2024-09-16 .. 2025-03-16
//   trend           the 12 weeks from Monday 2024-12-23 to the current week
//   this month 3 of 4 done (75 %), last month 4 of 5 (80 %) -> arrow down, "80"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/civil.h"
#include "countdowns/countdown.h"

namespace tessaly::statistics {

inline constexpr int kYearWeeks = 52;
inline constexpr int kFocusWeeks = 26;
inline constexpr int kTrendWeeks = 12;
inline constexpr int kBarDays = 30;
inline constexpr int kUpcomingDays = 90;
inline constexpr std::size_t kUpcomingShown = 8;
// The local midnights the created counts are binned by: one for each bar day and one for the
// day after today.
inline constexpr std::size_t kDayStarts = kBarDays + 1;
inline constexpr const char* kDefaultAnniversaryColor = "#f43f5e";

int heatLevel(std::int64_t count);

// "3月5日": month and day without leading zeros.
std::string shortDate(const calendar::CivilDate& date);

// What the figures read of a task (a live one: deleted tasks are left out before).
struct TaskFact {
  std::optional<std::int64_t> day;  // of `date`; absent when it names no real day
  bool completed = false;
  std::optional<std::int64_t> createdAt;  // epoch ms; absent when not a whole number
};

// What the figures read of a live focus record: its date and the minutes of each session.
struct FocusFact {
  std::optional<std::int64_t> day;
  std::vector<int> minutes;
};

struct UpcomingSource {
  countdowns::Anniversary anniversary;
  std::string color;
};

struct Inputs {
  std::vector<TaskFact> tasks;
  std::vector<FocusFact> focus;
  std::vector<UpcomingSource> anniversaries;
  calendar::CivilDate today;
  // Epoch ms of the local midnights starting each of the kBarDays bar days, then of tomorrow,
  // ascending. The interface's clock knows the zone; the core only bins moments between them.
  std::vector<std::int64_t> dayStarts;
};

struct HeatDay {
  std::int64_t day = 0;
  std::int64_t count = 0;  // completed tasks, or focus minutes
  int level = 0;
};

struct Rate {
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::optional<int> percent;  // done / total * 100 rounded; absent when total is 0
};

// Last month's percentage after this month's figure: up when this month's rate is at least
// last month's (compared exactly, not as rounded percentages).
struct MonthArrow {
  bool up = false;
  int lastPercent = 0;
};

struct BarDay {
  std::int64_t day = 0;
  std::int64_t created = 0;
  std::int64_t completed = 0;
};

struct Upcoming {
  std::int64_t day = 0;
  std::string title;
  std::string label;
  std::string color;
};

struct FocusWeek {
  std::int64_t monday = 0;
  std::int64_t minutes = 0;
  std::int64_t sessions = 0;
};

struct Figures {
  // kYearWeeks * 7 days from a Monday, column by column; the days after today hold 0 whatever
  // is dated on them.
  std::vector<HeatDay> yearHeat;
  Rate week, month, lastMonth;
  std::optional<MonthArrow> arrow;
  std::vector<BarDay> bars;   // kBarDays days ending today
  std::int64_t barScale = 1;  // the largest created or completed count of the bars, at least 1
  std::vector<Upcoming> upcoming;
  std::int64_t todayMinutes = 0;
  std::int64_t todaySessions = 0;
  std::int64_t weekMinutes = 0;    // Monday to Sunday of the current week
  std::vector<HeatDay> focusHeat;  // kFocusWeeks * 7 days from a Monday
  std::vector<FocusWeek> trend;    // kTrendWeeks weeks ending with the current week
  std::int64_t trendScale = 1;     // the largest weekly minutes, at least 1
};

Figures statisticsFigures(const Inputs& inputs);

// The entries of the days from tomorrow to kUpcomingDays ahead: every milestone label of every
// anniversary, by day, then by title (code-point order), then list and label order; the first
// kUpcomingShown of them.
std::vector<Upcoming> upcomingAnniversaries(const std::vector<UpcomingSource>& anniversaries,
                                            const calendar::CivilDate& today);

struct YearCompletions {
  std::vector<HeatDay> days;         // every day of the year, in order
  std::vector<std::int64_t> months;  // completed per month, 12
  std::int64_t total = 0;
};

// The year view's squares: completed tasks per day of `year` with their heat levels.
YearCompletions yearCompletions(const std::vector<TaskFact>& tasks, int year);

// The forms that cross into the core from the interface. A text that breaks its form refuses as
// a whole (absent), naming nothing partly read.
//
// Task list, one line per live task, and beside it the tasks' `created_at` moments as numbers in
// the same order (a typed array in the interface: writing and reading 50,000 moments as decimal
// text would cost more than all the figures together):
//   <date key> TAB <"1" completed | "0"> LF          "2025-03-12\t1\n2025-03-13\t0\n"
// The date field holds no TAB or LF; one that names no real day counts on no day. `created` is
// empty (no task has a moment) or holds one number per line; a number that is not whole or lies
// beyond ±8.64e15 is no moment.
std::optional<std::vector<TaskFact>> readTaskList(std::string_view text,
                                                  std::span<const double> created = {});

// Focus list, one line per live focus record:
//   <date key> TAB <minutes of each session, whole numbers 0..10000 joined by single commas> LF
//   "2025-03-12\t25,25\n2025-03-11\t\n"
std::optional<std::vector<FocusFact>> readFocusList(std::string_view text);

// Anniversaries as stored records (a JSON list of objects read as countdowns::readAnniversary
// reads them, with `color`, "#f43f5e" when it is no non-empty text); records with `deleted_at`
// set are left out.
std::optional<std::vector<UpcomingSource>> readAnniversaryList(std::string_view json);

// The page's figures as JSON; absent when a list, today or the day starts (a JSON list of
// kDayStarts whole, strictly ascending numbers) cannot be read. Every text the page shows for a
// square or a bar comes along:
//   {"yearHeat": [[date, count, level, tip], …],           tip "3月5日 · 完成 2 项"
//    "week"|"month"|"lastMonth": {"done", "total", "percent" (null when none)},
//    "arrow": null | {"up", "percent"},
//    "bars": {"scale", "firstLabel": "2月11日",
//             "days": [[date, created, completed, tip], …]},  tip "3月5日 · 创建 2 / 完成 1"
//    "upcoming": [{"date", "short", "title", "label", "color"}, …],
//    "focus": {"todayMinutes", "todaySessions", "weekMinutes",
//              "heat": [[date, minutes, level, tip], …],        tip "3月5日 · 专注 50 分钟"
//              "trend": {"scale", "firstLabel",
//                        "weeks": [[monday, minutes, sessions, tip], …]}}}
//                                                 tip "2025-03-10 起 · 专注 50 分钟 / 2 番茄"
std::optional<std::string> figuresJson(std::string_view taskList, std::span<const double> created,
                                       std::string_view focusList,
                                       std::string_view anniversariesJson, std::string_view today,
                                       std::string_view dayStartsJson);

// The "upcoming" part alone, for the page to follow changes of the anniversaries.
std::optional<std::string> upcomingJson(std::string_view anniversariesJson, std::string_view today);

// {"days": {date: [count, level], …} for every day of the year, "months": [12 totals], "total"};
// absent for an unreadable list or a year outside 1..9999.
std::optional<std::string> yearCompletionsJson(std::string_view taskList, int year);

}  // namespace tessaly::statistics
