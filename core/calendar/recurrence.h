// Repeat rules of tasks and reminders. A repeating item is one record whose `recurrence` text
// holds its rule; when an occurrence is done the record moves on to nextOccurrence.
//
// Rule texts, matched whole and exactly (no blanks):
//   ""                         does not repeat
//   "daily" "weekly" "monthly" "yearly"                                  plain rules
//   "monthly_last"             last day of every month                   custom rules
//   "every_n_days:N"           N of 1 to 3 digits, 2 ≤ N ≤ 365 ("every_n_days:07" is 7)
//   "yearly_nth_week:M-W-D"    month M (1 or 2 digits, 1..12), the W-th (1..5) ISO weekday D
//                              (1 = Monday … 7 = Sunday): "yearly_nth_week:6-3-7" is the
//                              third Sunday of June
//   "lunar_yearly:M-D"         every year on lunar month M (1..12), day D (1..30):
//   "lunar_yearly:12-8" "lunar_yearly:LM-D"        the same for a day of a leap month:
//   "lunar_yearly:L6-15" "lunar_monthly:D"          every lunar month, leap months included, on day
//   D (1..30) "workdays"                 every statutory working day (calendar/holidays.h): Monday
//   to
//                              Friday except days off, plus the make-up working days
// Any other text is kept and synchronised unchanged but never advances.
//
//   nextOccurrence({{2025, 1, 31}, 8, 30}, "monthly") == {{2025, 3, 31}, 8, 30}
//
// Lunar days that a year or month lacks: a day 30 in a 29-day month falls on that month's last
// day (the 29th), as is the custom for lunar birthdays. A yearly rule of an ordinary month never
// moves to the leap month of the same number; a rule of a leap month falls in that leap month in
// the years that have it and in the ordinary month of the number in the years that do not.
//   nextOccurrence({{2025, 1, 1}, 0, 0}, "lunar_yearly:12-8") == {{2025, 1, 7}, 0, 0}   腊八
//   nextOccurrence({{2025, 1, 1}, 0, 0}, "lunar_yearly:L6-15") == {{2025, 8, 8}, 0, 0}  闰六月十五
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"

namespace tessaly::calendar {

struct RecurrenceRule {
  enum class Kind { MonthlyLast, EveryNDays, YearlyNthWeek, LunarYearly, LunarMonthly, Workdays };
  Kind kind = Kind::EveryNDays;
  int n = 2;          // EveryNDays: 2..365
  int month = 6;      // YearlyNthWeek, LunarYearly: 1..12
  int week = 3;       // YearlyNthWeek: 1..5
  int weekday = 7;    //                ISO weekday 1..7
  bool leap = false;  // LunarYearly: a day of the leap month after `month`
  int day = 1;        // LunarYearly, LunarMonthly: 1..30

  friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
};

// The custom rule a text names, or absent (also for the plain rules and anything unrecognised).
std::optional<RecurrenceRule> parseCustomRule(std::string_view rule);

bool isCustomRule(std::string_view rule);

// The rule text of a custom rule; values out of range are clamped into it.
std::string customRuleText(const RecurrenceRule& rule);

// "每天", "每 3 天", "每年 6 月第 3 个周日", "农历每年腊月初八", "农历每月十五", "法定工作日", …;
// empty for "" and for unrecognised rules.
std::string recurrenceLabel(std::string_view rule);

// The repeat text of a repeating task or reminder row: its rule's label (or "重复" for a rule
// without one), then "已结束" when finished, "无限" without a count, else what is left of the
// count after `used` occurrences, never below 0:
//   repeatText("daily", 5, 2, false) == "每天 · 剩 3 次"
//   repeatText("weekly", {}, 0, false) == "每周 · 无限"
//   repeatText("hourly", 3, 0, true) == "重复 · 已结束"
// A fraction left (a stored count of 2.5) shows as JavaScript writes the number: "剩 2.5 次".
// Empty for a rule "" (the item does not repeat).
std::string repeatText(std::string_view rule, std::optional<double> count, double used,
                       bool finished);

// The same for a record: `recurrence`, `count` (remaining for a task; a reminder's total, of
// which `fired_count` are used) and `finished`, read as core/store/record_fields.h reads them.
std::string repeatTextOf(const nlohmann::ordered_json& record);

// The first occurrence strictly after `from`, at the same time of day; absent when the rule does
// not repeat, is unrecognised, or finds no date within its search limit (24 months for
// "monthly", 8 years for "yearly", 10 years for the n-th weekday, 4 lunar years or 3 lunar months
// for the lunar rules, 366 days for "workdays"; the lunar rules also need dates within the lunar
// calendar's range, see calendar/lunar.h).
std::optional<CivilDateTime> nextOccurrence(const CivilDateTime& from, std::string_view rule);

}  // namespace tessaly::calendar
