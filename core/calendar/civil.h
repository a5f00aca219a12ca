// Civil (proleptic Gregorian) dates as a count of days, and the exact conversions between the two.
//
// A day number is the count of days since 1970-01-01, which is day 0; 2000-01-01 is day 10957.
// The conversions hold for every year from -32767 to 32767, which covers any date a person can
// type; date keys only use years 0000 to 9999. No time zone is involved: a civil date is the
// local calendar day the caller already has, so adding days can never be thrown off by daylight
// saving.
//
//   daysFromCivil({2025, 1, 5}) == 20093, civilFromDays(20093) == {2025, 1, 5}
//   dayOfWeek(20093) == 0 (a Sunday)
#pragma once

#include <cstdint>

namespace tessaly::calendar {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..daysInMonth(year, month)

  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

constexpr bool isLeapYear(int year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28..31 for month 1..12; 0 for a month outside that range.
constexpr int daysInMonth(int year, int month) noexcept {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kLengths[month - 1];
}

// True when year, month and day name a real date (30 February and 31 April do not).
constexpr bool isValidCivil(int year, int month, int day) noexcept {
  return day >= 1 && day <= daysInMonth(year, month);
}

// Days since 1970-01-01 of a valid civil date. The year is shifted to begin in March so that the
// leap day falls at the end of the shifted year; an era is 400 years = 146097 days.
constexpr std::int64_t daysFromCivil(int year, int month, int day) noexcept {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                          // [0, 399]
  const std::int64_t mp = (month + 9) % 12;                        // March = 0
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;           // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
  return era * 146097 + doe - 719468;
}

constexpr std::int64_t daysFromCivil(const CivilDate& d) noexcept {
  return daysFromCivil(d.year, d.month, d.day);
}

constexpr CivilDate civilFromDays(std::int64_t days) noexcept {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);                  // [1, 31]
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);                   // [1, 12]
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// A local date and time of day, as the user's clock shows it; no time zone.
struct CivilDateTime {
  CivilDate date;
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Day-of-week number of a day: 0 = Sunday, 1 = Monday … 6 = Saturday. Day 0 was a Thursday.
constexpr int dayOfWeek(std::int64_t days) noexcept {
  return static_cast<int>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

// ISO weekday: 1 = Monday … 7 = Sunday.
constexpr int isoWeekday(std::int64_t days) noexcept {
  const int dow = dayOfWeek(days);
  return dow == 0 ? 7 : dow;
}

}  // namespace tessaly::calendar
