#include "calendar/lunar.h"

#include <gtest/gtest.h>

#include <map>

namespace tessaly::calendar {
namespace {

// Every lunar month that begins in 1899..2101, in order, without repeats.
std::vector<LunarMonth> monthsOfRange() {
  std::map<std::int64_t, LunarMonth> byStart;
  for (int y = 1900; y <= 2100; ++y) {
    for (const auto& m : lunarYearFacts(y)->months) byStart.emplace(m.start, m);
  }
  std::vector<LunarMonth> months;
  for (const auto& [start, m] : byStart) months.push_back(m);
  return months;
}

TEST(LunarRange, MonthsAreConsecutiveAndOf29Or30Days) {
  const auto months = monthsOfRange();
  ASSERT_GT(months.size(), 2480u);
  for (std::size_t i = 0; i + 1 < months.size(); ++i) {
    const auto& m = months[i];
    ASSERT_TRUE(m.days == 29 || m.days == 30) << m.start;
    ASSERT_EQ(m.start + m.days, months[i + 1].start) << m.start;
  }
}

// From one month 11 to the next there are 12 months, or 13 of which exactly one is a leap month;
// numbers run 11, 12, 1 … 10 with the leap month repeating the number before it; the lunar year
// turns at month 1.
TEST(LunarRange, EachSuiHasTwelveMonthsOrThirteenWithOneLeap) {
  const auto months = monthsOfRange();
  std::vector<std::size_t> elevens;
  for (std::size_t i = 0; i < months.size(); ++i) {
    if (months[i].number == 11 && !months[i].leap) elevens.push_back(i);
  }
  ASSERT_GT(elevens.size(), 200u);
  int thirteen = 0;
  for (std::size_t e = 0; e + 1 < elevens.size(); ++e) {
    const std::size_t count = elevens[e + 1] - elevens[e];
    int leaps = 0;
    int expected = 11;
    for (std::size_t i = elevens[e]; i < elevens[e + 1]; ++i) {
      const auto& m = months[i];
      if (m.leap) {
        ++leaps;
        ASSERT_EQ(m.number, months[i - 1].number);
      } else {
        ASSERT_EQ(m.number, expected) << m.start;
        expected = expected % 12 + 1;
      }
      if (i > elevens[e]) {
        const bool yearTurns = m.number == 1 && !m.leap;
        ASSERT_EQ(m.year, yearTurns ? months[i - 1].year + 1 : months[i - 1].year) << m.start;
      }
    }
    ASSERT_TRUE(count == 12 || count == 13) << months[elevens[e]].start;
    ASSERT_EQ(leaps, count == 13 ? 1 : 0) << months[elevens[e]].start;
    thirteen += count == 13;
  }
  // 7 leap months in 19 years.
  EXPECT_NEAR(thirteen, 200 * 7 / 19, 2);
}

// Month 11 holds the winter solstice, and a leap month holds no major term.
TEST(LunarRange, MajorTermsPlaceMonthElevenAndTheLeapMonths) {
  const auto months = monthsOfRange();
  std::vector<std::int64_t> majors;
  for (int y = 1899; y <= 2101; ++y) {
    const auto* f = lunarYearFacts(y);
    for (int k = 1; k < 24; k += 2) majors.push_back(f->termDays[k]);
  }
  auto majorsIn = [&](const LunarMonth& m) {
    int n = 0;
    for (auto d : majors) n += d >= m.start && d < m.start + m.days;
    return n;
  };
  for (const auto& m : months) {
    if (m.leap) {
      ASSERT_EQ(majorsIn(m), 0) << m.start;
    }
    if (m.number == 11 && !m.leap) {
      const int solsticeYear = civilFromDays(m.start + 40).year - 1;
      const auto solstice = lunarYearFacts(solsticeYear)->termDays[23];
      ASSERT_TRUE(solstice >= m.start && solstice < m.start + m.days) << m.start;
    }
  }
}

// Each of the 24 terms falls once a year, in order, about 15.2 days apart, on its usual dates.
TEST(LunarRange, TermsFallOnceAYearInOrder) {
  for (int y = 1900; y <= 2100; ++y) {
    const auto* f = lunarYearFacts(y);
    ASSERT_EQ(civilFromDays(f->termDays[0]).year, y);
    ASSERT_EQ(civilFromDays(f->termDays[23]).year, y);
    const auto first = civilFromDays(f->termDays[0]);
    ASSERT_EQ(first.month, 1) << y;
    ASSERT_TRUE(first.day >= 4 && first.day <= 7) << y;
    for (int k = 1; k < 24; ++k) {
      const auto gap = f->termDays[k] - f->termDays[k - 1];
      ASSERT_TRUE(gap >= 14 && gap <= 16) << y << " term " << k;
    }
    const auto previousSolstice = lunarYearFacts(y - 1)->termDays[23];
    ASSERT_TRUE(f->termDays[0] - previousSolstice >= 14 && f->termDays[0] - previousSolstice <= 16);
  }
}

// Day by day the lunar date advances by one, or begins a new month on day 1, and the lunar new
// year falls between 21 January and 20 February.
TEST(LunarRange, DatesAdvanceDayByDay) {
  const std::int64_t first = daysFromCivil(1900, 1, 1);
  const std::int64_t last = daysFromCivil(2100, 12, 31);
  auto previous = lunarDate(civilFromDays(first));
  ASSERT_TRUE(previous.has_value());
  for (std::int64_t d = first + 1; d <= last; ++d) {
    const CivilDate civil = civilFromDays(d);
    const auto now = lunarDate(civil);
    ASSERT_TRUE(now.has_value());
    if (now->day == 1) {
      ASSERT_TRUE(previous->day == 29 || previous->day == 30);
      if (now->month == 1) {
        ASSERT_EQ(now->year, previous->year + 1);
        const bool inWindow =
            (civil.month == 1 && civil.day >= 21) || (civil.month == 2 && civil.day <= 20);
        ASSERT_TRUE(inWindow) << civil.year << "-" << civil.month << "-" << civil.day;
      }
    } else {
      ASSERT_EQ(now->day, previous->day + 1);
      ASSERT_EQ(now->month, previous->month);
      ASSERT_EQ(now->year, previous->year);
    }
    previous = now;
  }
}

// The leap months of a sample of years, as published (the month number; 0 for none).
TEST(LunarFacts, LeapMonths) {
  const std::map<int, int> published = {
      {1900, 8}, {1903, 5}, {1906, 4}, {1909, 2},  {1911, 6}, {1914, 5}, {1925, 4},
      {1933, 5}, {1941, 6}, {1949, 7}, {1957, 8},  {1966, 3}, {1976, 8}, {1984, 10},
      {1985, 0}, {1987, 6}, {1995, 8}, {2001, 4},  {2004, 2}, {2006, 7}, {2009, 5},
      {2012, 4}, {2014, 9}, {2017, 6}, {2020, 4},  {2023, 2}, {2024, 0}, {2025, 6},
      {2026, 0}, {2028, 5}, {2031, 3}, {2033, 11}, {2034, 0}, {2036, 6}};
  for (const auto& [year, leap] : published) {
    // The leap month of lunar year Y: the months of Gregorian Y and Y+1 that carry lunar year Y.
    int found = 0;
    for (int y : {year, year + 1}) {
      for (const auto& m : lunarYearFacts(y)->months) {
        if (m.leap && m.year == year) found = m.number;
      }
    }
    EXPECT_EQ(found, leap) << year;
  }
}

TEST(LunarNames, MonthAndDayNames) {
  EXPECT_EQ(lunarMonthName(1), "正");
  EXPECT_EQ(lunarMonthName(11), "冬");
  EXPECT_EQ(lunarMonthName(12), "腊");
  EXPECT_EQ(lunarMonthName(-6), "闰六");
  EXPECT_EQ(lunarMonthName(0), "");
  EXPECT_EQ(lunarMonthName(13), "");
  const char* days[] = {"初一", "初十", "十一", "十九", "二十", "廿一", "廿九", "三十"};
  const int numbers[] = {1, 10, 11, 19, 20, 21, 29, 30};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lunarDayName(numbers[i]), days[i]);
  EXPECT_EQ(lunarDayName(31), "");
}

TEST(Sexagenary, YearMonthAndDayCycles) {
  EXPECT_EQ(sexagenaryName(sexagenaryDay(daysFromCivil(2000, 1, 1))), "戊午");
  EXPECT_EQ(sexagenaryName(sexagenaryDay(daysFromCivil(1999, 12, 31))), "丁巳");
  EXPECT_EQ(sexagenaryName(sexagenaryDay(daysFromCivil(1900, 1, 1))), "甲戌");
  EXPECT_EQ(sexagenaryName(sexagenaryOfLunarYear(1984)), "甲子");
  EXPECT_EQ(sexagenaryName(sexagenaryOfLunarYear(2024)), "甲辰");
  EXPECT_EQ(sexagenaryName(sexagenaryOfLunarYear(1899)), "己亥");
  // Month stems follow the year's stem: a 甲 or 己 year's 寅 month is 丙寅, a 乙 or 庚 year's 戊寅.
  EXPECT_EQ(sexagenaryName(*sexagenaryMonth({2024, 2, 4})), "丙寅");
  EXPECT_EQ(sexagenaryName(*sexagenaryMonth({2025, 2, 3})), "戊寅");
  EXPECT_EQ(sexagenaryName(*sexagenaryMonth({1900, 2, 4})), "戊寅");
  // Day by day the month name changes only on the day of a 节 term, and then by one step.
  for (std::int64_t d = daysFromCivil(1900, 1, 1); d < daysFromCivil(2101, 1, 1); ++d) {
    const auto a = civilFromDays(d);
    const auto b = civilFromDays(d + 1);
    const int term = solarTermOfDay(b);
    const int step = (*sexagenaryMonth(b) - *sexagenaryMonth(a) + 60) % 60;
    ASSERT_EQ(step, term >= 0 && term % 2 == 0 ? 1 : 0) << b.year << "-" << b.month << "-" << b.day;
  }
}

TEST(LunarRange, OutsideTheYearsIsAbsent) {
  EXPECT_EQ(lunarYearFacts(kFirstLunarYear - 1), nullptr);
  EXPECT_EQ(lunarYearFacts(kLastLunarYear + 1), nullptr);
  EXPECT_FALSE(lunarDate({2025, 2, 29}).has_value());
  EXPECT_FALSE(lunarDate({2025, 13, 1}).has_value());
  EXPECT_EQ(solarTermOfDay({2025, 0, 1}), -1);
  EXPECT_FALSE(sexagenaryMonth({kLastLunarYear + 1, 1, 1}).has_value());
}

}  // namespace
}  // namespace tessaly::calendar
