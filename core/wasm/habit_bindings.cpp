// The WebAssembly boundary for habit check-ins: the habit panel, the calendar's day counts and a
// day's check-in chips each in one call over the whole habit list (JSON text), and the weekly
// target a create or an update saves. Answers follow core/wasm/result.h.
// A habit counts from the local day it was created on; the page's zone comes in as a function
// from epoch milliseconds to the date key JavaScript's Date shows for that moment.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/habits.h"
#include "wasm/result.h"

namespace {

using emscripten::val;
using tessaly::wasm::okJsonOr;
namespace calendar = tessaly::calendar;
namespace modules = tessaly::modules;

constexpr const char* kRefused = "not a habit list and date key";

modules::LocalDayOf localDayOf(val dateKeyOf) {
  return [dateKeyOf](std::int64_t ms) -> std::int64_t {
    const auto date = calendar::parseDateKey(dateKeyOf(static_cast<double>(ms)).as<std::string>());
    // A moment the page cannot date is treated as before every day, so the habit counts always.
    return date ? calendar::daysFromCivil(*date) : std::numeric_limits<std::int64_t>::min();
  };
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_habits) {
  using emscripten::function;
  function(
      "habitBoard", +[](const std::string& habitsJson, const std::string& today, val dateKeyOf) {
        return okJsonOr(modules::habitBoardJson(habitsJson, today, localDayOf(dateKeyOf)),
                        kRefused);
      });
  function(
      "habitDayCounts",
      +[](const std::string& habitsJson, const std::string& datesJson, val dateKeyOf) {
        return okJsonOr(modules::habitDayCountsJson(habitsJson, datesJson, localDayOf(dateKeyOf)),
                        "not a habit list and a list of date keys");
      });
  function(
      "habitDay", +[](const std::string& habitsJson, const std::string& date, val dateKeyOf) {
        return okJsonOr(modules::habitDayJson(habitsJson, date, localDayOf(dateKeyOf)), kRefused);
      });
  // Every schedule and number has a target. A target that was not given goes in as NaN.
  function(
      "habitWeeklyTarget", +[](const std::string& schedule, double given, double fallback) {
        return modules::weeklyTargetFor(
            schedule, std::isnan(given) ? std::nullopt : std::optional(given), fallback);
      });
}
