#include "tasks/postpone.h"

#include <gtest/gtest.h>

#include <fstream>

#include "calendar/date_key.h"

namespace tessaly::test_paths {
extern const char* const kTestdataDir;
}

namespace tessaly::tasks {
namespace {

// Read as ordered JSON (not through the shared loader, whose objects sort their keys) so that
// comparing records also compares the order of their fields.
const Json& loadCases() {
  static const Json cases = [] {
    std::ifstream in(std::string(tessaly::test_paths::kTestdataDir) + "/postpone_cases.json");
    return Json::parse(in);
  }();
  return cases;
}

calendar::CivilDate day(const Json& key) {
  const auto d = calendar::parseDateKey(key.get<std::string>());
  EXPECT_TRUE(d.has_value()) << key;
  return d.value_or(calendar::CivilDate{});
}

const char* kindName(PostponeWrite::Kind kind) {
  return kind == PostponeWrite::Kind::Rolled ? "rolled" : "postponed";
}

TEST(PostponeTable, RollRecurringTask) {
  for (const auto& c : loadCases()["rollRecurringTask"]) {
    SCOPED_TRACE(c["n"].dump() + " " + c["about"].get<std::string>());
    const auto got = rollRecurringTask(c["task"], day(c["today"]), c["now"].get<std::int64_t>());
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->dump(), c["want"].dump());
    }
  }
}

TEST(PostponeTable, PlanAutoPostpone) {
  for (const auto& c : loadCases()["planAutoPostpone"]) {
    SCOPED_TRACE(c["n"].dump() + " " + c["about"].get<std::string>());
    const auto plan =
        planAutoPostpone(c["tasks"], c["autoPostpone"].get<bool>(), day(c["today"]),
                         c["now"].get<std::int64_t>(), c["lastRun"].get<std::string>());
    EXPECT_EQ(plan.alreadyRan, c["want"]["alreadyRan"].get<bool>());
    EXPECT_EQ(plan.runDate, c["want"]["runDate"].is_null()
                                ? std::string()
                                : c["want"]["runDate"].get<std::string>());
    const Json& want = c["want"]["writes"];
    ASSERT_EQ(plan.writes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(kindName(plan.writes[i].kind), want[i]["kind"].get<std::string>()) << i;
      EXPECT_EQ(plan.writes[i].index, want[i]["index"].get<std::size_t>()) << i;
      EXPECT_EQ(plan.writes[i].task.dump(), want[i]["task"].dump()) << i;
    }
  }
}

TEST(PostponeTable, ReviewPlan) {
  for (const auto& c : loadCases()["reviewPlan"]) {
    SCOPED_TRACE(c.dump());
    std::vector<ReviewStep> want;
    for (const auto& s : c["want"])
      want.push_back({s["step"].get<int>(), s["offset"].get<int>(), s["date"].get<std::string>(),
                      s["content"].get<std::string>()});
    EXPECT_EQ(reviewPlan(c["name"].get<std::string>(), c["firstDate"].get<std::string>(),
                         day(c["today"])),
              want);
  }
}

// Whatever a stored record holds, rolling and planning never throw and never lose a field.
TEST(Postpone, OddRecordsAreReadLikeTheInterfaceReadsThem) {
  const calendar::CivilDate today{2025, 3, 5};
  const Json tasks = Json::parse(R"([
    7, null, "task",
    {"id": "a", "date": "2025-03-04", "recurrence": 5, "completed": 1, "count": "3"},
    {"id": "b", "date": "2025-03-04", "recurrence": "daily", "completed": "", "count": 2.5},
    {"id": "c", "date": "2025-03-04", "completed": 0, "postpone_count": -4, "deleted_at": 0},
    {"id": "d", "date": 20250304, "recurrence": "daily"}
  ])");
  const auto plan = planAutoPostpone(tasks, true, today, 9, "");
  ASSERT_EQ(plan.writes.size(), 3u);
  // A rule that is not text repeats but has no next occurrence; a count that is not a number is
  // unlimited and stays as it was.
  EXPECT_EQ(plan.writes[0].task.dump(),
            R"({"id":"a","date":"2025-03-05","recurrence":5,"completed":false,"count":"3",)"
            R"("updated_at":9})");
  // "" is not completed: a missed occurrence keeps its count.
  EXPECT_EQ(plan.writes[1].task.dump(),
            R"({"id":"b","date":"2025-03-05","recurrence":"daily","completed":"","count":2.5,)"
            R"("updated_at":9})");
  // A negative postpone count reads as 0; deleted_at 0 is no deletion.
  EXPECT_EQ(plan.writes[2].task.dump(),
            R"({"id":"c","date":"2025-03-05","completed":0,"postpone_count":1,"deleted_at":0,)"
            R"("updated_at":9})");
  EXPECT_FALSE(planAutoPostpone(Json::object(), true, today, 9, "").alreadyRan);
  EXPECT_TRUE(planAutoPostpone(Json::object(), true, today, 9, "").writes.empty());
}

}  // namespace
}  // namespace tessaly::tasks
