/*
 * Implements calendar arithmetic on civil dates and on day numbers. Months are shifted through a
 * linear month index with floor division. Grids and week views are built from dayOfWeek and
 * mondayOnOrBefore. Month keys and date-time texts are read and written at fixed positions, and
 * the date part is delegated to the date-key functions: toDateKey for output, isValidDateKey and
 * parseDateKey for input.
 */
#include "calendar/date_math.h"

#include <algorithm>
#include <cstdio>

#include "calendar/date_key.h"

namespace tessaly::calendar {
namespace {

// Unlike the date-key reader, this checks bounds first, so a text too short for `count` digits
// yields absent instead of reading past its end. Signs and spaces are rejected as non-digits.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Floor division for month counts that may be negative.
int floorDiv(int a, int b) {
  // C++ division truncates toward zero; this rounds toward minus infinity instead. For example,
  // floorDiv(-1, 12): -1 / 12 = 0, the remainder is -1 and the signs differ, so the result is -1.
  // Month index -1 therefore becomes year -1, month 12.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

CivilDate addMonths(const CivilDate& date, int n) {
  // Counts months from January of year 0. For {2025, 1, 31} plus 1: index = 24300 + 0 + 1 = 24301,
  // year = 2025, month = 2, day = min(31, 28) = 28.
  const int index = date.year * 12 + (date.month - 1) + n;
  const int year = floorDiv(index, 12);
  const int month = index - year * 12 + 1;
  return {year, month, std::min(date.day, daysInMonth(year, month))};
}

CivilDate addYears(const CivilDate& date, int n) {
  return addMonths(date, 12 * n);
}

CivilDate lastDayOfMonth(int year, int month) {
  return {year, month, daysInMonth(year, month)};
}

std::optional<CivilDate> nthWeekdayOfMonth(int year, int month, int n, int isoWeekday) {
  if (month < 1 || month > 12 || n < 1 || n > 5 || isoWeekday < 1 || isoWeekday > 7)
    return std::nullopt;
  // ISO 1..6 are already day-of-week numbers, and 7 % 7 maps Sunday to 0.
  const int wanted = isoWeekday % 7;  // ISO 7 (Sunday) is day-of-week 0
  const int firstDow = dayOfWeek(daysFromCivil(year, month, 1));
  // Offset to the first wanted weekday, then whole weeks. For June 2025 the 1st is a Sunday
  // (firstDow 0); with wanted 0 and n 3 the day is 1 + 0 + 14 = 15.
  const int day = 1 + (wanted - firstDow + 7) % 7 + (n - 1) * 7;
  // A fifth weekday exists only in some months, so n = 5 is often absent here.
  if (day > daysInMonth(year, month)) return std::nullopt;
  return CivilDate{year, month, day};
}

std::int64_t mondayOnOrBefore(std::int64_t days) {
  // (dow + 6) % 7 is the distance back to Monday. Monday gives (1 + 6) % 7 = 0; Sunday gives 6.
  return days - (dayOfWeek(days) + 6) % 7;  // Monday 0 back, Sunday 6 back
}

std::pair<std::string, std::string> monthRange(const CivilDate& date) {
  return {toDateKey(CivilDate{date.year, date.month, 1}),
          toDateKey(lastDayOfMonth(date.year, date.month))};
}

std::vector<std::int64_t> gridDays(YearMonth anchor, int weeks, WeekdaySet hidden,
                                   std::int64_t today) {
  std::int64_t first = 0;
  std::int64_t last = 0;
  // In week mode the grid follows today, and the anchor month is ignored.
  if (weeks > 0) {
    first = mondayOnOrBefore(today);
    last = first + static_cast<std::int64_t>(weeks) * 7 - 1;
  } else {
    first = mondayOnOrBefore(daysFromCivil(anchor.year, anchor.month, 1));
    const std::int64_t monthEnd = daysFromCivil(lastDayOfMonth(anchor.year, anchor.month));
    // Steps forward to Sunday: a Saturday end (6) adds 1, a Sunday end (0) adds 0.
    last = monthEnd + (7 - dayOfWeek(monthEnd)) % 7;  // Sunday on or after
  }
  std::vector<std::int64_t> days;
  // Reserves the full span before hidden days are removed, which is an upper bound on the count.
  days.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t d = first; d <= last; ++d) {
    // Bit d of `hidden` removes every day with day-of-week d, for example bit 0 removes Sundays.
    if (!(hidden & (1u << dayOfWeek(d)))) days.push_back(d);
  }
  return days;
}

std::int64_t weekViewStart(YearMonth anchor, std::int64_t today) {
  const CivilDate t = civilFromDays(today);
  // Only the year and month of today are compared; in any other month the week starts at the
  // month's first day.
  if (t.year == anchor.year && t.month == anchor.month) return mondayOnOrBefore(today);
  return mondayOnOrBefore(daysFromCivil(anchor.year, anchor.month, 1));
}

std::optional<YearMonth> parseMonthKey(std::string_view key) {
  if (key.size() != 7 || key[4] != '-') return std::nullopt;
  const auto year = digits(key, 0, 4);
  const auto month = digits(key, 5, 2);
  // Month 00 or 13 is rejected here, so nothing rolls over as it does in parseDateKey.
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return YearMonth{*year, *month};
}

std::string formatDateTime(const CivilDateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%03d", toDateKey(t.date).c_str(), t.hour,
                t.minute, t.second, t.millisecond);
  return buf;
}

std::optional<CivilDateTime> parseDateTime(std::string_view text) {
  // The date part must name a real date, so "2025-02-30 …" is rejected rather than moved into
  // March.
  if (text.size() != 23 || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || !isValidDateKey(text.substr(0, 10)))
    return std::nullopt;
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  const auto ms = digits(text, 20, 3);
  // Three digits bound milliseconds to 0..999, so only hour, minute and second need range checks.
  if (!hour || !minute || !second || !ms || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  // Dereferencing is sound because parseDateKey accepts every text that isValidDateKey accepted on
  // the same ten characters.
  return CivilDateTime{*parseDateKey(text.substr(0, 10)), *hour, *minute, *second, *ms};
}

}  // namespace tessaly::calendar
