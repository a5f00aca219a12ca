#include "calendar/recurrence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "calendar/date_math.h"
#include "store/record_fields.h"

namespace tessaly::calendar {
namespace {

constexpr std::string_view kEveryNDays = "every_n_days:";
constexpr std::string_view kYearlyNthWeek = "yearly_nth_week:";
constexpr std::array<std::string_view, 7> kIsoWeekdayNames = {"周一", "周二", "周三", "周四",
                                                              "周五", "周六", "周日"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of 1..maxDigits digits starting at `pos`; advances `pos` past it.
std::optional<int> readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
  std::size_t end = pos;
  int value = 0;
  while (end < text.size() && isDigit(text[end]) && end - pos < maxDigits)
    value = value * 10 + (text[end++] - '0');
  if (end == pos) return std::nullopt;
  pos = end;
  return value;
}

CivilDateTime withDate(const CivilDateTime& t, const CivilDate& d) {
  CivilDateTime out = t;
  out.date = d;
  return out;
}

CivilDateTime plusDays(const CivilDateTime& t, int n) {
  return withDate(t, civilFromDays(daysFromCivil(t.date) + n));
}

bool later(const CivilDateTime& a, const CivilDateTime& b) {
  const auto da = daysFromCivil(a.date);
  const auto db = daysFromCivil(b.date);
  if (da != db) return da > db;
  return std::tie(a.hour, a.minute, a.second, a.millisecond) >
         std::tie(b.hour, b.minute, b.second, b.millisecond);
}

}  // namespace

std::optional<RecurrenceRule> parseCustomRule(std::string_view rule) {
  if (rule == "monthly_last") return RecurrenceRule{RecurrenceRule::Kind::MonthlyLast};
  if (rule.substr(0, kEveryNDays.size()) == kEveryNDays) {
    std::size_t pos = kEveryNDays.size();
    const auto n = readNumber(rule, pos, 3);
    if (!n || pos != rule.size() || *n < 2 || *n > 365) return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::EveryNDays};
    r.n = *n;
    return r;
  }
  if (rule.substr(0, kYearlyNthWeek.size()) == kYearlyNthWeek) {
    std::size_t pos = kYearlyNthWeek.size();
    const auto month = readNumber(rule, pos, 2);
    if (!month || pos >= rule.size() || rule[pos++] != '-') return std::nullopt;
    const auto week = readNumber(rule, pos, 1);
    if (!week || pos >= rule.size() || rule[pos++] != '-') return std::nullopt;
    const auto weekday = readNumber(rule, pos, 1);
    if (!weekday || pos != rule.size()) return std::nullopt;
    if (*month < 1 || *month > 12 || *week < 1 || *week > 5 || *weekday < 1 || *weekday > 7)
      return std::nullopt;
    RecurrenceRule r{RecurrenceRule::Kind::YearlyNthWeek};
    r.month = *month;
    r.week = *week;
    r.weekday = *weekday;
    return r;
  }
  return std::nullopt;
}

bool isCustomRule(std::string_view rule) {
  return parseCustomRule(rule).has_value();
}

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
  }
  return {};
}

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
      const CivilDate next = addMonths(CivilDate{d.year, d.month, 1}, 1);
      return withDate(from, lastDayOfMonth(next.year, next.month));
    }
    case RecurrenceRule::Kind::YearlyNthWeek:
      for (int year = d.year; year < d.year + 10; ++year) {
        const auto day = nthWeekdayOfMonth(year, custom->month, custom->week, custom->weekday);
        if (day && later(withDate(from, *day), from)) return withDate(from, *day);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string repeatText(std::string_view rule, std::optional<double> count, double used,
                       bool finished) {
  if (rule.empty()) return {};
  std::string label = recurrenceLabel(rule);
  if (label.empty()) label = "重复";
  if (finished) return label + " · 已结束";
  if (!count) return label + " · 无限";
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
  return repeatText(text(field(record, "recurrence")), number(field(record, "count")),
                    number(field(record, "fired_count")).value_or(0),
                    truthy(field(record, "finished")));
}

}  // namespace tessaly::calendar
