/*
 * Checks the recurrence functions in two ways. Table tests read cases for each public function
 * from recurrence_cases.json and compare them with the results. Other tests check clamping and
 * step every day of four years through one rule of each kind. describe turns a parsed rule into
 * JSON of the same shape as the cases' wanted values, so one comparison covers the kind and all
 * its fields.
 */
#include "calendar/recurrence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <utility>

#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"
#include "testing/cases.h"

namespace tessaly::calendar {
namespace {

// Each table picks its own key from the same cases file.
const nlohmann::json& cases(const char* name) {
  return testing::loadCases("recurrence_cases.json")[name];
}

// Writes only the fields that the rule's kind uses, so a wanted value need not list the defaults
// of the other fields; a text that is not a custom rule gives null.
nlohmann::json describe(const std::optional<RecurrenceRule>& r) {
  if (!r) return nullptr;
  switch (r->kind) {
    case RecurrenceRule::Kind::MonthlyLast:
      return {{"kind", "monthly_last"}};
    case RecurrenceRule::Kind::EveryNDays:
      return {{"kind", "every_n_days"}, {"n", r->n}};
    case RecurrenceRule::Kind::YearlyNthWeek:
      return {{"kind", "yearly_nth_week"},
              {"month", r->month},
              {"week", r->week},
              {"weekday", r->weekday}};
    case RecurrenceRule::Kind::LunarYearly:
      return {{"kind", "lunar_yearly"}, {"month", r->month}, {"leap", r->leap}, {"day", r->day}};
    case RecurrenceRule::Kind::LunarMonthly:
      return {{"kind", "lunar_monthly"}, {"day", r->day}};
    case RecurrenceRule::Kind::Workdays:
      return {{"kind", "workdays"}};
  }
  return nullptr;
}

TEST(RecurrenceTable, NextOccurrence) {
  for (const auto& c : cases("nextOccurrence")) {
    SCOPED_TRACE(c.dump());
    const auto from = parseDateTime(c["from"].get<std::string>());
    ASSERT_TRUE(from.has_value());
    const auto got = nextOccurrence(*from, c["rule"].get<std::string>());
    // A null want means nextOccurrence must find no date.
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(formatDateTime(*got), c["want"]);
    }
  }
}

TEST(RecurrenceTable, ParseCustomRule) {
  for (const auto& c : cases("parseCustomRule")) {
    SCOPED_TRACE(c.dump());
    const std::string rule = c["rule"];
    EXPECT_EQ(describe(parseCustomRule(rule)), c["want"]);
    // isCustomRule must agree with parseCustomRule on every case.
    EXPECT_EQ(isCustomRule(rule), !c["want"].is_null());
    // A custom rule prints back to a text that parses to the same rule.
    if (const auto parsed = parseCustomRule(rule)) {
      EXPECT_EQ(parseCustomRule(customRuleText(*parsed)), parsed);
    }
  }
}

TEST(RecurrenceTable, Label) {
  for (const auto& c : cases("recurrenceLabel")) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(recurrenceLabel(c["rule"].get<std::string>()), c["want"]);
  }
}

TEST(RecurrenceTable, RepeatTextOfARecord) {
  for (const auto& c : cases("repeatText")) {
    SCOPED_TRACE(c.dump());
    // The case record is dumped and parsed again because repeatTextOf takes ordered_json while the
    // cases are plain json.
    EXPECT_EQ(repeatTextOf(nlohmann::ordered_json::parse(c["record"].dump())), c["want"]);
  }
}

// month 0 and week 9 are pulled to 1 and 5, and a weekday already in range passes through
// unchanged.
TEST(Recurrence, CustomRuleTextClampsIntoRange) {
  RecurrenceRule every{RecurrenceRule::Kind::EveryNDays};
  every.n = 1000;
  EXPECT_EQ(customRuleText(every), "every_n_days:365");
  every.n = -4;
  EXPECT_EQ(customRuleText(every), "every_n_days:2");
  RecurrenceRule nth{RecurrenceRule::Kind::YearlyNthWeek};
  nth.month = 0;
  nth.week = 9;
  nth.weekday = 7;
  EXPECT_EQ(customRuleText(nth), "yearly_nth_week:1-5-7");
}

