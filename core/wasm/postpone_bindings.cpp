// The WebAssembly boundary for automatic postponing and the review plan. Tasks cross as JSON text,
// a whole window's tasks in one call. Nothing throws across it: malformed JSON, a today that is
// not a real date key or a time that is not a whole number gives an empty text, which
// web/src/core/postpone.ts turns into null.

#include <emscripten/bind.h>

#include <cmath>
#include <optional>
#include <string>

#include "calendar/date_key.h"
#include "tasks/postpone.h"

namespace {

using namespace tessaly;
using tasks::Json;

std::optional<calendar::CivilDate> validDate(const std::string& key) {
  if (!calendar::isValidDateKey(key)) return std::nullopt;
  return calendar::parseDateKey(key);
}

// Epoch milliseconds; whole and within a few hundred thousand years of 1970.
std::optional<std::int64_t> validTime(double now) {
  if (!std::isfinite(now) || std::trunc(now) != now || std::fabs(now) > 1e16) return std::nullopt;
  return static_cast<std::int64_t>(now);
}

std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string postponeWindowJson(const std::string& todayKey) {
  const auto today = validDate(todayKey);
  if (!today) return {};
  const auto [first, last] = tasks::postponeWindow(*today);
  return dump(Json::array({first, last}));
}

std::string rollRecurringTaskJson(const std::string& taskJson, const std::string& todayKey,
                                  double now) {
  const auto today = validDate(todayKey);
  const auto time = validTime(now);
  const Json task = Json::parse(taskJson, nullptr, false);
  if (!today || !time || task.is_discarded()) return {};
  const auto next = tasks::rollRecurringTask(task, *today, *time);
  return next ? dump(*next) : std::string();
}

std::string planAutoPostponeJson(const std::string& tasksJson, bool autoPostpone,
                                 const std::string& todayKey, double now,
                                 const std::string& lastRun) {
  const auto today = validDate(todayKey);
  const auto time = validTime(now);
  const Json list = Json::parse(tasksJson, nullptr, false);
  if (!today || !time || !list.is_array()) return {};
  const auto plan = tasks::planAutoPostpone(list, autoPostpone, *today, *time, lastRun);
  Json writes = Json::array();
  for (const auto& w : plan.writes) {
    writes.push_back(
        Json{{"kind", w.kind == tasks::PostponeWrite::Kind::Rolled ? "rolled" : "postponed"},
             {"index", w.index},
             {"task", w.task}});
  }
  return dump(Json{{"alreadyRan", plan.alreadyRan},
                   {"writes", std::move(writes)},
                   {"runDate", plan.runDate.empty() ? Json(nullptr) : Json(plan.runDate)}});
}

std::string reviewPlanJson(const std::string& name, const std::string& firstDate,
                           const std::string& todayKey) {
  const auto today = validDate(todayKey);
  if (!today) return {};
  Json steps = Json::array();
  for (const auto& s : tasks::reviewPlan(name, firstDate, *today)) {
    steps.push_back(
        Json{{"step", s.step}, {"offset", s.offset}, {"date", s.date}, {"content", s.content}});
  }
  return dump(steps);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_postpone) {
  using emscripten::function;
  function("postponeWindow", &postponeWindowJson);
  function("rollRecurringTask", &rollRecurringTaskJson);
  function("planAutoPostpone", &planAutoPostponeJson);
  function("reviewPlan", &reviewPlanJson);
}
