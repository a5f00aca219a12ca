/*
 * Tests the date_math functions against case tables read from calendar_cases.json, and over
 * whole-century sweeps. The helpers turn case keys into dates, day numbers and year-months through
 * parseDateKey and parseMonthKey, and they dereference the results without checking. Case files
 * must therefore hold well-formed keys, and a rolled-over key such as "2025-02-30" would silently
 * become 2 March. The sweeps check month grids for every month of 1900-2100, and month arithmetic
 * and dayDiff for every day in the same range.
 */
#include "calendar/date_math.h"

#include <gtest/gtest.h>

#include "calendar/date_key.h"
#include "testing/cases.h"

namespace tessaly::calendar {
namespace {

// Returns the named list inside the loaded case document; the tables below iterate it directly.
const nlohmann::json& cases(const char* name) {
  return testing::loadCases("calendar_cases.json")[name];
}

CivilDate date(const nlohmann::json& key) {
  return *parseDateKey(key.get<std::string>());
}

std::int64_t day(const nlohmann::json& key) {
  return daysFromCivil(date(key));
}

YearMonth month(const nlohmann::json& key) {
  return *parseMonthKey(key.get<std::string>());
}

TEST(DateMathTable, AddMonthsAndYears) {
  for (const auto& c : cases("addMonths")) {
    SCOPED_TRACE(c.dump());
    // The JSON number converts to int implicitly, and the JSON "want" compares directly with the
    // produced key.
    EXPECT_EQ(toDateKey(addMonths(date(c["key"]), c["n"])), c["want"]);
  }
  for (const auto& c : cases("addYears")) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(toDateKey(addYears(date(c["key"]), c["n"])), c["want"]);
  }
}

TEST(DateMathTable, NthWeekdayOfMonth) {
  for (const auto& c : cases("nthWeekdayOfMonth")) {
    SCOPED_TRACE(c.dump());
    const auto got = nthWeekdayOfMonth(c["year"], c["month"], c["n"], c["weekday"]);
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(toDateKey(*got), c["want"]);
    }
  }
}

TEST(DateMathTable, MonthRange) {
  for (const auto& c : cases("monthRange")) {
    const auto [first, last] = monthRange(date(c["key"]));
    EXPECT_EQ(first, c["want"][0]);
    EXPECT_EQ(last, c["want"][1]);
  }
}

TEST(DateMathTable, GridDays) {
  for (const auto& c : cases("gridDays")) {
    SCOPED_TRACE(c.dump());
    WeekdaySet hidden = 0;
    // Turns the list of day-of-week numbers into a bit set: [0, 6] gives bit 0 plus bit 6, which
    // is 65.
    for (const int d : c["hidden"]) hidden |= 1u << d;
    // The "today" field only matters for cases with weeks > 0.
    const auto days = gridDays(month(c["month"]), c["weeks"], hidden, day(c["today"]));
    ASSERT_EQ(days.size(), c["count"].get<std::size_t>());
    EXPECT_EQ(toDateKey(days.front()), c["first"]);
    EXPECT_EQ(toDateKey(days.back()), c["last"]);
    // Days must come out strictly increasing, with no repeats.
    for (std::size_t i = 1; i < days.size(); ++i) ASSERT_LT(days[i - 1], days[i]);
    // No returned day may fall on a hidden weekday.
    for (const auto d : days) EXPECT_FALSE(hidden & (1u << dayOfWeek(d))) << toDateKey(d);
  }
}

TEST(DateMathTable, WeekViewStart) {
  for (const auto& c : cases("weekViewStart")) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(toDateKey(weekViewStart(month(c["month"]), day(c["today"]))), c["want"]);
  }
}

