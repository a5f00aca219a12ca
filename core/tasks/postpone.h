// The day's automatic postponing and the review plan, as pure computations: the task store reads
// the tasks, hands them in with today, the time and the last run's date, and writes back exactly
// what comes out. Tasks are JSON records; every field this module does not set, known or not,
// survives in its place.
//
// Automatic postponing runs once a day at start-up over the tasks dated today − 3 … today − 1:
// - a repeating task that is not finished rolls on (rollRecurringTask), whatever the setting;
// - with the setting on, an open one-off task whose postpone_count (missing: 0) is below 6 moves
//   to today with postpone_count + 1; completed one-off tasks are never touched.
//
// Rolling a repeating task (updated_at becomes now in every case):
// - not completed (a missed occurrence): moved to today; count, completed, postpone_count stay;
// - completed, count 1 (or less): stays on its date, count 0, finished true; never rolled again;
// - completed otherwise: moved to the rule's next occurrence after its date (or to today when the
//   rule gives none, an unrecognised rule for example), open again, count − 1 unless unlimited.
//
//   today 2025-03-05, a completed "daily" task of 2025-03-04        -> 2025-03-05, open
//   today 2025-03-05, a completed "daily" task of 2025-03-02        -> 2025-03-03 (today at the
//                                                                      next day's run)
//   a completed "monthly" task of 2025-01-31                        -> 2025-03-31
//   reviewPlan("单词", "2025-03-01", today)  -> 2, 3, 5, 8, 16 and 31 March,
//                                               "【复习·第1轮】单词" … "【复习·第6轮】单词"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/civil.h"

namespace tessaly::tasks {

using Json = nlohmann::ordered_json;

inline constexpr int kLookBackDays = 3;
inline constexpr int kPostponeLimit = 6;
inline constexpr std::array<int, 6> kReviewIntervals{1, 2, 4, 7, 15, 30};
inline constexpr std::size_t kReviewNameMaxLength = 50;

// The first and last date keys of the days examined: today − 3 and today − 1.
std::pair<std::string, std::string> postponeWindow(const calendar::CivilDate& today);

// The next version of a repeating task; absent when the task does not repeat, is finished, or is
// not a record.
std::optional<Json> rollRecurringTask(const Json& task, const calendar::CivilDate& today,
                                      std::int64_t now);

struct PostponeWrite {
  enum class Kind { Rolled, Postponed };
  Kind kind = Kind::Rolled;
  std::size_t index = 0;  // of the previous version in the tasks handed in
  Json task;              // the new version
};

struct PostponePlan {
  // The last run was today: nothing is written, not even the run's date.
  bool alreadyRan = false;
  // Rolled repeating tasks first, then postponed one-off tasks, each in the order handed in; the
  // store writes them one after another.
  std::vector<PostponeWrite> writes;
  // What to store as the last run's date once every write has been made (also when there were
  // none); empty when the last run was today. A run cut short stores nothing, so the next start
  // runs again.
  std::string runDate;
};

// `tasks` should be the non-deleted tasks of the window (any others, tombstones, and tasks whose
// date is not a real date key are left alone); `lastRun` is the stored date of the last run, empty
// when there is none.
PostponePlan planAutoPostpone(const Json& tasks, bool autoPostpone,
                              const calendar::CivilDate& today, std::int64_t now,
                              std::string_view lastRun);

struct ReviewStep {
  int step = 1;    // 1..6
  int offset = 1;  // days after the first study date
  std::string date;
  std::string content;  // "【复习·第{step}轮】" and the name

  friend bool operator==(const ReviewStep&, const ReviewStep&) = default;
};

// The six review tasks for a study item: the name is trimmed and cut to 50 characters; a first
// date that is not a real date key means today. Empty for a blank name (and when a step would lie
// past the year 9999).
std::vector<ReviewStep> reviewPlan(std::string_view name, std::string_view firstDate,
                                   const calendar::CivilDate& today);

}  // namespace tessaly::tasks
