// The WebAssembly boundary for the class timetable. Each screen asks once: the page's whole week
// table, a whole grid's days, one clash check per save. Lists and records cross as JSON text;
// answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "modules/timetable.h"
#include "wasm/result.h"

namespace {

using namespace tessaly::modules;
using tessaly::wasm::error;
using tessaly::wasm::ok;
using tessaly::wasm::okJson;
using tessaly::wasm::okJsonOr;

std::optional<int> weekOf(double week) {
  if (!std::isfinite(week)) return std::nullopt;
  return static_cast<int>(std::fmax(std::fmin(week, 1e6), -1e6));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_timetable) {
  using emscripten::function;
  function(
      "timetableWeekNumber", +[](const std::string& termStart, const std::string& date) {
        const auto week = weekNumber(termStart, date);
        return week ? ok(*week) : error("not a term start and a date key");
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
  // Any text is a template that passes the check or is not.
  function(
      "timetableValidPeriods",
      +[](const std::string& periods) { return validPeriodsJson(periods).value_or(false); });
  // The position of the first row starting before the row above it ends, or -1.
  function(
      "timetablePeriodOutOfOrder",
      +[](const std::string& periods) { return periodOutOfOrderJson(periods).value_or(-1); });
  function(
      "timetableCourseTimes", +[](const std::string& start, const std::string& end) {
        switch (courseTimes(start, end)) {
          case CourseTimes::NotClockTimes:
            return std::string("not_clock_times");
          case CourseTimes::EndNotAfterStart:
            return std::string("end_not_after_start");
          case CourseTimes::Valid:
            break;
        }
        return std::string("valid");
      });
  function(
      "timetablePeriods", +[](const std::string& config) { return okJson(periodsJson(config)); });
  function(
      "timetableTermWeeks", +[](const std::string& text) {
        const auto weeks = termWeeksFromInput(text);
        return weeks ? ok(*weeks) : error("not a number of weeks from 1 to 60");
      });
  function(
      "timetableDays",
      +[](const std::string& dates, const std::string& courses, const std::string& config) {
        return okJsonOr(coursesOnDaysJson(dates, courses, config),
                        "not a list of date keys, a course list and a configuration");
      });
  function(
      "timetableWeek",
      +[](const std::string& courses, const std::string& config, const std::string& today) {
        return okJsonOr(weekTableJson(courses, config, today),
                        "not a course list, a configuration and a date key");
      });
  function(
      "timetableClashes", +[](const std::string& courses, const std::string& candidate) {
        return okJsonOr(clashesJson(courses, candidate), "not a course list and a course");
      });
}
