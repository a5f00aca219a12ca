/*
 * Tests the date-key functions two ways: against case tables read from date_key_cases.json, and by
 * sweeping every day over a wide range. Each table test walks one named list in that file. It
 * records the case with SCOPED_TRACE, so a failure names its entry, and it treats a null "want" as
 * the expectation that the function returns absent. The range tests check the conversions, the
 * weekday steps and the text ordering of keys on every day from 1600 to 2400.
 */
#include "calendar/date_key.h"

#include <gtest/gtest.h>

#include "calendar/civil.h"
#include "testing/cases.h"

namespace tessaly::calendar {
namespace {

// Every table test reads its own list, by name, from this one case file.
const nlohmann::json& loadCases() {
  return testing::loadCases("date_key_cases.json");
}

TEST(DateKeyTable, DayDiff) {
  for (const auto& c : loadCases()["dayDiff"]) {
    const auto got = dayDiff(c["a"].get<std::string>(), c["b"].get<std::string>());
    SCOPED_TRACE(c.dump());
    // A null "want" marks an input the function must reject with an absent result.
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      // ASSERT rather than EXPECT: it ends the test before the next line dereferences an absent
      // result.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c["want"].get<std::int64_t>());
    }
  }
}

TEST(DateKeyTable, AddDays) {
  for (const auto& c : loadCases()["addDays"]) {
    const auto got = addDays(c["key"].get<std::string>(), c["n"].get<std::int64_t>());
    SCOPED_TRACE(c.dump());
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c["want"].get<std::string>());
    }
  }
}

TEST(DateKeyTable, IsValidDateKey) {
  for (const auto& c : loadCases()["isValidDateKey"]) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(isValidDateKey(c["key"].get<std::string>()), c["want"].get<bool>());
  }
}

// The dateKey list checks the build direction and then splits the built key back to the same three
// numbers. The splitDateKey list checks the opposite direction on texts that include malformed
// ones.
TEST(DateKeyTable, KeyOfThreeNumbersAndBack) {
  for (const auto& c : loadCases()["dateKey"]) {
    SCOPED_TRACE(c.dump());
    const auto key = dateKeyOf(c["year"].get<int>(), c["month"].get<int>(), c["day"].get<int>());
    if (c["want"].is_null()) {
      EXPECT_EQ(key, std::nullopt);
    } else {
      EXPECT_EQ(key, c["want"].get<std::string>());
      EXPECT_EQ(splitDateKey(*key),
                (CivilDate{c["year"].get<int>(), c["month"].get<int>(), c["day"].get<int>()}));
    }
  }
  for (const auto& c : loadCases()["splitDateKey"]) {
    SCOPED_TRACE(c.dump());
    const auto& want = c["want"];
    const auto parts = splitDateKey(c["key"].get<std::string>());
    if (want.is_null()) {
      EXPECT_EQ(parts, std::nullopt);
    } else {
      EXPECT_EQ(parts, (CivilDate{want["year"].get<int>(), want["month"].get<int>(),
                                  want["day"].get<int>()}));
    }
    // isValidDateKey is splitDateKey(...).has_value(), so the two must agree on every case,
    // whether valid or not.
    EXPECT_EQ(isValidDateKey(c["key"].get<std::string>()), parts.has_value());
  }
}

TEST(DateKeyTable, DayOfWeek) {
  for (const auto& c : loadCases()["dayOfWeek"]) {
    SCOPED_TRACE(c.dump());
    // parseDateKey rolls numbers over rather than rejecting them, so any key of the right form
    // gives a date here.
    const auto d = parseDateKey(c["key"].get<std::string>());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(dayOfWeek(daysFromCivil(*d)), c["want"].get<int>());
  }
}

// Every day from 1600 to 2400: the key of a day parses back to the same day, consecutive days
// have consecutive numbers, the weekday advances by one, and keys sort as the days do.
TEST(DateKeyRange, RoundTripsEveryDay) {
  const std::int64_t first = daysFromCivil(1600, 1, 1);
  const std::int64_t last = daysFromCivil(2400, 12, 31);
  // The walk starts from the day before `first` (1599-12-31), so the first iteration already has a
  // predecessor to compare with.
  CivilDate prev = civilFromDays(first - 1);
  std::string prevKey = toDateKey(prev);
  for (std::int64_t n = first; n <= last; ++n) {
    const CivilDate d = civilFromDays(n);
    ASSERT_TRUE(isValidCivil(d.year, d.month, d.day)) << n;
    ASSERT_EQ(daysFromCivil(d), n);
    const bool nextDay = d.day == prev.day + 1 && d.month == prev.month && d.year == prev.year;
    // A month or year boundary is accepted only after the previous month's last day. For example,
    // 1600-02-29 is followed by 1600-03-01, because 1600 is a leap year.
    const bool nextMonth = d.day == 1 && prev.day == daysInMonth(prev.year, prev.month) &&
                           (d.month == prev.month + 1 || (d.month == 1 && prev.month == 12));
    ASSERT_TRUE(nextDay || nextMonth) << toDateKey(d);
    // The weekday wraps modulo 7: Saturday (6) is followed by Sunday (0).
    ASSERT_EQ(dayOfWeek(n), (dayOfWeek(n - 1) + 1) % 7);
    const std::string key = toDateKey(d);
    ASSERT_TRUE(isValidDateKey(key));
    ASSERT_EQ(parseDateKey(key), d);
    // Plain string comparison. Fixed-width, zero-padded keys must sort in the same order as the
    // days they name.
    ASSERT_LT(prevKey, key);
    prev = d;
    prevKey = key;
  }
}

// These inputs cover both branches of dayOfWeek. For -4 the result is (0) % 7 = 0. For -7 the
// result is (-7 + 5) % 7 + 6 = -2 + 6 = 4, since C++ remainders keep the dividend's sign.
TEST(DateKeyRange, DayOfWeekBeforeTheEpoch) {
  EXPECT_EQ(dayOfWeek(-1), 3);  // 1969-12-31, a Wednesday
  EXPECT_EQ(dayOfWeek(-4), 0);  // 1969-12-28, a Sunday
  EXPECT_EQ(dayOfWeek(-5), 6);
  EXPECT_EQ(dayOfWeek(-7), 4);
}

TEST(DateKey, MonthKeyIsTheKeysPrefix) {
  EXPECT_EQ(toMonthKey({2025, 1, 5}), "2025-01");
  // A three-digit year is zero-padded to four digits.
  EXPECT_EQ(toDateKey(CivilDate{987, 3, 9}), "0987-03-09");
}

}  // namespace
}  // namespace tessaly::calendar
