// The WebAssembly boundary for habit check-ins: the habit panel, the calendar's day counts and a
// day's check-in chips each in one call over the whole habit list (JSON text), and the weekly
// target a create or an update saves. Malformed input gives an empty text, which
// web/src/core/habits.ts turns into an error.

#include <emscripten/bind.h>

#include <cmath>
#include <optional>
#include <string>

#include "modules/habits.h"

EMSCRIPTEN_BINDINGS(tessaly_habits) {
  using emscripten::function;
  function(
      "habitBoard", +[](const std::string& habitsJson, const std::string& today) {
        return tessaly::modules::habitBoardJson(habitsJson, today).value_or("");
      });
  function(
      "habitDayCounts", +[](const std::string& habitsJson, const std::string& datesJson) {
        return tessaly::modules::habitDayCountsJson(habitsJson, datesJson).value_or("");
      });
  function(
      "habitDay", +[](const std::string& habitsJson, const std::string& date) {
        return tessaly::modules::habitDayJson(habitsJson, date).value_or("");
      });
  // A target that was not given crosses as NaN.
  function(
      "habitWeeklyTarget", +[](const std::string& schedule, double given, double fallback) {
        return tessaly::modules::weeklyTargetFor(
            schedule, std::isnan(given) ? std::nullopt : std::optional(given), fallback);
      });
}
