// The WebAssembly boundary for the statistics page and the year view's shades: every figure of
// the page in one call over the task and focus lists (line forms of modules/statistics.h, as text
// or UTF-8 bytes), the tasks' creation moments and the anniversary records; the upcoming milestones
// alone, for when only the anniversaries change; and a year's completed counts with their levels.
// Answers follow core/wasm/result.h.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <string>

#include "modules/statistics.h"
#include "wasm/result.h"

namespace {

using tessaly::wasm::error;
using tessaly::wasm::okJsonOr;
namespace statistics = tessaly::statistics;

// `created` is a Float64Array (or a list of numbers), copied into the wasm memory in one step.
std::string figures(const std::string& taskList, const emscripten::val& created,
                    const std::string& focusList, const std::string& anniversariesJson,
                    const std::string& today, const std::string& dayStartsJson) {
  if (!created.isArray() && !created.instanceof (emscripten::val::global("Float64Array")))
    return error("the creation moments are no list of numbers");
  const auto moments = emscripten::convertJSArrayToNumberVector<double>(created);
  return okJsonOr(statistics::figuresJson(taskList, moments, focusList, anniversariesJson, today,
                                          dayStartsJson),
                  "not a task list with its moments, a focus list, an anniversary list, a date "
                  "key and the day starts");
}

std::string yearCompletions(const std::string& taskList, double year) {
  if (!std::isfinite(year) || std::trunc(year) != year || year < 1 || year > 9999)
    return error("not a year");
  return okJsonOr(statistics::yearCompletionsJson(taskList, static_cast<int>(year)),
                  "not a task list");
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_statistics) {
  using emscripten::function;
  function("statisticsFigures", &figures);
  function(
      "statisticsUpcoming", +[](const std::string& anniversariesJson, const std::string& today) {
        return okJsonOr(statistics::upcomingJson(anniversariesJson, today),
                        "not an anniversary list and a date key");
      });
  function("statisticsYearCompletions", &yearCompletions);
}
