// The WebAssembly boundary for date keys. Numbers and texts cross as they are, records and lists
// as JSON text. Nothing may throw across it: a malformed argument gives the documented error
// value (NaN for a number, an empty text for a text, -1 for a weekday) and web/src/core turns
// those into null.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "calendar/civil.h"
#include "calendar/date_key.h"

namespace {

using namespace tessaly::calendar;

std::string coreVersion() {
  return "0.2.7";
}

double dayDiffOrNaN(const std::string& a, const std::string& b) {
  const auto d = dayDiff(a, b);
  return d ? static_cast<double>(*d) : std::nan("");
}

std::string addDaysOrEmpty(const std::string& key, double n) {
  if (!std::isfinite(n)) return {};
  return addDays(key, static_cast<std::int64_t>(n)).value_or("");
}

std::string dateKeyOrEmpty(int year, int month, int day) {
  return isValidCivil(year, month, day) ? toDateKey(CivilDate{year, month, day}) : std::string();
}

int dayOfWeekOrMinusOne(const std::string& key) {
  const auto d = parseDateKey(key);
  return d ? dayOfWeek(daysFromCivil(*d)) : -1;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_dates) {
  emscripten::function("coreVersion", &coreVersion);
  emscripten::function("dateKey", &dateKeyOrEmpty);
  emscripten::function("dayDiff", &dayDiffOrNaN);
  emscripten::function("addDays", &addDaysOrEmpty);
  emscripten::function(
      "isValidDateKey", +[](const std::string& key) { return isValidDateKey(key); });
  emscripten::function("dayOfWeek", &dayOfWeekOrMinusOne);
  emscripten::function(
      "isLeapYear", +[](int year) { return isLeapYear(year); });
}
