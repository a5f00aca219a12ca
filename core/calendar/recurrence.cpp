/*
 * Parses the rule texts of repeating items into RecurrenceRule values, prints them back, labels
 * them, and steps a date and time to its next occurrence. nextOccurrence handles the four plain
 * rules itself and sends every other text through parseCustomRule, so a text that does not parse
 * never advances. The lunar rules walk the month tables of the lunar calendar through the helpers
 * in the unnamed namespace, while the workday rule asks the holiday calendar one day at a time.
 * repeatText builds its row text from recurrenceLabel, which reads rules with the same parser.
 * Every result keeps the time of day of `from`, because dates are swapped in with withDate.
 */
#include "calendar/recurrence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "calendar/date_math.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"
#include "store/record_fields.h"

namespace tessaly::calendar {
namespace {

// The prefixed rules put their number part directly after the prefix, while kWorkdays has no
// number and must match the whole text.
constexpr std::string_view kEveryNDays = "every_n_days:";
constexpr std::string_view kYearlyNthWeek = "yearly_nth_week:";
constexpr std::string_view kLunarYearly = "lunar_yearly:";
constexpr std::string_view kLunarMonthly = "lunar_monthly:";
constexpr std::string_view kWorkdays = "workdays";
// Indexed by ISO weekday minus one, so 1 gives Monday's name and 7 gives Sunday's.
constexpr std::array<std::string_view, 7> kIsoWeekdayNames = {"周一", "周二", "周三", "周四",
                                                              "周五", "周六", "周日"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of 1..maxDigits digits starting at `pos`; advances `pos` past it.
std::optional<int> readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
  std::size_t end = pos;
  int value = 0;
  // The digit limit ends the read even when more digits follow: "every_n_days:1000" reads 100 and
  // leaves pos on the last 0, and the caller then rejects the text because pos is not at its end.
  while (end < text.size() && isDigit(text[end]) && end - pos < maxDigits)
    value = value * 10 + (text[end++] - '0');
  // A text with no digit here, such as "every_n_days:" alone, leaves pos where it was and yields
  // absent.
  if (end == pos) return std::nullopt;
  pos = end;
  return value;
}

// Only the date is replaced, so hour, minute, second and millisecond carry over from `t`.
CivilDateTime withDate(const CivilDateTime& t, const CivilDate& d) {
  CivilDateTime out = t;
  out.date = d;
  return out;
}

// Goes through day numbers, so month and year ends are crossed: 2025-01-31 plus 1 gives
// 2025-02-01.
CivilDateTime plusDays(const CivilDateTime& t, int n) {
  return withDate(t, civilFromDays(daysFromCivil(t.date) + n));
}

// The comparison is strict, so an equal date and time give false; the searches below rely on this
// to return only results strictly after `from`.
bool later(const CivilDateTime& a, const CivilDateTime& b) {
  const auto da = daysFromCivil(a.date);
  const auto db = daysFromCivil(b.date);
  if (da != db) return da > db;
  return std::tie(a.hour, a.minute, a.second, a.millisecond) >
         std::tie(b.hour, b.minute, b.second, b.millisecond);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The months of one lunar year in order, leap month included; empty out of range.
std::vector<LunarMonth> lunarMonthsOfYear(int lunarYear) {
  std::vector<LunarMonth> months;
  // A lunar year spans two Gregorian years, and each Gregorian year's facts list every lunar month
  // it touches, so a month that runs over New Year appears in both lists. The strictly-later-start
  // test keeps that month once and keeps the months in order.
  for (int gregorian : {lunarYear, lunarYear + 1}) {
    const LunarYearFacts* facts = lunarYearFacts(gregorian);
    // One missing Gregorian year makes the whole result empty rather than returning part of a
    // lunar year.
    if (!facts) return {};
    for (const LunarMonth& m : facts->months)
      if (m.year == lunarYear && (months.empty() || m.start > months.back().start))
        months.push_back(m);
  }
  return months;
}

// Day `day` of a lunar month, or its last day when the month is shorter.
CivilDate dayOfLunarMonth(const LunarMonth& m, int day) {
  // Worked example: day 30 of a 29-day month that starts on day number s gives s + 28, which is
  // the month's last day.
  return civilFromDays(m.start + std::min(day, m.days) - 1);
}

std::optional<CivilDateTime> nextLunarYearly(const CivilDateTime& from, const RecurrenceRule& r) {
  const auto start = lunarDate(from.date);
  if (!start) return std::nullopt;
  // Covers the lunar year of `from` and the three years after it, and returns the first candidate
  // strictly after `from`, so a rule day already past in this lunar year moves on to the next
  // year.
  for (int year = start->year; year < start->year + 4; ++year) {
    const auto months = lunarMonthsOfYear(year);
    const LunarMonth* target = nullptr;
    for (const LunarMonth& m : months) {
      if (m.number != r.month) continue;
      // An ordinary rule matches only the non-leap month of its number. A leap rule first takes
      // the ordinary month as a fallback, and the leap month, listed after it, then overwrites
      // that fallback.
      if (m.leap == r.leap) target = &m;
      // A leap month's day falls in the ordinary month in years without that leap month.
      if (!m.leap && r.leap && !target) target = &m;
    }
    if (!target) continue;
    const CivilDateTime at = withDate(from, dayOfLunarMonth(*target, r.day));
    if (later(at, from)) return at;
  }
  return std::nullopt;
}

std::optional<CivilDateTime> nextLunarMonthly(const CivilDateTime& from, const RecurrenceRule& r) {
  auto month = lunarMonthOf(from.date);
  // Tries the lunar month that holds `from`, then the months after it, and takes the first clamped
  // rule day that lies after `from`. Each next month is found from the day after the last day of
  // the current one.
  for (int i = 0; month && i < 3; ++i) {
    const CivilDateTime at = withDate(from, dayOfLunarMonth(*month, r.day));
    if (later(at, from)) return at;
    month = lunarMonthOf(civilFromDays(month->start + month->days));
  }
  return std::nullopt;
}

std::optional<CivilDateTime> nextWorkday(const CivilDateTime& from) {
  // Tries the 366 days after the date of `from` and returns the first one for which isWorkingDay
  // is true; the day of `from` itself is never tried.
  for (int i = 1; i <= 366; ++i) {
    const CivilDateTime at = plusDays(from, i);
    if (isWorkingDay(at.date)) return at;
  }
  return std::nullopt;
}

}  // namespace

// Every branch requires its digits to run to the end of the text, so trailing characters or blanks
// fail: "every_n_days:7x" and "workdays " both give absent.
std::optional<RecurrenceRule> parseCustomRule(std::string_view rule) {
  if (rule == "monthly_last") return RecurrenceRule{RecurrenceRule::Kind::MonthlyLast};
  if (rule.substr(0, kEveryNDays.size()) == kEveryNDays) {
    std::size_t pos = kEveryNDays.size();
    const auto n = readNumber(rule, pos, 3);
    // "every_n_days:0" and "every_n_days:1" are rejected here even though they read cleanly.
    if (!n || pos != rule.size() || *n < 2 || *n > 365) return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::EveryNDays};
    r.n = *n;
    return r;
  }
  if (rule.substr(0, kYearlyNthWeek.size()) == kYearlyNthWeek) {
    std::size_t pos = kYearlyNthWeek.size();
    const auto month = readNumber(rule, pos, 2);
    // Each dash is read with rule[pos++] only after checking that pos is inside the text, so
    // "yearly_nth_week:6" fails without reading past the end.
    if (!month || pos >= rule.size() || rule[pos++] != '-') return std::nullopt;
    const auto week = readNumber(rule, pos, 1);
    if (!week || pos >= rule.size() || rule[pos++] != '-') return std::nullopt;
    const auto weekday = readNumber(rule, pos, 1);
    if (!weekday || pos != rule.size()) return std::nullopt;
    // The ranges are checked after the shape: "yearly_nth_week:13-1-1" reads all three numbers and
    // then fails on month 13.
    if (*month < 1 || *month > 12 || *week < 1 || *week > 5 || *weekday < 1 || *weekday > 7)
      return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::YearlyNthWeek};
    r.month = *month;
    r.week = *week;
    r.weekday = *weekday;
    return r;
  }
  if (startsWith(rule, kLunarYearly)) {
    std::size_t pos = kLunarYearly.size();
    // An optional L right after the prefix marks the leap month: "lunar_yearly:L6-15" gives month
    // 6, leap true and day 15.
    const bool leap = pos < rule.size() && rule[pos] == 'L';
    if (leap) ++pos;
    const auto month = readNumber(rule, pos, 2);
    if (!month || pos >= rule.size() || rule[pos++] != '-') return std::nullopt;
    const auto day = readNumber(rule, pos, 2);
    if (!day || pos != rule.size() || *month < 1 || *month > 12 || *day < 1 || *day > 30)
      return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::LunarYearly};
    r.month = *month;
    r.leap = leap;
    r.day = *day;
    return r;
  }
  if (startsWith(rule, kLunarMonthly)) {
    std::size_t pos = kLunarMonthly.size();
    const auto day = readNumber(rule, pos, 2);
    if (!day || pos != rule.size() || *day < 1 || *day > 30) return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::LunarMonthly};
    r.day = *day;
    return r;
  }
  if (rule == kWorkdays) return RecurrenceRule{RecurrenceRule::Kind::Workdays};
  return std::nullopt;
}

