// The WebAssembly boundary for date keys, month arithmetic, grids and repeat rules. Numbers and
// texts go in as they are, lists and records as JSON text, date-times as
// "YYYY-MM-DD HH:MM:SS.mmm"; answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "calendar/recurrence.h"
#include "wasm/result.h"

namespace {

using namespace tessaly::calendar;
using tessaly::wasm::error;
using tessaly::wasm::ok;
using Json = nlohmann::json;

// Error texts shared by every answer that parses a date key or a month key.
constexpr const char* kBadKey = "not a date key";
constexpr const char* kBadMonth = "not a month key";

std::string coreVersion() {
  return "0.2.7";
}

// JavaScript numbers arrive as doubles. NaN, infinities, fractions such as 2.5 and magnitudes of
// 1e7 or more are refused, so the integer casts that follow stay in range.
bool isWhole(double n) {
  return std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 1e7;
}

std::string dayDiffAnswer(const std::string& a, const std::string& b) {
  const auto d = dayDiff(a, b);
  return d ? ok(*d) : error(kBadKey);
}

std::string addDaysAnswer(const std::string& key, double n) {
  if (!isWhole(n)) return error("not a whole number of days");
  // Here a bad count is reported before the key is looked at, which is the reverse of the month
  // and year answers.
  const auto next = addDays(key, static_cast<std::int64_t>(n));
  return next ? ok(*next) : error(kBadKey);
}

std::string addMonthsAnswer(const std::string& key, double n) {
  const auto d = parseDateKey(key);
  if (!d) return error(kBadKey);
  // The key is checked first, so a bad key wins over a bad count. The limit of 120000 months is
  // the same 10000 years that addYearsAnswer allows.
  if (!isWhole(n) || std::fabs(n) > 120000) return error("not a whole number of months");
  return ok(toDateKey(addMonths(*d, static_cast<int>(n))));
}

std::string addYearsAnswer(const std::string& key, double n) {
  const auto d = parseDateKey(key);
  if (!d) return error(kBadKey);
  if (!isWhole(n) || std::fabs(n) > 10000) return error("not a whole number of years");
  return ok(toDateKey(addYears(*d, static_cast<int>(n))));
}

std::string dateKeyAnswer(int year, int month, int day) {
  const auto key = dateKeyOf(year, month, day);
  // Each part arrives as a JavaScript number, and dateKeyOf decides whether the three name a real
  // day.
  return key ? ok(*key) : error("no such day");
}

std::string splitDateKeyAnswer(const std::string& key) {
  const auto d = splitDateKey(key);
  // The split comes back as an object with named parts, unlike the array from parseDateKeyAnswer.
  return d ? ok(Json{{"year", d->year}, {"month", d->month}, {"day", d->day}}) : error(kBadKey);
}

// The three numbers of a key, rolled over like a JavaScript Date, as [y, m, d].
std::string parseDateKeyAnswer(const std::string& key) {
  const auto d = parseDateKey(key);
  return d ? ok(Json::array({d->year, d->month, d->day})) : error(kBadKey);
}

std::string dayOfWeekAnswer(const std::string& key) {
  const auto d = parseDateKey(key);
  // The weekday is taken from the day number that daysFromCivil gives.
  return d ? ok(dayOfWeek(daysFromCivil(*d))) : error(kBadKey);
}

std::string monthRangeAnswer(const std::string& key) {
  const auto d = parseDateKey(key);
  if (!d) return error(kBadKey);
  const auto [first, last] = monthRange(*d);
  return ok(Json::array({first, last}));
}

std::string lastDayOfMonthAnswer(const std::string& monthKey) {
  const auto m = parseMonthKey(monthKey);
  return m ? ok(toDateKey(lastDayOfMonth(m->year, m->month))) : error(kBadMonth);
}

// null when the month has no such weekday (a fifth Monday); an error for numbers out of range.
std::string nthWeekdayAnswer(int year, int month, int n, int isoWeekday) {
  // The ranges are checked here, so nthWeekdayOfMonth only sees n from 1 to 5 and ISO weekdays
  // from 1 to 7.
  if (month < 1 || month > 12 || n < 1 || n > 5 || isoWeekday < 1 || isoWeekday > 7)
    return error("month, week or weekday out of range");
  const auto d = nthWeekdayOfMonth(year, month, n, isoWeekday);
  return ok(d ? Json(toDateKey(*d)) : Json(nullptr));
}

// hiddenMask: bit d set hides day-of-week d (0 = Sunday).
std::string gridDaysAnswer(const std::string& monthKey, int weeks, int hiddenMask,
                           const std::string& todayKey) {
  const auto m = parseMonthKey(monthKey);
  const auto today = parseDateKey(todayKey);
  // The month is checked before today, so when both are bad the month error is the one returned.
  if (!m) return error(kBadMonth);
  if (!today) return error(kBadKey);
  // Only 0 to 520 weeks are accepted; how many keys come back depends on gridDays and on the
  // hidden days.
  if (weeks < 0 || weeks > 520) return error("weeks out of range");
  Json keys = Json::array();
  // Masking with 0x7f keeps only the seven weekday bits, so a mask of 0x81 hides Sunday alone.
  for (const auto d :
       gridDays(*m, weeks, static_cast<WeekdaySet>(hiddenMask) & 0x7f, daysFromCivil(*today)))
    keys.push_back(toDateKey(d));
  return ok(keys);
}

std::string weekViewStartAnswer(const std::string& monthKey, const std::string& todayKey) {
  const auto m = parseMonthKey(monthKey);
  const auto today = parseDateKey(todayKey);
  // The checks run in the same order as in gridDaysAnswer, month before today.
  if (!m) return error(kBadMonth);
  if (!today) return error(kBadKey);
  return ok(toDateKey(weekViewStart(*m, daysFromCivil(*today))));
}

// null when the rule gives no next occurrence.
std::string nextOccurrenceAnswer(const std::string& from, const std::string& rule) {
  const auto t = parseDateTime(from);
  // A malformed date-time is an error, while a rule with no next occurrence is still ok, with
  // null.
  if (!t) return error("not a date-time");
  const auto next = nextOccurrence(*t, rule);
  return ok(next ? Json(formatDateTime(*next)) : Json(nullptr));
}

// null for a rule that is no custom rule.
std::string parseCustomRuleAnswer(const std::string& rule) {
  const auto r = parseCustomRule(rule);
  if (!r) return ok(nullptr);
  // The kind names written here are the ones customRuleTextAnswer accepts, so a parsed rule's
  // fields can be sent back as kind and a, b, c.
  switch (r->kind) {
    case RecurrenceRule::Kind::MonthlyLast:
      return ok(Json{{"kind", "monthly_last"}});
    case RecurrenceRule::Kind::EveryNDays:
      return ok(Json{{"kind", "every_n_days"}, {"n", r->n}});
    case RecurrenceRule::Kind::YearlyNthWeek:
      return ok(Json{{"kind", "yearly_nth_week"},
                     {"month", r->month},
                     {"week", r->week},
                     {"weekday", r->weekday}});
    case RecurrenceRule::Kind::LunarYearly:
      return ok(
          Json{{"kind", "lunar_yearly"}, {"month", r->month}, {"leap", r->leap}, {"day", r->day}});
    case RecurrenceRule::Kind::LunarMonthly:
      return ok(Json{{"kind", "lunar_monthly"}, {"day", r->day}});
    case RecurrenceRule::Kind::Workdays:
      return ok(Json{{"kind", "workdays"}});
  }
  // Reached only when the kind is none of the cases above.
  return ok(nullptr);
}

// kind: "monthly_last", "every_n_days" (a = n), "yearly_nth_week" (a, b, c = month, week,
// weekday), "lunar_yearly" (a, b, c = month, leap 0 or 1, day), "lunar_monthly" (a = day) or
// "workdays"; values are clamped into their ranges.
std::string customRuleTextAnswer(const std::string& kind, int a, int b, int c) {
  RecurrenceRule r;
  // Fields that a kind does not name keep RecurrenceRule's own defaults, and the unused numbers
  // are ignored.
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
  } else if (kind == "lunar_yearly") {
    r.kind = RecurrenceRule::Kind::LunarYearly;
    r.month = a;
    // Any nonzero b counts as a leap month.
    r.leap = b != 0;
    r.day = c;
  } else if (kind == "lunar_monthly") {
    r.kind = RecurrenceRule::Kind::LunarMonthly;
    r.day = a;
  } else if (kind == "workdays") {
    r.kind = RecurrenceRule::Kind::Workdays;
  } else {
    return error("not a custom rule kind");
  }
  return ok(customRuleText(r));
}

