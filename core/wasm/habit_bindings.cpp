// The WebAssembly boundary for habit check-ins: the habit panel, the calendar's day counts and a
// day's check-in chips each in one call over the whole habit list (JSON text), and the weekly
// target a create or an update saves. Answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <optional>
#include <string>

#include "modules/habits.h"
#include "wasm/result.h"

namespace {

using tessaly::wasm::okJsonOr;
namespace modules = tessaly::modules;

constexpr const char* kRefused = "not a habit list and date key";

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_habits) {
  using emscripten::function;
  function(
      "habitBoard", +[](const std::string& habitsJson, const std::string& today) {
        return okJsonOr(modules::habitBoardJson(habitsJson, today), kRefused);
      });
  function(
      "habitDayCounts", +[](const std::string& habitsJson, const std::string& datesJson) {
        return okJsonOr(modules::habitDayCountsJson(habitsJson, datesJson),
                        "not a habit list and a list of date keys");
      });
  function(
      "habitDay", +[](const std::string& habitsJson, const std::string& date) {
        return okJsonOr(modules::habitDayJson(habitsJson, date), kRefused);
      });
  // Every schedule and number has a target. A target that was not given goes in as NaN.
  function(
      "habitWeeklyTarget", +[](const std::string& schedule, double given, double fallback) {
        return modules::weeklyTargetFor(
            schedule, std::isnan(given) ? std::nullopt : std::optional(given), fallback);
      });
}