bool isCustomRule(std::string_view rule) {
  return parseCustomRule(rule).has_value();
}

// Clamping keeps the output inside what parseCustomRule accepts, so every rule prints to a text
// that parses again; n = 1000 prints "every_n_days:365".
std::string customRuleText(const RecurrenceRule& rule) {
  switch (rule.kind) {
    case RecurrenceRule::Kind::MonthlyLast:
      return "monthly_last";
    case RecurrenceRule::Kind::EveryNDays:
      return std::string(kEveryNDays) + std::to_string(std::clamp(rule.n, 2, 365));
    case RecurrenceRule::Kind::YearlyNthWeek:
      return std::string(kYearlyNthWeek) + std::to_string(std::clamp(rule.month, 1, 12)) + "-" +
             std::to_string(std::clamp(rule.week, 1, 5)) + "-" +
             std::to_string(std::clamp(rule.weekday, 1, 7));
    case RecurrenceRule::Kind::LunarYearly:
      return std::string(kLunarYearly) + (rule.leap ? "L" : "") +
             std::to_string(std::clamp(rule.month, 1, 12)) + "-" +
             std::to_string(std::clamp(rule.day, 1, 30));
    case RecurrenceRule::Kind::LunarMonthly:
      return std::string(kLunarMonthly) + std::to_string(std::clamp(rule.day, 1, 30));
    case RecurrenceRule::Kind::Workdays:
      return std::string(kWorkdays);
  }
  return {};
}