// Over every month of 1900-2100: a month's grid is whole weeks from a Monday that hold the month
// and no more than six days of each neighbour; with weekends hidden every row has five days.
TEST(DateMathRange, EveryMonthGrid) {
  for (int y = 1900; y <= 2100; ++y) {
    for (int m = 1; m <= 12; ++m) {
      // With weeks 0 this is month mode, so today (0) plays no part.
      const auto days = gridDays({y, m}, 0, 0, 0);
      ASSERT_EQ(days.size() % 7, 0u);
      ASSERT_GE(days.size(), 28u);
      ASSERT_LE(days.size(), 42u);
      // Each month grid starts on a Monday (day-of-week 1).
      ASSERT_EQ(dayOfWeek(days.front()), 1);
      const auto first = daysFromCivil(y, m, 1);
      const auto last = daysFromCivil(lastDayOfMonth(y, m));
      ASSERT_LE(days.front(), first);
      // The grid starts at most six days before the month's first day, and ends at most six days
      // after its last.
      ASSERT_GT(days.front(), first - 7);
      ASSERT_GE(days.back(), last);
      ASSERT_LT(days.back(), last + 7);
      const auto workdays = gridDays({y, m}, 0, (1u << 0) | (1u << 6), 0);
      // Every row is a whole week and loses exactly its Saturday and Sunday, leaving five days.
      ASSERT_EQ(workdays.size(), days.size() / 7 * 5);
    }
  }
}

// Over every day of 1900-2100: adding months keeps the day unless the target month is shorter,
// and then gives that month's last day; going back the same number of months from an unclamped
// result returns to the start. dayDiff adds up along any chain of days.
TEST(DateMathRange, AddMonthsClampsAndDayDiffAdds) {
  const auto first = daysFromCivil(1900, 1, 1);
  const auto last = daysFromCivil(2100, 12, 31);
  const std::string anchor = "2000-01-01";
  for (auto n = first; n <= last; ++n) {
    const CivilDate d = civilFromDays(n);
    for (const int k : {1, -1, 12, 13, -25}) {
      const CivilDate r = addMonths(d, k);
      // The month index must move by exactly k, even across year boundaries, as with k = -25 from
      // January.
      ASSERT_EQ((r.year * 12 + r.month) - (d.year * 12 + d.month), k);
      ASSERT_EQ(r.day, std::min(d.day, daysInMonth(r.year, r.month)));
      // Only unclamped results can reverse. 31 March minus one month is 28 February, and going
      // forward one month from there gives 28 March, not 31.
      if (r.day == d.day) {
        ASSERT_EQ(addMonths(r, -k), d);
      }
    }
    const std::string key = toDateKey(d);
    // A day 37 days later, which often lies in another month or year, so the chain crosses
    // boundaries.
    const std::string next = toDateKey(n + 37);
    // dayDiff(next, anchor) must equal the sum of the two legs through `key`.
    ASSERT_EQ(*dayDiff(next, anchor), *dayDiff(next, key) + *dayDiff(key, anchor));
  }
}

TEST(DateTimeText, ParsesOnlyTheExactForm) {
  const auto t = parseDateTime("2025-01-05 08:30:07.042");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, (CivilDateTime{{2025, 1, 5}, 8, 30, 7, 42}));
  EXPECT_EQ(formatDateTime(*t), "2025-01-05 08:30:07.042");
  // Rejected forms: missing milliseconds, a rolled-over date, hour 24, minute 60, the "T"
  // separator and the empty text.
  for (const char* bad :
       {"2025-01-05 08:30:07", "2025-02-30 08:30:07.000", "2025-01-05 24:00:00.000",
        "2025-01-05 08:60:00.000", "2025-01-05T08:30:07.042", ""}) {
    EXPECT_FALSE(parseDateTime(bad).has_value()) << bad;
  }
  EXPECT_FALSE(parseMonthKey("2025-13").has_value());
  // parseMonthKey needs exactly two month digits.
  EXPECT_FALSE(parseMonthKey("2025-1").has_value());
}

}  // namespace
}  // namespace tessaly::calendar
