/*
 * Plans the daily postpone run and the review tasks over raw JSON task records. Small readers turn
 * odd field values into "absent" or 0. planAutoPostpone filters tasks through postponeWindow,
 * hands repeating ones to rollRecurringTask and moves open one-off tasks itself, collecting rolled
 * writes before postponed ones. reviewPlan lays out one dated task for each of kReviewIntervals.
 */
#include "tasks/postpone.h"

#include <algorithm>
#include <cmath>

#include "calendar/date_key.h"
#include "calendar/recurrence.h"
#include "input/text.h"
#include "store/record_fields.h"

namespace tessaly::tasks {
namespace {

using calendar::CivilDate;
using store::field;
using store::truthy;

// The rule text; a non-text rule repeats but is not one the calendar knows.
std::optional<std::string> ruleOf(const Json& task) {
  const Json& rule = field(task, "recurrence");
  if (rule.is_null()) return std::nullopt;
  // A non-text rule still makes the task repeat; the calendar finds no next occurrence for the
  // marker, so a completed task of this kind moves to today.
  if (!rule.is_string()) return std::string("?");
  const auto& text = rule.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

// Remaining occurrences; absent means unlimited (null, missing, or not a number).
std::optional<std::int64_t> countOf(const Json& task) {
  const Json& count = field(task, "count");
  if (!count.is_number()) return std::nullopt;
  const double d = count.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  // The count is floored and clamped to ±1e15 so the int64 cast cannot overflow; 2.5 reads as 2,
  // so a completed task rolls on with count 1.
  return static_cast<std::int64_t>(std::clamp(std::floor(d), -1e15, 1e15));
}

std::int64_t postponeCountOf(const Json& task) {
  const Json& count = field(task, "postpone_count");
  if (!count.is_number()) return 0;
  const double d = count.get<double>();
  if (!std::isfinite(d) || d < 0) return 0;
  // Negative, non-finite and non-numeric counts read as 0, so a task stored with -4 is postponed
  // with postpone_count 1.
  return static_cast<std::int64_t>(std::min(std::floor(d), 1e15));
}

std::optional<std::string> dateOf(const Json& task) {
  const Json& date = field(task, "date");
  if (!date.is_string() || !calendar::isValidDateKey(date.get_ref<const std::string&>()))
    return std::nullopt;
  return date.get<std::string>();
}

// Date keys carry four-digit years; a day past them is treated as no day.
std::optional<std::string> keyOf(std::int64_t days) {
  const int year = calendar::civilFromDays(days).year;
  if (year < 0 || year > 9999) return std::nullopt;
  return calendar::toDateKey(days);
}

std::optional<std::string> nextOccurrenceDate(const std::optional<std::string>& date,
                                              const std::string& rule) {
  if (!date) return std::nullopt;
  const auto next = calendar::nextOccurrence({*calendar::parseDateKey(*date)}, rule);
  if (!next) return std::nullopt;
  return keyOf(calendar::daysFromCivil(next->date));
}

}  // namespace

std::pair<std::string, std::string> postponeWindow(const CivilDate& today) {
  const std::int64_t t = calendar::daysFromCivil(today);
  // Example: today 2025-03-05 gives 2025-03-02 and 2025-03-04.
  return {calendar::toDateKey(t - kLookBackDays), calendar::toDateKey(t - 1)};
}

std::optional<Json> rollRecurringTask(const Json& task, const CivilDate& today, std::int64_t now) {
  if (!task.is_object()) return std::nullopt;
  const auto rule = ruleOf(task);
  // Both flags are read with truthy: the tests show 1 counting as completed, while "" and 0 do
  // not.
  if (!rule || truthy(field(task, "finished"))) return std::nullopt;
  const std::string todayKey = calendar::toDateKey(today);
  Json next = task;
  if (!truthy(field(task, "completed"))) {
    next["date"] = todayKey;
  } else {
    const auto count = countOf(task);
    const std::optional<std::int64_t> remaining =
        count ? std::optional<std::int64_t>(*count - 1) : std::nullopt;
    // Count 1 leaves remaining 0, so the task stays put, finished, with count 0; count 3 moves on
    // with 2; no count rolls without end.
    if (remaining && *remaining <= 0) {
      next["count"] = 0;
      next["finished"] = true;
    } else {
      // The next occurrence counts from the task's own date, not today, so a task completed
      // several days back can land before today.
      next["date"] = nextOccurrenceDate(dateOf(task), *rule).value_or(todayKey);
      next["completed"] = false;
      if (remaining) next["count"] = *remaining;
    }
  }
  next["updated_at"] = now;
  return next;
}

PostponePlan planAutoPostpone(const Json& tasks, bool autoPostpone, const CivilDate& today,
                              std::int64_t now, std::string_view lastRun) {
  PostponePlan plan;
  const std::string todayKey = calendar::toDateKey(today);
  if (lastRun == todayKey) {
    plan.alreadyRan = true;
    return plan;
  }
  plan.runDate = todayKey;
  if (!tasks.is_array()) return plan;
  const auto [first, last] = postponeWindow(today);
  std::vector<PostponeWrite> postponed;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const Json& task = tasks[i];
    if (!task.is_object() || truthy(field(task, "deleted_at"))) continue;
    const auto date = dateOf(task);
    // Keys are compared as text, which follows date order for keys of the form 2025-03-04.
    if (!date || *date < first || *date > last) continue;
    if (ruleOf(task)) {
      if (auto rolled = rollRecurringTask(task, today, now))
        plan.writes.push_back({PostponeWrite::Kind::Rolled, i, std::move(*rolled)});
    } else if (autoPostpone && !truthy(field(task, "completed")) &&
               postponeCountOf(task) < kPostponeLimit) {
      Json next = task;
      next["date"] = todayKey;
      next["postpone_count"] = postponeCountOf(task) + 1;
      next["updated_at"] = now;
      postponed.push_back({PostponeWrite::Kind::Postponed, i, std::move(next)});
    }
  }
  for (auto& w : postponed) plan.writes.push_back(std::move(w));
  return plan;
}

std::vector<ReviewStep> reviewPlan(std::string_view name, std::string_view firstDate,
                                   const CivilDate& today) {
  const std::string_view item =
      input::trimSpaces(input::cutToCharacters(input::trimSpaces(name), kReviewNameMaxLength));
  if (item.empty()) return {};
  const auto first =
      calendar::isValidDateKey(firstDate) ? *calendar::parseDateKey(firstDate) : today;
  std::vector<ReviewStep> steps;
  int step = 0;
  for (const int offset : kReviewIntervals) {
    ++step;
    const auto date = keyOf(calendar::daysFromCivil(first) + offset);
    // One step past year 9999 empties the whole plan instead of returning part of it.
    if (!date) return {};
    steps.push_back(
        {step, offset, *date, "【复习·第" + std::to_string(step) + "轮】" + std::string(item)});
  }
  return steps;
}

}  // namespace tessaly::tasks