// The plain rules are labelled before parsing, because parseCustomRule rejects them.
std::string recurrenceLabel(std::string_view rule) {
  if (rule == "daily") return "每天";
  if (rule == "weekly") return "每周";
  if (rule == "monthly") return "每月";
  if (rule == "yearly") return "每年";
  const auto custom = parseCustomRule(rule);
  if (!custom) return {};
  switch (custom->kind) {
    case RecurrenceRule::Kind::MonthlyLast:
      return "每月最后一天";
    case RecurrenceRule::Kind::EveryNDays:
      return "每 " + std::to_string(custom->n) + " 天";
    case RecurrenceRule::Kind::YearlyNthWeek:
      return "每年 " + std::to_string(custom->month) + " 月第 " + std::to_string(custom->week) +
             " 个" + std::string(kIsoWeekdayNames[static_cast<std::size_t>(custom->weekday - 1)]);
    case RecurrenceRule::Kind::LunarYearly:
      // A leap month is passed to lunarMonthName as its negated month number.
      return "农历每年" + lunarMonthName(custom->leap ? -custom->month : custom->month) + "月" +
             lunarDayName(custom->day);
    case RecurrenceRule::Kind::LunarMonthly:
      return "农历每月" + lunarDayName(custom->day);
    case RecurrenceRule::Kind::Workdays:
      return "法定工作日";
  }
  return {};
}

