// The WebAssembly boundary for automatic postponing and the review plan. Tasks cross as JSON text,
// a whole window's tasks in one call. Answers follow core/wasm/result.h: malformed JSON, a today
// that is not a real date key or a time that is not a moment (core/store/record_fields.h) is an
// error.

#include <emscripten/bind.h>

#include <cmath>
#include <optional>
#include <string>

#include "calendar/date_key.h"
#include "store/record_fields.h"
#include "tasks/postpone.h"
#include "wasm/result.h"

namespace {

using namespace tessaly;
using tasks::Json;
using wasm::error;
using wasm::okOrdered;

constexpr const char* kBadToday = "today is not a date key";
constexpr const char* kBadNow = "now is not a moment";

// Checks the key with isValidDateKey before parsing, so a key that fails the check is refused as
// absent without being parsed.
std::optional<calendar::CivilDate> validDate(const std::string& key) {
  if (!calendar::isValidDateKey(key)) return std::nullopt;
  return calendar::parseDateKey(key);
}

// A now that store::epochMs does not read as a moment is absent here, and every binding that takes
// a now refuses it with kBadNow.
std::optional<std::int64_t> validTime(double now) {
  return store::epochMs(Json(now));
}

std::string postponeWindowJson(const std::string& todayKey) {
  const auto today = validDate(todayKey);
  if (!today) return error(kBadToday);
  // The window's first and last date cross as a two-element array, first then last.
  const auto [first, last] = tasks::postponeWindow(*today);
  return okOrdered(Json::array({first, last}));
}

std::string rollRecurringTaskJson(const std::string& taskJson, const std::string& todayKey,
                                  double now) {
  const auto today = validDate(todayKey);
  const auto time = validTime(now);
  // All inputs are read before any check, and the refusals follow a fixed order: today, then now,
  // then the JSON. A call with several bad inputs therefore names the date key.
  const Json task = Json::parse(taskJson, nullptr, false);
  if (!today) return error(kBadToday);
  if (!time) return error(kBadNow);
  if (task.is_discarded()) return error("not JSON");
  // null: the task does not repeat or is finished.
  const auto next = tasks::rollRecurringTask(task, *today, *time);
  // A task with no next occurrence answers {"ok": null}, which is an answer and not an error.
  return okOrdered(next ? *next : Json(nullptr));
}

std::string planAutoPostponeJson(const std::string& tasksJson, bool autoPostpone,
                                 const std::string& todayKey, double now,
                                 const std::string& lastRun) {
  const auto today = validDate(todayKey);
  const auto time = validTime(now);
  const Json list = Json::parse(tasksJson, nullptr, false);
  if (!today) return error(kBadToday);
  if (!time) return error(kBadNow);
  if (!list.is_array()) return error("not a list");
  // lastRun is passed on as it is, without the date-key check that today gets.
  const auto plan = tasks::planAutoPostpone(list, autoPostpone, *today, *time, lastRun);
  Json writes = Json::array();
  for (const auto& w : plan.writes) {
    // Each write gives its kind as text, the list index of its task and the task to store. Any
    // kind other than Rolled is written as "postponed".
    writes.push_back(
        Json{{"kind", w.kind == tasks::PostponeWrite::Kind::Rolled ? "rolled" : "postponed"},
             {"index", w.index},
             {"task", w.task}});
  }
  // An empty runDate crosses as null rather than an empty text, which keeps to result.h's rule of
  // no sentinel values.
  return okOrdered(Json{{"alreadyRan", plan.alreadyRan},
                        {"writes", std::move(writes)},
                        {"runDate", plan.runDate.empty() ? Json(nullptr) : Json(plan.runDate)}});
}

std::string reviewPlanJson(const std::string& name, const std::string& firstDate,
                           const std::string& todayKey) {
  const auto today = validDate(todayKey);
  // Only today is checked here; name and firstDate go to tasks::reviewPlan as given.
  if (!today) return error(kBadToday);
  Json steps = Json::array();
  for (const auto& s : tasks::reviewPlan(name, firstDate, *today)) {
    steps.push_back(
        Json{{"step", s.step}, {"offset", s.offset}, {"date", s.date}, {"content", s.content}});
  }
  // Steps keep the order tasks::reviewPlan yields them, and a plan with no steps answers an empty
  // list.
  return okOrdered(steps);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_postpone) {
  using emscripten::function;
  function("postponeWindow", &postponeWindowJson);
  function("rollRecurringTask", &rollRecurringTaskJson);
  function("planAutoPostpone", &planAutoPostponeJson);
  function("reviewPlan", &reviewPlanJson);
}
