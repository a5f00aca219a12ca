// Named days: festivals of the Gregorian and of the lunar date, the commemoration days and the fu
// periods (三伏) of high summer.
//
//   solarFestivals({2025, 5, 11})        -> {"母亲节"}        the second Sunday of May
//   solarFestivals({2025, 10, 1})        -> {"国庆节"}
//   lunarFestivals({2025, 1, 1}, false)  -> {"春节"}
//   lunarFestivals({2025, 12, 29}, true) -> {"除夕"}          the day before the new year
//   memorialOf(7, 7)                     -> "七七事变"
//   fuOf({2025, 7, 20})                  -> "初伏"
#pragma once

#include <string>
#include <vector>

#include "calendar/civil.h"
#include "calendar/lunar.h"

namespace tessaly::calendar {

// The fixed-date festival first, then one defined as the n-th weekday of the month, then one
// defined as the last such weekday of the month.
std::vector<std::string> solarFestivals(const CivilDate& date);

// Festivals of a lunar date. A leap month has none of the fixed ones; 除夕 is the last day of the
// year, whatever the length of month 12, so the caller says whether the next day is 正月初一.
std::vector<std::string> lunarFestivals(const LunarDate& date, bool lastDayOfYear);

// The commemoration day of a Gregorian month and day, or empty.
std::string memorialOf(int month, int day);

// "初伏", "中伏", "末伏" or empty.
std::string fuOf(const CivilDate& date);

}  // namespace tessaly::calendar
