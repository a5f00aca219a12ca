// The WebAssembly boundary for the task filter, the tag counts and the quadrants. A screen's whole
// list of tasks crosses as JSON text in one call; answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <string>

#include "calendar/date_key.h"
#include "tasks/task_filter.h"
#include "wasm/result.h"

namespace {

using namespace tessaly;
using wasm::error;
using wasm::okJsonOr;

constexpr const char* kNotTasks = "not a list of tasks";

std::string matchesFilterAnswer(const std::string& tasksJson, const std::string& filterJson) {
  const auto filter =
      tasks::parseTaskFilter(nlohmann::ordered_json::parse(filterJson, nullptr, false));
  if (!filter) return error("not a task filter");
  return okJsonOr(tasks::matchesFilterJson(tasksJson, filterJson), kNotTasks);
}

std::string quadrantsAnswer(const std::string& tasksJson, const std::string& today) {
  if (!calendar::isValidDateKey(today)) return error("today is not a date key");
  return okJsonOr(tasks::quadrantsJson(tasksJson, today), kNotTasks);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_task_filter) {
  using emscripten::function;
  function("matchesFilter", &matchesFilterAnswer);
  function(
      "tagCounts", +[](const std::string& tasksJson) {
        return okJsonOr(tasks::tagCountsJson(tasksJson), kNotTasks);
      });
  function("quadrants", &quadrantsAnswer);
}