std::optional<CivilDateTime> nextOccurrence(const CivilDateTime& from, std::string_view rule) {
  const CivilDate& d = from.date;
  if (rule == "daily") return plusDays(from, 1);
  if (rule == "weekly") return plusDays(from, 7);
  if (rule == "monthly") {
    // The day is never moved to a month's end: a series on the 31st skips the shorter months.
    for (int i = 1; i <= 24; ++i) {
      const CivilDate first = addMonths(CivilDate{d.year, d.month, 1}, i);
      if (d.day <= daysInMonth(first.year, first.month))
        return withDate(from, CivilDate{first.year, first.month, d.day});
    }
    return std::nullopt;
  }
  if (rule == "yearly") {
    // Only a 29 February can fail a year. The longest gap between leap years is eight years, as
    // from 2096 to 2104, so eight tries reach every valid date.
    for (int i = 1; i <= 8; ++i) {
      if (isValidCivil(d.year + i, d.month, d.day))
        return withDate(from, CivilDate{d.year + i, d.month, d.day});
    }
    return std::nullopt;
  }
  const auto custom = parseCustomRule(rule);
  if (!custom) return std::nullopt;
  switch (custom->kind) {
    case RecurrenceRule::Kind::EveryNDays:
      return plusDays(from, custom->n);
    case RecurrenceRule::Kind::MonthlyLast: {
      // Always uses the month after the month of `from`, whatever its day: both 2025-01-10 and
      // 2025-01-31 give 2025-02-28.
      const CivilDate next = addMonths(CivilDate{d.year, d.month, 1}, 1);
      return withDate(from, lastDayOfMonth(next.year, next.month));
    }
    case RecurrenceRule::Kind::YearlyNthWeek:
      // The search starts in the year of `from`, so a date still ahead this year is found.
      // nthWeekdayOfMonth is absent when the month has no fifth such weekday, and that year is
      // then skipped.
      for (int year = d.year; year < d.year + 10; ++year) {
        const auto day = nthWeekdayOfMonth(year, custom->month, custom->week, custom->weekday);
        if (day && later(withDate(from, *day), from)) return withDate(from, *day);
      }
      return std::nullopt;
    case RecurrenceRule::Kind::LunarYearly:
      return nextLunarYearly(from, *custom);
    case RecurrenceRule::Kind::LunarMonthly:
      return nextLunarMonthly(from, *custom);
    case RecurrenceRule::Kind::Workdays:
      return nextWorkday(from);
  }
  return std::nullopt;
}

std::string repeatText(std::string_view rule, std::optional<double> count, double used,
                       bool finished) {
  // An item that does not repeat gets no text, while an unrecognised rule still gets the "重复"
  // label.
  if (rule.empty()) return {};
  std::string label = recurrenceLabel(rule);
  if (label.empty()) label = "重复";
  if (finished) return label + " · 已结束";
  if (!count) return label + " · 无限";
  // Clamped at zero: a count of 3 with 5 used shows 剩 0 次. The 9e18 bound keeps the cast to long
  // long in range; larger or fractional values go through the JSON writer instead.
  const double left = std::max(0.0, *count - used);
  // Whole counts as integers ("3", not "3.0"); other numbers in their shortest exact form, which
  // is how JavaScript writes them too.
  const std::string shown = std::trunc(left) == left && left < 9e18
                                ? std::to_string(static_cast<long long>(left))
                                : nlohmann::json(left).dump();
  return label + " · 剩 " + shown + " 次";
}

std::string repeatTextOf(const nlohmann::ordered_json& record) {
  using namespace store;
  // A missing fired_count counts as 0 used, and a count that does not read as a number stays
  // absent, which shows 无限.
  return repeatText(text(field(record, "recurrence")), number(field(record, "count")),
                    number(field(record, "fired_count")).value_or(0),
                    truthy(field(record, "finished")));
}

}  // namespace tessaly::calendar
