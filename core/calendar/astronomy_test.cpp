#include "calendar/astronomy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calendar/civil.h"

namespace tessaly::calendar::astronomy {
namespace {

// Beijing time of an instant as whole seconds since 1970-01-01 00:00 Beijing time.
double beijingSeconds(Jde jde) {
  return beijingDays(jde) * 86400.0;
}

double civilSeconds(int y, int mo, int d, int h, int mi) {
  return static_cast<double>(daysFromCivil(y, mo, d)) * 86400.0 + h * 3600.0 + mi * 60.0;
}

// Published moments in Beijing time, to the minute. The allowance of 90 s covers the rounding
// to the minute and the theories' error (a few seconds for the terms, up to 20 s for new moons).
struct Moment {
  int year, month, day, hour, minute;
};

TEST(SolarTerms, FallAtThePublishedMinute) {
  struct Case {
    int year, term;
    Moment at;
  };
  const Case cases[] = {
      {2023, 23, {2023, 12, 22, 11, 27}},  // 冬至
      {2024, 2, {2024, 2, 4, 16, 27}},     // 立春
      {2024, 5, {2024, 3, 20, 11, 6}},     // 春分
      {2024, 11, {2024, 6, 21, 4, 51}},    // 夏至
      {2024, 12, {2024, 7, 6, 22, 20}},    // 小暑
      {2024, 23, {2024, 12, 21, 17, 20}},  // 冬至
      {2025, 2, {2025, 2, 3, 22, 10}},     // 立春
      {2025, 5, {2025, 3, 20, 17, 1}},     // 春分
      {2025, 11, {2025, 6, 21, 10, 42}},   // 夏至
      {2025, 12, {2025, 7, 7, 4, 5}},      // 小暑
      {2025, 14, {2025, 8, 7, 13, 51}},    // 立秋
      {2025, 23, {2025, 12, 21, 23, 3}},   // 冬至
      {2021, 23, {2021, 12, 21, 23, 59}},  // 冬至, a minute before midnight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " term " << c.term);
    const double got = beijingSeconds(solarTermMoment(c.year, c.term));
    const double want = civilSeconds(c.at.year, c.at.month, c.at.day, c.at.hour, c.at.minute) + 30;
    EXPECT_NEAR(got, want, 90.0);
  }
}

TEST(NewMoons, FallAtThePublishedMinute) {
  const Moment cases[] = {
      {2023, 1, 22, 4, 53},
      {2024, 2, 10, 6, 59},
      {2025, 1, 29, 20, 36},
      {2026, 2, 17, 20, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    const std::int64_t k = firstLunationAfter(daysFromCivil(c.year, c.month, c.day) - 1);
    const double got = beijingSeconds(newMoonOfLunation(k));
    EXPECT_NEAR(got, civilSeconds(c.year, c.month, c.day, c.hour, c.minute) + 30, 90.0);
  }
}

// The worked examples of the theories: the Moon on 1992-04-12 0h TT at 133.167265°, and the Sun
// crossing 0° at the March equinox.
TEST(Theories, AgreeWithTheWorkedExamples) {
  EXPECT_NEAR(moonApparentLongitude(2448724.5), 133.167265, 0.0001);
  const Jde equinox = solarTermMoment(2024, 5);
  const double lon = sunApparentLongitude(equinox);
  EXPECT_LT(std::min(lon, 360.0 - lon), 1e-6);
}

// Between consecutive new moons the elongation grows through a full turn, and no month is shorter
// than 29.2 or longer than 29.9 days.
TEST(NewMoons, AreConjunctionsAtLunationIntervals) {
  const std::int64_t first = lunationNear(2415020.5);  // 1900
  const std::int64_t last = lunationNear(2488069.5);   // 2100
  Jde previous = newMoonOfLunation(first);
  for (std::int64_t k = first + 1; k <= last; ++k) {
    const Jde jde = newMoonOfLunation(k);
    const double gap = jde - previous;
    ASSERT_GT(gap, 29.2) << k;
    ASSERT_LT(gap, 29.9) << k;
    const double elongation =
        std::fmod(moonApparentLongitude(jde) - sunApparentLongitude(jde) + 540.0, 360.0) - 180.0;
    ASSERT_LT(std::fabs(elongation), 1e-5) << k;
    previous = jde;
  }
}

TEST(DeltaT, FollowsTheObservedValues) {
  EXPECT_NEAR(deltaTSeconds(1900.0), -2.8, 0.5);
  EXPECT_NEAR(deltaTSeconds(1950.0), 29.1, 0.5);
  EXPECT_NEAR(deltaTSeconds(2000.0), 63.9, 0.5);
  // The pieces join without a jump.
  for (double y : {1900.0, 1920.0, 1941.0, 1961.0, 1986.0, 2005.0, 2050.0}) {
    EXPECT_NEAR(deltaTSeconds(y - 1e-6), deltaTSeconds(y), 0.6) << y;
  }
}

}  // namespace
}  // namespace tessaly::calendar::astronomy
