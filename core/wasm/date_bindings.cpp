// The WebAssembly boundary for date keys, month arithmetic, grids and repeat rules. Numbers and
// texts cross as they are, lists and records as JSON text, date-times as
// "YYYY-MM-DD HH:MM:SS.mmm". Nothing may throw across it: a malformed argument gives the
// documented error value (NaN for a number, an empty text for a text, -1 for a weekday) and
// web/src/core turns those into null.

#include <emscripten/bind.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "calendar/recurrence.h"

namespace {

using namespace tessaly::calendar;
using Json = nlohmann::json;

std::string coreVersion() {
  return "0.2.7";
}

double dayDiffOrNaN(const std::string& a, const std::string& b) {
  const auto d = dayDiff(a, b);
  return d ? static_cast<double>(*d) : std::nan("");
}

bool isWhole(double n) {
  return std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 1e7;
}

std::string addDaysOrEmpty(const std::string& key, double n) {
  if (!isWhole(n)) return {};
  return addDays(key, static_cast<std::int64_t>(n)).value_or("");
}

std::string addMonthsOrEmpty(const std::string& key, double n) {
  const auto d = parseDateKey(key);
  if (!d || !isWhole(n) || std::fabs(n) > 120000) return {};
  return toDateKey(addMonths(*d, static_cast<int>(n)));
}

std::string addYearsOrEmpty(const std::string& key, double n) {
  const auto d = parseDateKey(key);
  if (!d || !isWhole(n) || std::fabs(n) > 10000) return {};
  return toDateKey(addYears(*d, static_cast<int>(n)));
}

std::string dateKeyOrEmpty(int year, int month, int day) {
  return isValidCivil(year, month, day) ? toDateKey(CivilDate{year, month, day}) : std::string();
}

// The three numbers of a key, rolled over like a JavaScript Date, as [y, m, d]; "" if malformed.
std::string parseDateKeyJson(const std::string& key) {
  const auto d = parseDateKey(key);
  return d ? Json::array({d->year, d->month, d->day}).dump() : std::string();
}

int dayOfWeekOrMinusOne(const std::string& key) {
  const auto d = parseDateKey(key);
  return d ? dayOfWeek(daysFromCivil(*d)) : -1;
}

std::string monthRangeJson(const std::string& key) {
  const auto d = parseDateKey(key);
  if (!d) return {};
  const auto [first, last] = monthRange(*d);
  return Json::array({first, last}).dump();
}

std::string lastDayOfMonthKey(const std::string& monthKey) {
  const auto m = parseMonthKey(monthKey);
  return m ? toDateKey(lastDayOfMonth(m->year, m->month)) : std::string();
}

std::string nthWeekdayKey(int year, int month, int n, int isoWeekday) {
  const auto d = nthWeekdayOfMonth(year, month, n, isoWeekday);
  return d ? toDateKey(*d) : std::string();
}

// hiddenMask: bit d set hides day-of-week d (0 = Sunday).
std::string gridDaysJson(const std::string& monthKey, int weeks, int hiddenMask,
                         const std::string& todayKey) {
  const auto m = parseMonthKey(monthKey);
  const auto today = parseDateKey(todayKey);
  if (!m || !today || weeks < 0 || weeks > 520) return {};
  Json keys = Json::array();
  for (const auto d :
       gridDays(*m, weeks, static_cast<WeekdaySet>(hiddenMask) & 0x7f, daysFromCivil(*today)))
    keys.push_back(toDateKey(d));
  return keys.dump();
}

std::string weekViewStartKey(const std::string& monthKey, const std::string& todayKey) {
  const auto m = parseMonthKey(monthKey);
  const auto today = parseDateKey(todayKey);
  if (!m || !today) return {};
  return toDateKey(weekViewStart(*m, daysFromCivil(*today)));
}

std::string nextOccurrenceText(const std::string& from, const std::string& rule) {
  const auto t = parseDateTime(from);
  if (!t) return {};
  const auto next = nextOccurrence(*t, rule);
  return next ? formatDateTime(*next) : std::string();
}

std::string parseCustomRuleJson(const std::string& rule) {
  const auto r = parseCustomRule(rule);
  if (!r) return {};
  switch (r->kind) {
    case RecurrenceRule::Kind::MonthlyLast:
      return Json{{"kind", "monthly_last"}}.dump();
    case RecurrenceRule::Kind::EveryNDays:
      return Json{{"kind", "every_n_days"}, {"n", r->n}}.dump();
    case RecurrenceRule::Kind::YearlyNthWeek:
      return Json{{"kind", "yearly_nth_week"},
                  {"month", r->month},
                  {"week", r->week},
                  {"weekday", r->weekday}}
          .dump();
  }
  return {};
}

// kind: "monthly_last", "every_n_days" (a = n) or "yearly_nth_week" (a, b, c = month, week,
// weekday); values are clamped into their ranges. "" for an unknown kind.
std::string customRuleTextOf(const std::string& kind, int a, int b, int c) {
  RecurrenceRule r;
  if (kind == "monthly_last") {
    r.kind = RecurrenceRule::Kind::MonthlyLast;
  } else if (kind == "every_n_days") {
    r.kind = RecurrenceRule::Kind::EveryNDays;
    r.n = a;
  } else if (kind == "yearly_nth_week") {
    r.kind = RecurrenceRule::Kind::YearlyNthWeek;
    r.month = a;
    r.week = b;
    r.weekday = c;
  } else {
    return {};
  }
  return customRuleText(r);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_dates) {
  using emscripten::function;
  function("coreVersion", &coreVersion);
  function("dateKey", &dateKeyOrEmpty);
  function("parseDateKey", &parseDateKeyJson);
  function("dayDiff", &dayDiffOrNaN);
  function("addDays", &addDaysOrEmpty);
  function("addMonths", &addMonthsOrEmpty);
  function("addYears", &addYearsOrEmpty);
  function(
      "isValidDateKey", +[](const std::string& key) { return isValidDateKey(key); });
  function("dayOfWeek", &dayOfWeekOrMinusOne);
  function(
      "isLeapYear", +[](int year) { return isLeapYear(year); });
  function("monthRange", &monthRangeJson);
  function("lastDayOfMonth", &lastDayOfMonthKey);
  function("nthWeekdayOfMonth", &nthWeekdayKey);
  function("gridDays", &gridDaysJson);
  function("weekViewStart", &weekViewStartKey);
  function("nextOccurrence", &nextOccurrenceText);
  function("parseCustomRule", &parseCustomRuleJson);
  function(
      "isCustomRule", +[](const std::string& rule) { return isCustomRule(rule); });
  function("customRuleText", &customRuleTextOf);
  function(
      "recurrenceLabel", +[](const std::string& rule) { return recurrenceLabel(rule); });
}
