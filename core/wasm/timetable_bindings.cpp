// The WebAssembly boundary for the class timetable. Each screen asks once: the page's whole week
// table, a whole grid's days, one clash check per save. Lists and records cross as JSON text;
// nothing throws across the boundary: malformed input gives an empty text (or NaN for a week
// number), which web/src/core/timetable.ts turns into an error or null.

#include <emscripten/bind.h>

#include <cmath>
#include <limits>
#include <string>

#include "modules/timetable.h"

namespace {

using namespace tessaly::modules;

double orNaN(std::optional<int> value) {
  return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

std::optional<int> weekOf(double week) {
  if (!std::isfinite(week)) return std::nullopt;
  return static_cast<int>(std::fmax(std::fmin(week, 1e6), -1e6));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_timetable) {
  using emscripten::function;
  function(
      "timetableWeekNumber", +[](const std::string& termStart, const std::string& date) {
        return orNaN(weekNumber(termStart, date));
      });
  // `week` NaN stands for no week number; `pattern` is the record's text (any other reads "all").
  function(
      "timetableVisibleInWeek", +[](const std::string& pattern, double week, int termWeeks) {
        return visibleInWeek(weekPatternOf(Json(pattern)), weekOf(week), termWeeks);
      });
  function(
      "timetablePatternsOverlap", +[](const std::string& a, const std::string& b) {
        return patternsOverlap(weekPatternOf(Json(a)), weekPatternOf(Json(b)));
      });
  function(
      "timetableValidPeriods",
      +[](const std::string& periods) { return validPeriodsJson(periods).value_or(false); });
  function(
      "timetablePeriods", +[](const std::string& config) { return periodsJson(config); });
  function(
      "timetableTermWeeks",
      +[](const std::string& text) { return orNaN(termWeeksFromInput(text)); });
  function(
      "timetableDays",
      +[](const std::string& dates, const std::string& courses, const std::string& config) {
        return coursesOnDaysJson(dates, courses, config).value_or("");
      });
  function(
      "timetableWeek",
      +[](const std::string& courses, const std::string& config, const std::string& today) {
        return weekTableJson(courses, config, today).value_or("");
      });
  function(
      "timetableClashes", +[](const std::string& courses, const std::string& candidate) {
        return clashesJson(courses, candidate).value_or("");
      });
}
