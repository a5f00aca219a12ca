#include "sync/merge.h"

#include <gtest/gtest.h>

#include <set>

#include "testing/merge_cases.h"

namespace tessaly::sync {
namespace {

using testing::patched;
using testing::plain;
using testing::recordOf;

using testing::conflictRows;

const nlohmann::json& table() {
  return testing::mergeTable();
}

// The record's merge fields, check-ins and session starts: what two devices must agree on once
// their merges are applied, whatever the order in which each received the other's version.
Json agreedContent(RecordKind kind, const Json& record) {
  Json out = Json::object();
  for (const std::string_view f : mergeFields(kind)) {
    const std::string name(f);
    const auto it = record.find(name);
    // Empty values are one value to the merge, so they are one value here too.
    if (it != record.end() && !sameFieldValue(&*it, nullptr)) out[name] = *it;
  }
  if (const auto r = record.find("records"); r != record.end() && r->is_object()) {
    Json days = Json::array();
    for (const auto& [day, v] : r->items()) days.push_back(day);
    std::sort(days.begin(), days.end());
    out["records"] = days;
  }
  if (const auto s = record.find("sessions"); s != record.end() && s->is_array()) {
    std::set<double> starts;
    for (const Json& session : *s) starts.insert(session.value("s", 0.0));
    out["sessions"] = starts;
  }
  return out;
}

TEST(MergeTable, EveryCase) {
  for (const auto& c : table()["merge"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto kind = kindFromName(c["kind"].get<std::string>());
    ASSERT_TRUE(kind.has_value());
    const std::string k = c["kind"];
    const Json base = recordOf(table(), k, c["base"]);
    const Json ours = recordOf(table(), k, c["ours"]);
    const Json theirs = recordOf(table(), k, c["theirs"]);
    const Json* basePtr = base.is_null() ? nullptr : &base;

    const MergeResult r = mergeRecords(*kind, basePtr, ours, theirs);
    EXPECT_EQ(plain(r.merged), plain(patched(theirs, c["merged"])));
    EXPECT_EQ(r.changed, c["changed"].get<bool>());
    EXPECT_EQ(conflictRows(r.conflicts), Json::parse(c["conflicts"].dump()));

    // Idempotent: merging ours into the result again adds nothing and finds the same conflicts.
    const MergeResult again = mergeRecords(*kind, basePtr, ours, r.merged);
    EXPECT_EQ(again.merged, r.merged);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(conflictRows(again.conflicts), conflictRows(r.conflicts));

    // Once the result is uploaded and comes back as it was, nothing is left to merge.
    const MergeResult settled = mergeRecords(*kind, basePtr, r.merged, r.merged);
    EXPECT_EQ(settled.merged, r.merged);
    EXPECT_FALSE(settled.changed);
    EXPECT_TRUE(settled.conflicts.empty());

    // Convergent: the other device merging the same two versions the other way round ends with
    // the same content, or meets the same conflicts with the sides swapped.
    const MergeResult mirrored = mergeRecords(*kind, basePtr, theirs, ours);
    ASSERT_EQ(mirrored.conflicts.size(), r.conflicts.size());
    if (r.conflicts.empty()) {
      EXPECT_EQ(agreedContent(*kind, mirrored.merged), agreedContent(*kind, r.merged));
    }
    for (std::size_t i = 0; i < r.conflicts.size(); ++i) {
      EXPECT_EQ(mirrored.conflicts[i].field, r.conflicts[i].field);
      if (r.conflicts[i].field != kDeletionField) {
        EXPECT_EQ(mirrored.conflicts[i].ours, r.conflicts[i].theirs);
        EXPECT_EQ(mirrored.conflicts[i].theirs, r.conflicts[i].ours);
      }
    }
  }
}

TEST(Merge, EveryRecordKindHasItsNamesAndFields) {
  std::set<std::string_view> names, arrays;
  for (const RecordKind kind : allRecordKinds()) {
    names.insert(kindName(kind));
    arrays.insert(wireArrayName(kind));
    EXPECT_EQ(kindFromName(kindName(kind)), kind);
    EXPECT_FALSE(mergeFields(kind).empty());
    EXPECT_EQ(mergeFields(kind).back(), "sub_account_id");
  }
  EXPECT_EQ(names, (std::set<std::string_view>{"task", "anniversary", "reminder", "note", "class",
                                               "habit", "focus"}));
  EXPECT_EQ(arrays, (std::set<std::string_view>{"tasks", "anniversaries", "reminders", "notes",
                                                "class_schedules", "habits", "focus_sessions"}));
  EXPECT_FALSE(kindFromName("tasks").has_value());
  EXPECT_FALSE(kindFromName("").has_value());
}

TEST(Merge, RecordsThatAreNotObjectsMergeAsEmptyRecords) {
  const Json theirs = {{"id", "x"}, {"content", "a"}};
  const MergeResult r = mergeRecords(RecordKind::Task, nullptr, Json("junk"), theirs);
  EXPECT_EQ(r.merged, theirs);
  ASSERT_EQ(r.conflicts.size(), 1u);
  EXPECT_EQ(r.conflicts[0].field, "content");
  EXPECT_EQ(r.conflicts[0].ours, nullptr);

  const MergeResult odd = mergeRecords(RecordKind::Habit, nullptr, theirs, Json::array());
  EXPECT_TRUE(odd.merged.is_object());
}

}  // namespace
}  // namespace tessaly::sync