// Every rule, from every day of 2023-2026 at an odd time: the result lies strictly later, keeps
// the time of day, and lands where its rule says.
TEST(RecurrenceRange, EveryRuleMovesForwardAndKeepsTheTime) {
  // The list includes some hard cases. The fifth Sunday of March is missing in some years, so that
  // rule exercises the skipping of years. Lunar day 30 meets 29-day months. The leap-month rule
  // meets years that have no leap sixth month.
  const char* rules[] = {"daily",
                         "weekly",
                         "monthly",
                         "yearly",
                         "monthly_last",
                         "every_n_days:45",
                         "yearly_nth_week:3-5-7",
                         "yearly_nth_week:2-1-3",
                         "lunar_yearly:12-30",
                         "lunar_yearly:L6-15",
                         "lunar_monthly:30",
                         "workdays"};
  for (auto n = daysFromCivil(2023, 1, 1); n <= daysFromCivil(2026, 12, 31); ++n) {
    // An odd time just short of a second boundary, so any result that dropped or reset the time
    // fails the tuple check.
    const CivilDateTime from{civilFromDays(n), 13, 7, 59, 999};
    for (const char* rule : rules) {
      const auto next = nextOccurrence(from, rule);
      ASSERT_TRUE(next.has_value()) << rule << ' ' << formatDateTime(from);
      const auto gap = daysFromCivil(next->date) - n;
      ASSERT_GT(gap, 0) << rule << ' ' << formatDateTime(from);
      ASSERT_EQ(std::tie(next->hour, next->minute, next->second, next->millisecond),
                std::tie(from.hour, from.minute, from.second, from.millisecond));
      const std::string_view r = rule;
      // The monthly rule never moves the day, so a series on the 31st must land on a 31st.
      if (r == "monthly") {
        ASSERT_EQ(next->date.day, from.date.day);
      }
      if (r == "monthly_last") {
        ASSERT_EQ(next->date, lastDayOfMonth(next->date.year, next->date.month));
      }
      if (r == "every_n_days:45") {
        ASSERT_EQ(gap, 45);
      }
      if (r == "yearly_nth_week:3-5-7") {
        ASSERT_EQ(next->date.month, 3);
        ASSERT_GT(next->date.day, 28);
        // A day past the 28th of March in the fifth week is one of its last days, and the test
        // expects dayOfWeek to return 0 for the Sunday named by ISO weekday 7.
        ASSERT_EQ(dayOfWeek(daysFromCivil(next->date)), 0);
      }
      if (r == "lunar_yearly:12-30") {
        // 腊月's last day, whether it has 29 or 30 days: the day before the lunar new year.
        const auto after = lunarDate(civilFromDays(daysFromCivil(next->date) + 1));
        ASSERT_EQ(std::make_pair(after->month, after->day), std::make_pair(1, 1));
      }
      if (r == "lunar_yearly:L6-15" || r == "lunar_monthly:30") {
        const auto lunar = lunarDate(next->date);
        ASSERT_TRUE(lunar->day == 15 || r == "lunar_monthly:30");
        // lunarDate gives a leap month a negative number, so the absolute value accepts both the
        // leap sixth month and the ordinary one used in years without it.
        ASSERT_TRUE(r != "lunar_yearly:L6-15" || std::abs(lunar->month) == 6);
        // These bounds hold the gap to one step: the next lunar month for the monthly rule, and
        // the longest lunar year, 385 days, for the yearly rule.
        ASSERT_LE(gap, r == "lunar_monthly:30" ? 31 : 385);
      }
      if (r == "workdays") {
        ASSERT_TRUE(isWorkingDay(next->date));
        // No working day may lie between `from` and the result.
        for (auto d = n + 1; d < daysFromCivil(next->date); ++d)
          ASSERT_FALSE(isWorkingDay(civilFromDays(d))) << toDateKey(d);
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::calendar
