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
// Any other text is kept and synchronised unchanged but never advances.
//
//   nextOccurrence({{2025, 1, 31}, 8, 30}, "monthly") == {{2025, 3, 31}, 8, 30}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"

namespace tessaly::calendar {

struct RecurrenceRule {
  enum class Kind { MonthlyLast, EveryNDays, YearlyNthWeek };
  Kind kind = Kind::EveryNDays;
  int n = 2;        // EveryNDays: 2..365
  int month = 6;    // YearlyNthWeek: 1..12
  int week = 3;     //                1..5
  int weekday = 7;  //                ISO weekday 1..7

  friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
};

// The custom rule a text names, or absent (also for the plain rules and anything unrecognised).
std::optional<RecurrenceRule> parseCustomRule(std::string_view rule);

bool isCustomRule(std::string_view rule);

// The rule text of a custom rule; values out of range are clamped into it.
std::string customRuleText(const RecurrenceRule& rule);

// "每天", "每 3 天", "每年 6 月第 3 个周日", …; empty for "" and for unrecognised rules.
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
// "monthly", 8 years for "yearly", 10 years for the n-th weekday).
std::optional<CivilDateTime> nextOccurrence(const CivilDateTime& from, std::string_view rule);

}  // namespace tessaly::calendar
