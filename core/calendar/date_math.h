// Month arithmetic, grids of days and the other small date rules shared by the calendar views,
// repeat rules, countdown days and statistics. Everything works on civil dates (see civil.h), so
// no result depends on a time zone or on daylight saving.
//
//   addMonths({2025, 1, 31}, 1)          == {2025, 2, 28}   clamped to the shorter month
//   addYears({2024, 2, 29}, 1)           == {2025, 2, 28}
//   nthWeekdayOfMonth(2025, 6, 3, 7)     == {2025, 6, 15}   third Sunday of June
//   gridDays({2026, 2}, 0, {}, today)    == 26 Jan … 1 Mar 2026 (5 rows, Monday first)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calendar/civil.h"

namespace tessaly::calendar {

struct YearMonth {
  int year = 1970;
  int month = 1;  // 1..12
};

// Same day of month n months later (n may be negative), clamped to the last day of a shorter
// target month: 31 January plus one month is 28 or 29 February.
CivilDate addMonths(const CivilDate& date, int n);

// Twelve months per year with the same clamping: 29 February plus one year is 28 February.
CivilDate addYears(const CivilDate& date, int n);

CivilDate lastDayOfMonth(int year, int month);

// The n-th (1..5) given ISO weekday (1 = Monday … 7 = Sunday) of a month; absent when the month
// has no such day or an argument is out of range.
std::optional<CivilDate> nthWeekdayOfMonth(int year, int month, int n, int isoWeekday);

// The Monday on or before a day.
std::int64_t mondayOnOrBefore(std::int64_t days);

// First and last date keys of a date's month.
std::pair<std::string, std::string> monthRange(const CivilDate& date);

// Day-of-week numbers (0 = Sunday … 6 = Saturday) as a set of bits: bit d stands for day d.
using WeekdaySet = unsigned;

// The days a calendar grid shows, in order:
// - weeks > 0: weeks × 7 days from the Monday on or before today (the anchor plays no part);
// - otherwise: whole weeks from the Monday on or before the anchor month's first day to the
//   Sunday on or after its last day (4, 5 or 6 rows);
// then every day whose day-of-week is in `hidden` is left out.
std::vector<std::int64_t> gridDays(YearMonth anchor, int weeks, WeekdaySet hidden,
                                   std::int64_t today);

// First day of the seven-day week view: the Monday on or before today when the anchor is today's
// month, otherwise the Monday on or before the anchor month's first day.
std::int64_t weekViewStart(YearMonth anchor, std::int64_t today);

// "YYYY-MM" → year and month; absent unless exactly that form with a month 01..12.
std::optional<YearMonth> parseMonthKey(std::string_view key);

// "YYYY-MM-DD HH:MM:SS.mmm", the form the developer tools read and print.
std::string formatDateTime(const CivilDateTime& t);
// Absent unless exactly that form naming a real date and time.
std::optional<CivilDateTime> parseDateTime(std::string_view text);

}  // namespace tessaly::calendar