// For a list of records with `recurrence`, `count`, `fired_count` and `finished`, the repeat text
// of each, in order.
std::string repeatTextsAnswer(const std::string& recordsJson) {
  // Parsed without exceptions, so bad JSON gives a discarded value. That value is not an array, so
  // it gets the same error as an object or a number would.
  const auto list = nlohmann::ordered_json::parse(recordsJson, nullptr, false);
  if (!list.is_array()) return error("not a list");
  Json texts = Json::array();
  // One text per record, in input order, so the caller can pair them by index.
  for (const auto& record : list) texts.push_back(repeatTextOf(record));
  return ok(texts);
}

}  // namespace

// Each registered name is what JavaScript calls, and the lambdas need the unary + to become
// function pointers.
EMSCRIPTEN_BINDINGS(tessaly_dates) {
  using emscripten::function;
  function("coreVersion", &coreVersion);
  function("dateKey", &dateKeyAnswer);
  function("splitDateKey", &splitDateKeyAnswer);
  function("parseDateKey", &parseDateKeyAnswer);
  function("dayDiff", &dayDiffAnswer);
  function("addDays", &addDaysAnswer);
  function("addMonths", &addMonthsAnswer);
  function("addYears", &addYearsAnswer);
  function(
      "isValidDateKey", +[](const std::string& key) { return isValidDateKey(key); });
  function("dayOfWeek", &dayOfWeekAnswer);
  function(
      "isLeapYear", +[](int year) { return isLeapYear(year); });
  function("monthRange", &monthRangeAnswer);
  function("lastDayOfMonth", &lastDayOfMonthAnswer);
  function("nthWeekdayOfMonth", &nthWeekdayAnswer);
  function("gridDays", &gridDaysAnswer);
  function("weekViewStart", &weekViewStartAnswer);
  function("nextOccurrence", &nextOccurrenceAnswer);
  function("parseCustomRule", &parseCustomRuleAnswer);
  function(
      "isCustomRule", +[](const std::string& rule) { return isCustomRule(rule); });
  function("customRuleText", &customRuleTextAnswer);
  function(
      "recurrenceLabel", +[](const std::string& rule) { return recurrenceLabel(rule); });
  function("repeatTexts", &repeatTextsAnswer);
}
