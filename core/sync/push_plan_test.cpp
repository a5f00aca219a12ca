/*
 * Table-driven tests of the push planner, plus edge cases. Batches and answers are built from the
 * shared merge table's patches. Each step is checked for kind, kept record, requeue flag, base and
 * conflict, and each conflict entry must come back unchanged from a JSON round trip. mineVersion
 * is tested on a conflict that planPushAnswer has just produced.
 */
#include "sync/push_plan.h"

#include <gtest/gtest.h>

#include "testing/merge_cases.h"

namespace tessaly::sync {
namespace {

using testing::plain;
using testing::recordOf;

using testing::conflictRows;

const nlohmann::json& table() {
  return testing::mergeTable();
}

// Each row's kind must be a known name, because the optional from kindFromName is dereferenced
// without a check.
std::vector<PendingUpload> batchOf(const nlohmann::json& rows) {
  std::vector<PendingUpload> batch;
  for (const auto& row : rows) {
    const std::string kind = row["kind"];
    batch.push_back({*kindFromName(kind), recordOf(table(), kind, row["record"]),
                     recordOf(table(), kind, row["base"])});
  }
  return batch;
}

TEST(PushPlanTable, EveryCase) {
  for (const auto& c : table()["pushPlan"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto batch = batchOf(c["batch"]);
    Json answer = Json::object();
    for (const auto& [array, records] : c["answer"].items()) {
      Json list = Json::array();
      // The answer key is matched to its kind by wire array name, so recordOf gets the kind name
      // rather than the array name; a key matching no kind gives an empty array.
      for (const RecordKind kind : allRecordKinds()) {
        if (wireArrayName(kind) != array) continue;
        for (const auto& patch : records)
          list.push_back(recordOf(table(), std::string(kindName(kind)), patch));
      }
      answer[array] = list;
    }
    const auto steps = planPushAnswer(batch, answer, c["now"].get<std::int64_t>());
    const auto& want = c["want"];
    ASSERT_EQ(steps.size(), want.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string kind = want[i]["kind"];
      EXPECT_EQ(kindName(steps[i].kind), kind);
      EXPECT_EQ(plain(steps[i].keep), plain(recordOf(table(), kind, want[i]["keep"])));
      EXPECT_EQ(steps[i].requeue, want[i]["requeue"].get<bool>());
      if (want[i].contains("base")) {
        EXPECT_EQ(plain(steps[i].base), plain(recordOf(table(), kind, want[i]["base"])));
      }
      const auto& wantConflict = want[i]["conflict"];
      ASSERT_EQ(steps[i].conflict.has_value(), !wantConflict.is_null());
      if (!steps[i].conflict) continue;
      const ConflictEntry& e = *steps[i].conflict;
      EXPECT_EQ(e.id, wantConflict["id"]);
      EXPECT_EQ(e.summary, wantConflict["summary"]);
      EXPECT_EQ(conflictRows(e.fields), Json::parse(wantConflict["fields"].dump()));
      // Compares with the first record of the kind's array, so a conflicting case is expected to
      // put the disputed record first in that array.
      EXPECT_EQ(e.theirs, answer[std::string(wireArrayName(e.kind))][0]);
      EXPECT_EQ(e.merged, steps[i].keep);
      // The entry survives its trip through JSON (the interface keeps it as JSON).
      const auto back = conflictEntryFromJson(conflictEntryToJson(e));
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(conflictEntryToJson(*back), conflictEntryToJson(e));
    }
  }
}

TEST(MineTable, EveryCase) {
  for (const auto& c : table()["mine"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string kind = c["kind"];
    const std::int64_t now = c["now"];
    const std::vector<PendingUpload> batch{{*kindFromName(kind), recordOf(table(), kind, c["ours"]),
                                            recordOf(table(), kind, c["base"])}};
    Json answer = {{std::string(wireArrayName(batch[0].kind)),
                    Json::array({recordOf(table(), kind, c["theirs"])})}};
    // The plan runs one minute before `now`, so mineVersion stamps its version at a later clock
    // than the one the merge used.
    const auto steps = planPushAnswer(batch, answer, now - 60'000);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].conflict.has_value());
    EXPECT_EQ(plain(mineVersion(*steps[0].conflict, now)),
              plain(recordOf(table(), kind, c["want"])));
  }
}

TEST(PushPlan, AnswersOfTheWrongShapeGiveNoSteps) {
  const std::vector<PendingUpload> none;
  // A non-object answer, a list that is not an array, and arrays holding no objects all give no
  // steps. Below, the wire name "tasks" is not accepted as an entity, and an entry lacking ours
  // and theirs is refused.
  EXPECT_TRUE(planPushAnswer(none, Json("x"), 1).empty());
  EXPECT_TRUE(planPushAnswer(none, Json{{"tasks", "x"}, {"notes", {1, "a", nullptr}}}, 1).empty());
  EXPECT_FALSE(conflictEntryFromJson(Json{{"entity", "tasks"}, {"ours", {}}, {"theirs", {}}}));
  EXPECT_FALSE(conflictEntryFromJson(Json{{"entity", "task"}}));
}

// Two uploads whose ids are no texts read as having no id; pairing them by that would merge one
// record into the other.
TEST(PushPlan, RecordsWithoutATextIdAreNeverPaired) {
  const std::vector<PendingUpload> batch = {
      {RecordKind::Task, Json{{"id", 1}, {"content", "mine 1"}, {"updated_at", 5}}, nullptr},
      {RecordKind::Task, Json{{"id", 2}, {"content", "mine 2"}, {"updated_at", 5}}, nullptr}};
  const Json theirs = Json{{"id", 1}, {"content", "theirs 1"}, {"updated_at", 7}};
  // Ids 1 and 2 are numbers, so neither row enters the index; the returned record with id 1 is
  // kept as sent instead of being merged with "mine 1".
  const auto steps = planPushAnswer(batch, Json{{"tasks", Json::array({theirs})}}, 100);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].keep, theirs);
  EXPECT_FALSE(steps[0].requeue);
  EXPECT_FALSE(steps[0].conflict);
}

}  // namespace
}  // namespace tessaly::sync
