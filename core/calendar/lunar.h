// The Chinese lunisolar calendar (农历) computed from the Sun and the Moon by the national rules:
// days are Beijing civil days (UTC+8); a month begins on the day of a new moon; the month holding
// the winter solstice (冬至) is month 11; when 13 new moons begin between one month 11 and the
// next, the first of those months that holds no major term (中气) is a leap month and repeats the
// number of the month before it. The lunar year begins with month 1 (正月).
//
// Also here: the solar term of a day, and the sexagenary (干支) names of year, month and day.
// The year's name changes at the lunar new year, the month's at each of the 12 节 terms (the day
// of the term already belongs to the new month), the day's runs on without a break.
//
//   lunarDate({2025, 1, 29})   -> {2025, 1, 1}     正月初一, the lunar new year
//   lunarDate({2025, 7, 25})   -> {2025, -6, 1}    the first day of the leap sixth month (闰六)
//   lunarDate({2033, 12, 22})  -> {2033, -11, 1}   闰冬月: in 2033 the first month without a
//                                                  major term after month 11 is a leap 11
//   solarTermOfDay({2025, 12, 21}) -> 23 (冬至, at 23:03 Beijing time)
//   sexagenaryDay(daysFromCivil(2000, 1, 1)) -> 54, sexagenaryName(54) == "戊午"
//
// Dates of years kFirstYear to kLastYear are answered; others are absent. Results are computed
// once per Gregorian year and kept for the life of the process in one table for all threads (the
// service calls in from many threads; a per-thread table would compute every year again on each
// thread): a year is built under a mutex and then published, so later look-ups take no lock. The
// astronomy behind it is solved once per solar term and once per new moon, never per day.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calendar/civil.h"

namespace tessaly::calendar {

inline constexpr int kFirstLunarYear = 1800;
inline constexpr int kLastLunarYear = 2200;

// A lunar date: month 1..12, or its negative for the leap month after month |month|; day 1..30.
struct LunarDate {
  int year = 0;
  int month = 0;
  int day = 0;

  friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// One lunar month as it lies on the civil calendar.
struct LunarMonth {
  std::int64_t start = 0;  // days since 1970-01-01 of its first day
  int days = 0;            // 29 or 30
  int year = 0;            // lunar year number
  int number = 0;          // 1..12
  bool leap = false;
};

// Everything the calendar needs of one Gregorian year, computed once.
struct LunarYearFacts {
  int year = 0;
  std::vector<LunarMonth> months;  // in order; together they cover 1 January to 31 December
  std::array<std::int64_t, 24> termDays{};  // Beijing day of each solar term, numbered as below
  std::array<std::int64_t, 3> fuStarts{};   // first days of 初伏, 中伏 and 末伏
  std::array<int, 3> fuDays{};              // their lengths: 10, 10 or 20, 10
};

// The facts of a Gregorian year; null outside kFirstLunarYear..kLastLunarYear. The pointer stays
// valid for the life of the process.
const LunarYearFacts* lunarYearFacts(int year);

// For benchmarks of the first use only: every later look-up computes its year afresh. Facts
// handed out before stay valid; the old tables are kept, never freed.
void forgetLunarTablesForBenchmark();

std::optional<LunarDate> lunarDate(const CivilDate& date);

// The month of a day: absent for an invalid date or a year out of range.
std::optional<LunarMonth> lunarMonthOf(const CivilDate& date);

// "正" … "十", "冬", "腊"; "闰" in front for a negative (leap) month; empty when out of range.
std::string lunarMonthName(int month);

// "初一" … "初十", "十一" … "二十", "廿一" … "廿九", "三十"; empty when out of range.
std::string lunarDayName(int day);

// "正月初一", "闰六月十五": the month name, "月", the day name. Absent when the date is.
std::optional<std::string> lunarMonthDayText(const CivilDate& date);

// Solar terms are numbered in the order they fall in a Gregorian year: 0 小寒, 1 大寒, 2 立春 …
// 23 冬至. Even numbers are the 节, odd numbers the 中气.
const char* solarTermName(int term);

// The term whose moment falls on this day (Beijing time), or -1 (also for dates out of range).
int solarTermOfDay(const CivilDate& date);

// What the calendar shows of one day, answered from a single look-up of its year's facts: each
// member is what the function named beside it answers for the same date.
struct LunarDayFacts {
  LunarDate date;              // lunarDate
  bool lastDayOfYear = false;  // the next day is 正月初一: 除夕
  int solarTerm = -1;          // solarTermOfDay
  int monthSexagenary = 0;     // sexagenaryMonth
  int fu = -1;                 // 0 初伏, 1 中伏, 2 末伏 (fuOf), or -1
};

// Absent for an invalid date or a year out of range.
std::optional<LunarDayFacts> lunarDayFacts(const CivilDate& date);

// Sexagenary numbers 0..59: 0 = 甲子, 1 = 乙丑 … 59 = 癸亥. stem = n % 10, branch = n % 12.
int sexagenaryOfLunarYear(int lunarYear);
int sexagenaryDay(std::int64_t dayNumber);
// The month's number, absent out of range.
std::optional<int> sexagenaryMonth(const CivilDate& date);

std::string sexagenaryName(int n);
const char* stemName(int stem);        // 甲 … 癸
const char* branchName(int branch);    // 子 … 亥
const char* zodiacAnimal(int branch);  // 鼠 … 猪

}  // namespace tessaly::calendar
