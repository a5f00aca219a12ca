#include "calendar/date_key.h"

#include <algorithm>
#include <cstdio>

namespace tessaly::calendar {
namespace {

// Reads `count` ASCII digits starting at `pos`; absent when any of them is not a digit.
std::optional<int> readDigits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Builds a date from numbers that may be out of range, the way a JavaScript Date does: months
// past 12 carry into the year and days past the month's end carry into the next month.
CivilDate rollOver(int year, int month, int day) {
  const int monthIndex = month - 1;  // 0..98 for two digits
  const int y = year + monthIndex / 12;
  const int m = monthIndex % 12 + 1;
  return civilFromDays(daysFromCivil(y, m, 1) + (day - 1));
}

}  // namespace

std::string toDateKey(const CivilDate& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", std::clamp(date.year, 0, 9999), date.month,
                date.day);
  return buf;
}

std::string toDateKey(std::int64_t days) {
  return toDateKey(civilFromDays(days));
}

std::string toMonthKey(const CivilDate& date) {
  return toDateKey(date).substr(0, 7);
}

std::optional<CivilDate> parseDateKey(std::string_view key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  const auto year = readDigits(key, 0, 4);
  const auto month = readDigits(key, 5, 2);
  const auto day = readDigits(key, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  // Month 00 and day 00 step back, as JavaScript's Date does: "2025-00-01" is 2024-12-01.
  if (*month == 0) return rollOver(*year - 1, 12, *day);
  return rollOver(*year, *month, *day);
}

std::optional<std::string> dateKeyOf(int year, int month, int day) {
  if (year < 0 || year > 9999 || !isValidCivil(year, month, day)) return std::nullopt;
  return toDateKey(CivilDate{year, month, day});
}

std::optional<CivilDate> splitDateKey(std::string_view key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  const auto year = readDigits(key, 0, 4);
  const auto month = readDigits(key, 5, 2);
  const auto day = readDigits(key, 8, 2);
  if (!year || !month || !day || !isValidCivil(*year, *month, *day)) return std::nullopt;
  return CivilDate{*year, *month, *day};
}

bool isValidDateKey(std::string_view key) {
  return splitDateKey(key).has_value();
}

std::optional<std::int64_t> dayDiff(std::string_view a, std::string_view b) {
  const auto da = parseDateKey(a);
  const auto db = parseDateKey(b);
  if (!da || !db) return std::nullopt;
  return daysFromCivil(*da) - daysFromCivil(*db);
}

std::optional<std::string> addDays(std::string_view key, std::int64_t n) {
  const auto d = parseDateKey(key);
  if (!d) return std::nullopt;
  return toDateKey(daysFromCivil(*d) + n);
}

}  // namespace tessaly::calendar
