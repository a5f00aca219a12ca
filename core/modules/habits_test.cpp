/*
 * Drives the habit rules through their JSON forms against a shared case table, with the check-ins
 * of each case turned into `records` entries, and adds direct checks of the creation day, the
 * bounds of the streak walks and the refusal of malformed input. The board, day-count and one-day
 * forms are each checked against the table's expected output. Creation moments are built as local
 * times in a zone 480 minutes east of UTC and read back with fixedOffsetDayOf, so a test can move
 * a moment across a local midnight.
 */
#include "modules/habits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/date_key.h"
#include "testing/cases.h"

namespace tessaly::modules {
namespace {

using Json = nlohmann::ordered_json;

// Each test picks its own section of the table by name: "streaks", "weeklyTarget", "grid",
// "gridMarks", "dayCounts" or "created".
const nlohmann::json& cases() {
  return testing::loadCases("habit_cases.json");
}

// A habit record from a case: its fields, with each listed day added to `records`.
Json habitOf(const nlohmann::json& fields, const nlohmann::json& days) {
  // The dump and parse turns the case's plain JSON into an ordered record. A case that brings its
  // own `records` keeps them, and the listed days are added alongside with the value 1, which is
  // the only value read as a check-in.
  Json habit = Json::parse(fields.dump());
  if (!habit.contains("records")) habit["records"] = Json::object();
  for (const auto& day : days) habit["records"][day.get<std::string>()] = 1;
  return habit;
}

// A missing answer fails the expectation and yields a null value, so the caller's comparisons fail
// instead of reading an absent text.
Json parsed(const std::optional<std::string>& text) {
  EXPECT_TRUE(text.has_value());
  return text ? Json::parse(*text) : Json();
}

// Expects a real date key: the parse result is dereferenced unchecked.
std::int64_t day(const std::string& key) {
  return calendar::daysFromCivil(*calendar::parseDateKey(key));
}

// Fields are compared as dumped text, so a count written as 3 and one written as 3.0 count as
// different.
TEST(HabitTable, StreaksAndWeeks) {
  for (const auto& c : cases()["streaks"]) {
    const Json habit = habitOf(c["habit"], c["days"]);
    // No zone is passed, so any creation moment in the case is read as a UTC date.
    const auto board =
        parsed(habitBoardJson(Json::array({habit}).dump(), c["today"].get<std::string>()));
    const auto& got = board["habits"][0];
    for (const char* field : {"todayDone", "current", "longest", "weekCount", "target"})
      EXPECT_EQ(got[field].dump(), c["want"][field].dump()) << c["name"] << ": " << field;
    EXPECT_EQ(got["active"], true) << c["name"];
  }
}

TEST(HabitTable, WeeklyTargetOfCreateAndUpdate) {
  for (const auto& c : cases()["weeklyTarget"]) {
    const std::optional<double> given =
        c["given"].is_null() ? std::nullopt : std::optional(c["given"].get<double>());
    EXPECT_EQ(weeklyTargetFor(c["schedule"].get<std::string>(), given, c["fallback"]),
              c["want"].get<double>())
        << c["name"];
  }
}

// An empty habit list still yields the 28 grid days. The loop checks that they are consecutive,
// with no day skipped or repeated.
TEST(HabitTable, GridRunsFromThreeWeeksBeforeThisMondayToThisSunday) {
  for (const auto& c : cases()["grid"]) {
    const auto board = parsed(habitBoardJson("[]", c["today"].get<std::string>()));
    const auto& days = board["days"];
    ASSERT_EQ(days.size(), 28u) << c["name"];
    EXPECT_EQ(days.front(), c["first"]) << c["name"];
    EXPECT_EQ(days.back(), c["last"]) << c["name"];
    for (std::size_t i = 1; i < days.size(); ++i)
      EXPECT_EQ(calendar::dayDiff(days[i].get<std::string>(), days[i - 1].get<std::string>()), 1);
  }
  // A habit with no fields but its check-ins reads as daily and not archived. The positions of its
  // true cells are compared with the table, where position i is week i / 7, weekday i % 7.
  const auto& m = cases()["gridMarks"];
  const auto board = parsed(habitBoardJson(Json::array({habitOf(Json::object(), m["days"])}).dump(),
                                           m["today"].get<std::string>()));
  std::vector<int> done;
  const auto& grid = board["habits"][0]["grid"];
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (grid[i].get<bool>()) done.push_back(static_cast<int>(i));
  EXPECT_EQ(done, m["done"].get<std::vector<int>>());
}

// The third habit of the table is archived: both day forms must leave it out, while the board
// still shows it.
TEST(HabitTable, DayCountsAndChipsLeaveArchivedHabitsOut) {
  const auto& c = cases()["dayCounts"];
  Json habits = Json::array();
  for (const auto& h : c["habits"]) habits.push_back(habitOf(h, h["days"]));
  // Compared as unordered JSON: the table's objects need not list their fields in output order.
  const auto unordered = [](const std::optional<std::string>& text) {
    EXPECT_TRUE(text.has_value());
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  };
  EXPECT_EQ(unordered(habitDayCountsJson(habits.dump(), c["dates"].dump())), c["counts"]);
  EXPECT_EQ(unordered(habitDayJson(habits.dump(), c["day"].get<std::string>())), c["chips"]);
  // The date is fixed here, so the archived habit's current streak of 3 depends on its check-ins
  // in the table running up to this day.
  const auto board = parsed(habitBoardJson(habits.dump(), "2025-03-12"));
  EXPECT_EQ(board["habits"][2]["active"], false);
  EXPECT_EQ(board["habits"][2]["current"], 3);  // archiving hides a habit, not its history
}

// China's zone: the shared table's creation times are local times there.
constexpr int kChinaMinutes = 480;

// Epoch milliseconds of a local "YYYY-MM-DD HH:MM" in China's zone.
std::int64_t chinaMoment(const std::string& local) {
  // Local minutes since the epoch, less the zone's 480 minutes, give UTC. Example: "2025-03-11
  // 00:30" becomes 16:30 UTC on the 10th. The text must be exactly "YYYY-MM-DD HH:MM", since
  // fields are cut at fixed positions.
  const std::int64_t minutes = day(local.substr(0, 10)) * 1440 +
                               std::stoi(local.substr(11, 2)) * 60 +
                               std::stoi(local.substr(14, 2)) - kChinaMinutes;
  return minutes * 60'000;
}

TEST(HabitCreation, DaysBeforeCreationCountNowhere) {
  const auto& c = cases()["created"];
  Json habits = Json::array();
  for (const auto& h : c["habits"]) {
    Json habit = habitOf(h, h["days"]);
    // Stored as a number of epoch milliseconds, the form the reader takes as a usable creation
    // moment.
    habit["created_at"] = chinaMoment(h["created"].get<std::string>());
    habits.push_back(std::move(habit));
  }
  const auto china = fixedOffsetDayOf(kChinaMinutes);
  const auto unordered = [](const std::optional<std::string>& text) {
    EXPECT_TRUE(text.has_value());
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  };
  EXPECT_EQ(unordered(habitDayCountsJson(habits.dump(), c["dates"].dump(), china)), c["counts"]);
  EXPECT_EQ(unordered(habitDayJson(habits.dump(), c["day"].get<std::string>(), china)), c["chips"]);
  const auto board = parsed(habitBoardJson(habits.dump(), c["today"].get<std::string>(), china));
  // Only the habits listed in the table's "board" section are checked, position by position
  // against the board's habits.
  for (std::size_t i = 0; i < c["board"].size(); ++i) {
    const auto& want = c["board"][i];
    const auto& got = board["habits"][i];
    for (const char* field : {"current", "longest", "weekCount"})
      EXPECT_EQ(got[field], want[field]) << i << ": " << field;
    std::vector<int> done;
    for (std::size_t d = 0; d < got["grid"].size(); ++d)
      if (got["grid"][d].get<bool>()) done.push_back(static_cast<int>(d));
    EXPECT_EQ(done, want["gridDone"].get<std::vector<int>>()) << i;
  }
}

TEST(HabitCreation, CreationDayIsTheLocalDateOfTheMoment) {
  // 2025-03-10 16:30 UTC is already 00:30 on the 11th in China.
  const std::int64_t moment = chinaMoment("2025-03-11 00:30");
  // No check-ins, so the counts below test only which days the habit existed on.
  const Json habit = {{"schedule", "daily"}, {"created_at", moment}, {"records", Json::object()}};
  const std::string list = Json::array({habit}).dump();
  const std::string dates = R"(["2025-03-10", "2025-03-11"])";
  // In the 480-minute zone the habit starts on the 11th, so the 10th has total 0. At offset 0 the
  // moment falls on the 10th, and both days count it.
  EXPECT_EQ(Json::parse(*habitDayCountsJson(list, dates, fixedOffsetDayOf(kChinaMinutes))),
            Json::parse(R"([{"done":0,"total":0},{"done":0,"total":1}])"));
  EXPECT_EQ(Json::parse(*habitDayCountsJson(list, dates, fixedOffsetDayOf(0))),
            Json::parse(R"([{"done":0,"total":1},{"done":0,"total":1}])"));
  // At 300 minutes west the same moment is 11:30 on the 10th.
  EXPECT_EQ(habitCheckIns(habit, fixedOffsetDayOf(-300)).createdDay, day("2025-03-10"));
  // Before 1970 the day still rounds down, not toward zero.
  EXPECT_EQ(fixedOffsetDayOf(0)(-1), -1);
}

TEST(HabitCreation, ARecordWithoutAUsableCreationMomentCountsEveryDay) {
  // A date string, null, a fractional number, a number too large and a boolean are all refused as
  // creation moments.
  for (const char* created : {R"("2025-03-11")", "null", "1.5", "9e15", "true"}) {
    const Json habit = {{"created_at", Json::parse(created)}, {"records", {{"2000-01-03", 1}}}};
    // The check-in from 2000 survives only because, with no creation day, nothing is before
    // creation.
    const auto read = habitCheckIns(habit, fixedOffsetDayOf(kChinaMinutes));
    EXPECT_EQ(read.createdDay, std::nullopt) << created;
    EXPECT_EQ(read.days.size(), 1u) << created;
    EXPECT_TRUE(existsOn(read, day("1999-12-31"))) << created;
  }
}

TEST(HabitStreak, DailyWalkStopsAfter3660Days) {
  HabitCheckIns habit;
  const std::int64_t today = day("2025-03-12");
  // 4001 consecutive done days ending today.
  for (std::int64_t d = today - 4000; d <= today; ++d) habit.days.push_back(d);
  // The walk stops at the bound, while the longest streak over the history is not bounded.
  EXPECT_EQ(currentStreak(habit, today), kMaxDailyStreak);
  EXPECT_EQ(longestStreak(habit), 4001);
}

TEST(HabitStreak, WeeklyWalkStopsAfter520Weeks) {
  HabitCheckIns habit{.weekly = true, .weeklyTarget = 1};
  const std::int64_t today = day("2025-03-12");
  // One check-in on the same weekday in each of 601 weeks ending this week. With target 1 every
  // one of those weeks is met.
  for (std::int64_t d = today - 7 * 600; d <= today; d += 7) habit.days.push_back(d);
  EXPECT_EQ(currentStreak(habit, today), kMaxWeeklyStreak);
  EXPECT_EQ(longestStreak(habit), 601);
}

TEST(HabitBoundary, RefusesMalformedInput) {
  // Empty text, an object, a list with a non-object and unparsable text are each refused by all
  // three forms.
  for (const char* bad : {"", "{}", "[1]", "[{},null]", "not json"}) {
    EXPECT_EQ(habitBoardJson(bad, "2025-03-12"), std::nullopt) << bad;
    EXPECT_EQ(habitDayCountsJson(bad, R"(["2025-03-12"])"), std::nullopt) << bad;
    EXPECT_EQ(habitDayJson(bad, "2025-03-12"), std::nullopt) << bad;
  }
  // "2025-3-12" lacks padding and "2025-02-30" is not a real date.
  for (const char* today : {"", "2025-3-12", "2025-02-30", "yesterday"})
    EXPECT_EQ(habitBoardJson("[]", today), std::nullopt) << today;
  // Refused: empty text, a bare string instead of a list, a list with a number in it, and a month
  // 13.
  for (const char* dates : {"", "\"2025-03-12\"", R"(["2025-03-12", 5])", R"(["2025-13-01"])"})
    EXPECT_EQ(habitDayCountsJson("[]", dates), std::nullopt) << dates;
  // 2025 is not a leap year, so this date key names no real day.
  EXPECT_EQ(habitDayJson("[]", "2025-02-29"), std::nullopt);
}

}  // namespace
}  // namespace tessaly::modules
