// Push, pull, tombstones, access checks, history and restore over real HTTP, on both backends.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

// These are the wire array names, in the order the push answer is expected to list them before
// `rejected`.
constexpr const char* kKinds[] = {"tasks",           "anniversaries", "reminders",     "notes",
                                  "class_schedules", "habits",        "focus_sessions"};

class SyncApi : public ApiTest {
 protected:
  // Each test starts a fresh service on its backend, so both accounts begin with no records or
  // history.
  void SetUp() override {
    Settings settings;
    start(settings);
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
    bob_ = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  }

  // The task has an empty `sub_account_id`, which puts it in the owner's main workspace. The
  // unknown last field checks that records are stored and returned unchanged.
  Json task(const std::string& id, const std::string& content, std::int64_t updatedAt,
            const Json& owner) {
    return {{"id", id},
            {"user_id", owner["user_id"]},
            {"date", "2024-05-01"},
            {"content", content},
            {"completed", false},
            {"subtasks", Json::array()},
            {"sub_account_id", ""},
            {"created_at", 1714500000000},
            {"updated_at", updatedAt},
            {"deleted_at", nullptr},
            {"field_from_a_newer_version", {{"kept", true}}}};
  }

  // This returns the raw reply so a test can assert either `ok` or `failure` on it.
  HttpReply push(const Json& who, const Json& arrays) {
    return call("POST", "/sync/push", arrays, who["access_token"]);
  }
  Json pull(const Json& who, std::int64_t since) {
    return ok(call("POST", "/sync/pull", {{"since", since}}, who["access_token"]));
  }
  // The query string is appended as given, and an empty query lists every visible item.
  Json historyOf(const Json& who, const std::string& query = "") {
    return ok(call("GET", "/history" + query, nullptr, who["access_token"]))["items"];
  }

  // Collecting ids into a set lets results be compared without regard to their order.
  static std::set<std::string> ids(const Json& list) {
    std::set<std::string> out;
    for (const Json& r : list) out.insert(r["id"].get<std::string>());
    return out;
  }

  Json alice_, bob_;
};

TEST_P(SyncApi, PushStoresRecordsWholeAndPullReturnsWhatChangedSince) {
  const Json t1 = task("t1", "买菜", 1000, alice_);
  const Json note = {{"id", "n1"},
                     {"user_id", alice_["user_id"]},
                     {"title", "读书"},
                     {"updated_at", 1000},
                     {"deleted_at", nullptr}};
  const Json answer =
      ok(push(alice_, {{"tasks", Json::array({t1})}, {"notes", Json::array({note})}}));
  // The answer has the seven arrays, in this order, and nothing was refused.
  std::vector<std::string> keys;
  for (const auto& [k, v] : answer.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{kKinds[0], kKinds[1], kKinds[2], kKinds[3], kKinds[4],
                                            kKinds[5], kKinds[6], "rejected"}));
  EXPECT_EQ(answer["tasks"], Json::array({t1}));
  EXPECT_EQ(answer["notes"], Json::array({note}));
  EXPECT_EQ(answer["rejected"], Json::array());

  const Json first = pull(alice_, 0);
  EXPECT_EQ(first["tasks"], Json::array({t1}));  // stored exactly as sent, unknown fields too
  EXPECT_EQ(first["notes"], Json::array({note}));
  // The change clock starts at service time when the database is new, so the first cursor is
  // already at or after the test clock.
  EXPECT_GE(first["server_time"].get<std::int64_t>(), clock_.nowMs());
  const std::int64_t cursor = first["server_time"];
  // Nothing was written since the cursor, so every array is empty and the cursor comes back
  // unchanged.
  const Json nothing = pull(alice_, cursor);
  for (const char* k : kKinds) EXPECT_EQ(nothing[k], Json::array()) << k;
  EXPECT_EQ(nothing["server_time"], cursor);

  // Only the record changed after the cursor comes back, with a later server time.
  const Json t1b = task("t1", "买菜和水果", 2000, alice_);
  ok(push(alice_, {{"tasks", Json::array({t1b})}}));
  const Json second = pull(alice_, cursor);
  EXPECT_EQ(second["tasks"], Json::array({t1b}));
  EXPECT_EQ(second["notes"], Json::array());
  EXPECT_GT(second["server_time"].get<std::int64_t>(), cursor);

  // Another account sees none of it; a cursor from elsewhere (ahead of the clock) starts over.
  EXPECT_EQ(pull(bob_, 0)["tasks"], Json::array());
  // A cursor ahead of the clock is reset to 0, so t1 comes back again.
  EXPECT_EQ(ids(pull(alice_, cursor + 1'000'000'000)["tasks"]), std::set<std::string>{"t1"});
}

TEST_P(SyncApi, TheNewerVersionWinsAndAStaleUploadGetsTheStoredOneBack) {
  ok(push(alice_, {{"tasks", Json::array({task("t1", "甲", 1000, alice_)})}}));
  const Json newer = task("t1", "乙", 3000, alice_);
  ok(push(alice_, {{"tasks", Json::array({newer})}}));
  // An upload older than what is stored (or as old) does not replace it; the answer carries the
  // stored version so the device's merge can see it.
  for (const std::int64_t t : {2000, 3000}) {
    const Json answer = ok(push(alice_, {{"tasks", Json::array({task("t1", "丙", t, alice_)})}}));
    EXPECT_EQ(answer["tasks"], Json::array({newer}));
  }
  EXPECT_EQ(pull(alice_, 0)["tasks"], Json::array({newer}));
  // One history item: the first version, kept before the second replaced it.
  const Json items = historyOf(alice_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["entity"], "task");
  EXPECT_EQ(items[0]["action"], "update");
  EXPECT_EQ(Json::parse(items[0]["snapshot"].get<std::string>())["content"], "甲");
  // The test clock has not moved, so the item is stamped with its current value.
  EXPECT_EQ(items[0]["created_at"], clock_.nowMs());
}

TEST_P(SyncApi, AnEditOfAVersionOlderThanTheStoredOneDoesNotReplaceIt) {
  ok(push(alice_, {{"tasks", Json::array({task("t1", "甲", 1000, alice_)})}}));
  // Another device edited version 1000 into 2000.
  const Json other = task("t1", "乙", 2000, alice_);
  // The base 1000 equals the stored version's time rather than being older, so this upload
  // replaces it.
  ok(push(alice_, {{"tasks", Json::array({other})}, {"bases", {{"tasks", {{"t1", 1000}}}}}}));
  // This device also edited version 1000, later: however new, its upload leaves 2000 in place.
  Json mine = task("t1", "甲", 5000, alice_);
  mine["completed"] = true;
  const Json stale = {{"tasks", Json::array({mine})}, {"bases", {{"tasks", {{"t1", 1000}}}}}};
  // The base 1000 is older than the stored 2000, so the stored version stays despite 5000 being
  // newer.
  EXPECT_EQ(ok(push(alice_, stale))["tasks"], Json::array({other}));
  // Its merge, based on what the service holds, goes in; so does an upload naming no base, or a
  // base the service has not seen (its own earlier version that never arrived).
  for (const auto& [at, bases] : std::vector<std::pair<std::int64_t, Json>>{
           {6000, {{"tasks", {{"t1", 2000}}}}},
           {7000, Json::object()},
           {8000, {{"tasks", {{"t1", 7500}}}, {"notes", {{"t1", 1}}}}}}) {
    Json next = task("t1", "乙", at, alice_);
    next["completed"] = true;
    EXPECT_EQ(ok(push(alice_, {{"tasks", Json::array({next})}, {"bases", bases}}))["tasks"],
              Json::array({next}));
  }
  // A `bases` that is not an object refuses the whole request, not a single record.
  EXPECT_EQ(failure(push(alice_, {{"tasks", Json::array()}, {"bases", Json::array()}}), 400,
                    "invalid_field"),
            "字段 bases 的类型不正确");
}

TEST_P(SyncApi, TombstonesAreStoredPulledAndKeepTheDeletedVersionInHistory) {
  // A record without `user_id` or `sub_account_id` is well formed, because missing text fields
  // count as empty.
  ok(push(alice_,
          {{"reminders",
            Json::array({Json{{"id", "r1"}, {"content", "交房租"}, {"updated_at", 1000}}})}}));
  const std::int64_t cursor = pull(alice_, 0)["server_time"];
  const Json tombstone = {
      {"id", "r1"}, {"content", "交房租"}, {"updated_at", 2000}, {"deleted_at", 2000}};
  ok(push(alice_, {{"reminders", Json::array({tombstone})}}));
  EXPECT_EQ(pull(alice_, cursor)["reminders"], Json::array({tombstone}));
  EXPECT_EQ(pull(alice_, 0)["reminders"], Json::array({tombstone}));
  // Filters take the kind name ("reminder"), not the wire array name.
  const Json items = historyOf(alice_, "?entity=reminder&entity_id=r1");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["action"], "delete");
  // The kept snapshot is the live version before the tombstone, which carried no `deleted_at`
  // value.
  EXPECT_EQ(Json::parse(items[0]["snapshot"].get<std::string>())["deleted_at"], nullptr);
}

TEST_P(SyncApi, EachRecordIsCheckedAgainstTheAccountAndTheRestOfTheBatchIsStored) {
  const Json alices = task("shared-id", "Alice 的任务", 1000, alice_);
  ok(push(alice_, {{"tasks", Json::array({alices})}}));

  // Bob names himself as owner, but the stored record's scope is not one he can use, so this is
  // `record_forbidden`.
  const Json overwrite = task("shared-id", "Bob 改的", 9000, bob_);
  // This is a main-workspace record whose `user_id` is another account, so the owner check refuses
  // it.
  const Json foreignOwner =
      task("t-foreign", "冒名", 1000, alice_);  // Bob filing a record as Alice's
  // Bob has no writable scope for this workspace, so it is refused before any stored version is
  // looked at.
  Json workspace = task("t-ws", "别人的空间", 1000, bob_);
  workspace["sub_account_id"] = "someone-elses-workspace";
  const Json fine = task("t-bob", "Bob 的任务", 1000, bob_);
  // The test expects each of these to fail the shape check. The last id is one byte over the
  // 128-byte limit, and the one before contains a control character.
  const Json malformed[] = {
      Json("not a record"),
      {{"content", "没有 id"}, {"updated_at", 1}},
      {{"id", ""}, {"updated_at", 1}},
      {{"id", "x"}, {"updated_at", "1000"}},
      {{"id", "x"}, {"updated_at", -5}},
      {{"id", "x"}, {"updated_at", 1.5}},
      {{"id", "x"}, {"updated_at", 1}, {"deleted_at", "yesterday"}},
      {{"id", "x"}, {"updated_at", 1}, {"sub_account_id", 7}},
      {{"id", "line\nbreak"}, {"updated_at", 1}},
      {{"id", std::string(129, 'a')}, {"updated_at", 1}},
  };
  Json notes = Json::array();
  for (const Json& m : malformed) notes.push_back(m);
  const Json answer =
      ok(push(bob_, {{"tasks", Json::array({overwrite, foreignOwner, workspace, fine})},
                     {"notes", notes}}));
  EXPECT_EQ(answer["tasks"], Json::array({fine}));
  EXPECT_EQ(answer["notes"], Json::array());
  const Json& rejected = answer["rejected"];
  // Refusals follow batch order within a kind, and the kinds come in answer order, so the tasks
  // precede the notes.
  ASSERT_EQ(rejected.size(), 3u + std::size(malformed));
  EXPECT_EQ(rejected[0], Json({{"entity", "task"},
                               {"id", "shared-id"},
                               {"error_code", "record_forbidden"},
                               {"message", "无权修改该记录"}}));
  EXPECT_EQ(rejected[1]["error_code"], "record_forbidden");
  EXPECT_EQ(rejected[2], Json({{"entity", "task"},
                               {"id", "t-ws"},
                               {"error_code", "workspace_forbidden"},
                               {"message", "无权写入该工作空间"}}));
  for (std::size_t i = 3; i < rejected.size(); ++i) {
    EXPECT_EQ(rejected[i]["entity"], "note");
    EXPECT_EQ(rejected[i]["error_code"], "invalid_record") << notes[i - 3].dump();
    EXPECT_EQ(rejected[i]["message"], "记录格式不正确");
  }
  // The first malformed entry is not an object, so its refusal carries an empty id.
  EXPECT_EQ(rejected[3]["id"], "");

  // Alice's record is untouched and still only hers; Bob has exactly his own.
  EXPECT_EQ(pull(alice_, 0)["tasks"], Json::array({alices}));
  EXPECT_EQ(pull(bob_, 0)["tasks"], Json::array({fine}));
  EXPECT_EQ(historyOf(alice_), Json::array());
  // Only Alice's record and Bob's accepted one exist.
  EXPECT_EQ(count("sync_records"), 2);
}

TEST_P(SyncApi, RequestsOfTheWrongShapeAreRefusedWhole) {
  failure(call("POST", "/sync/push", Json::object()), 401, "unauthorized");
  failure(call("POST", "/sync/pull", {{"since", 0}}), 401, "unauthorized");
  failure(call("GET", "/history"), 401, "unauthorized");
  failure(call("POST", "/history/x/restore"), 401, "unauthorized");

  EXPECT_EQ(failure(push(alice_, {{"tasks", "none"}}), 400, "invalid_field"),
            "字段 tasks 的类型不正确");
  // A body that is not an object is refused as a whole.
  failure(push(alice_, Json::array()), 400, "invalid_body");
  failure(call("POST", "/sync/pull", {{"since", "yesterday"}}, alice_["access_token"]), 400,
          "invalid_field");
  Json many = Json::array();
  // 501 records is one over kMaxPushRecords, and the refusal stores none of them.
  for (int i = 0; i < 501; ++i)
    many.push_back({{"id", "n" + std::to_string(i)}, {"updated_at", 1}});
  const Json& carol = alice_;
  EXPECT_EQ(failure(push(carol, {{"notes", many}}), 400, "too_many_records"),
            "单次同步最多 500 条记录");
  EXPECT_EQ(count("sync_records"), 0);
  // Exactly 500 is within the limit and accepted.
  many.erase(many.begin());
  EXPECT_EQ(ok(push(carol, {{"notes", many}}))["notes"].size(), 500u);

  // Arrays left out or null count as empty; a pull without `since` starts from the beginning.
  EXPECT_EQ(ok(push(carol, {{"tasks", nullptr}}))["rejected"], Json::array());
  EXPECT_EQ(ok(call("POST", "/sync/pull", Json::object(), carol["access_token"]))["notes"].size(),
            500u);
  // The plural wire name is not a kind name, so the filter is refused.
  failure(call("GET", "/history?entity=tasks", nullptr, carol["access_token"]), 400,
          "invalid_entity");
}

TEST_P(SyncApi, HistoryListsNewestFirstAndRestoreWritesTheOldVersionBackAsANewChange) {
  // The timeline for t1: 一, then 二 a minute later (one update item), then a tombstone a minute
  // after that (one delete item). t2's edit adds the third item.
  ok(push(alice_, {{"tasks", Json::array({task("t1", "一", 1000, alice_),
                                          task("t2", "其他", 1000, alice_)})}}));
  clock_.advance(std::chrono::minutes(1));
  ok(push(alice_, {{"tasks", Json::array({task("t1", "二", 2000, alice_)})}}));
  clock_.advance(std::chrono::minutes(1));
  Json gone = task("t1", "二", 3000, alice_);
  gone["deleted_at"] = 3000;
  ok(push(alice_, {{"tasks", Json::array({gone})}}));
  ok(push(alice_, {{"tasks", Json::array({task("t2", "其他改", 2000, alice_)})}}));

  const Json all = historyOf(alice_);
  ASSERT_EQ(all.size(), 3u);
  const Json mine = historyOf(alice_, "?entity=task&entity_id=t1");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]["action"], "delete");  // newest first: the deletion kept version 二
  EXPECT_EQ(Json::parse(mine[0]["snapshot"].get<std::string>())["content"], "二");
  EXPECT_EQ(mine[1]["action"], "update");
  // The one-minute advance between the two pushes orders these items.
  EXPECT_GT(mine[0]["created_at"].get<std::int64_t>(), mine[1]["created_at"].get<std::int64_t>());
  // Filtering by id alone finds t2's single item, whatever its kind.
  EXPECT_EQ(historyOf(alice_, "?entity_id=t2").size(), 1u);
  EXPECT_EQ(historyOf(alice_, "?entity=note").size(), 0u);
  EXPECT_EQ(historyOf(bob_), Json::array());

  // Another account cannot restore (or learn of) Alice's item.
  const std::string itemId = mine[1]["id"];
  // Bob gets the same 404 as for an item that does not exist.
  failure(call("POST", "/history/" + itemId + "/restore", nullptr, bob_["access_token"]), 404,
          "history_not_found");
  failure(call("POST", "/history/no-such-item/restore", nullptr, alice_["access_token"]), 404,
          "history_not_found");

  // The cursor is taken before the restore, so the restored version must arrive after it.
  const std::int64_t cursor = pull(alice_, 0)["server_time"];
  clock_.advance(std::chrono::minutes(1));
  const Json restored =
      ok(call("POST", "/history/" + itemId + "/restore", nullptr, alice_["access_token"]));
  EXPECT_EQ(restored["entity"], "task");
  EXPECT_EQ(restored["record"]["content"], "一");
  EXPECT_EQ(restored["record"]["deleted_at"], nullptr);
  // Now, two minutes after the tombstone's push plus one more, is later than the stored 3000 + 1,
  // so `updated_at` is now.
  EXPECT_EQ(restored["record"]["updated_at"], clock_.nowMs());
  EXPECT_EQ(restored["record"]["field_from_a_newer_version"], Json({{"kept", true}}));
  // Every device learns of it at its next pull, and the tombstone it replaced is in the history.
  EXPECT_EQ(pull(alice_, cursor)["tasks"], Json::array({restored["record"]}));
  const Json after = historyOf(alice_, "?entity=task&entity_id=t1");
  // The tombstone that the restore replaced joins the two earlier items.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0]["action"], "update");
  // The newest item is the tombstone's snapshot. It is recorded as an update because the restore
  // writes a live version.
  EXPECT_EQ(Json::parse(after[0]["snapshot"].get<std::string>())["deleted_at"], 3000);
}

// A push stores its batch in a few statements; a record named more than once in it ends as pushes
// of one record each, in batch order, would leave it: the answer, the stored version, the history
// and what search finds. Enough other records come along to fill statements of several sizes.
TEST_P(SyncApi, ARecordNamedTwiceInOneBatchEndsAsIfPushedOneAfterTheOther) {
  // "kept" exists before the batch, so its first edit in the batch replaces a stored version.
  ok(push(alice_, {{"tasks", Json::array({task("kept", "oldword", 1000, alice_)})}}));
  const Json first = task("new", "firstword", 1000, alice_);
  const Json second = task("new", "secondword", 2000, alice_);
  const Json newer = task("old", "keepword", 2000, alice_);
  const Json older = task("old", "lostword", 1000, alice_);
  const Json edited = task("kept", "midword", 2000, alice_);
  Json gone = task("kept", "midword", 3000, alice_);
  gone["deleted_at"] = 3000;
  // Batch order: first, newer, edited, 141 bulk records, then second, older, gone, making 147 in
  // all. The repeats come at the end.
  Json batch = Json::array({first, newer, edited});
  std::set<std::string> bulk;
  for (int i = 0; i < 141; ++i) {
    const std::string id = "bulk-" + std::to_string(i);
    bulk.insert(id);
    batch.push_back(task(id, "bulkword " + std::to_string(i), 1000 + i, alice_));
  }
  for (const Json& r : {second, older, gone}) batch.push_back(r);

  const Json answer = ok(push(alice_, {{"tasks", batch}}));
  // The answer has one entry per upload, including those that got the stored version back.
  ASSERT_EQ(answer["tasks"].size(), batch.size());
  EXPECT_EQ(answer["rejected"], Json::array());
  const std::size_t tail = batch.size() - 3;
  EXPECT_EQ(answer["tasks"][0], first);
  EXPECT_EQ(answer["tasks"][tail], second);
  // `older` (1000) meets `newer` (2000), which the same batch stored first, so the answer carries
  // `newer`.
  EXPECT_EQ(answer["tasks"][tail + 1], newer);  // older than the batch's own earlier version
  EXPECT_EQ(answer["tasks"][tail + 2], gone);

  std::map<std::string, Json> stored;
  const Json pulled = pull(alice_, 0);
  for (const Json& r : pulled["tasks"]) stored[r["id"].get<std::string>()] = r;
  // The 141 bulk records plus "new", "old" and "kept" give 144.
  EXPECT_EQ(stored.size(), bulk.size() + 3);
  EXPECT_EQ(stored["new"], second);
  EXPECT_EQ(stored["old"], newer);
  EXPECT_EQ(stored["kept"], gone);
  for (const std::string& id : bulk) EXPECT_TRUE(stored.contains(id)) << id;

  // One push stamps its items alike, so they are compared without their order.
  const auto historyOfRecord = [&](const std::string& id) {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const Json& item : historyOf(alice_, "?entity=task&entity_id=" + id))
      out.emplace(item["action"].get<std::string>(),
                  Json::parse(item["snapshot"].get<std::string>())["content"].get<std::string>());
    return out;
  };
  using Items = std::multiset<std::pair<std::string, std::string>>;
  // "new" keeps one update item with firstword. "old" has none because its second upload was
  // refused. "kept" keeps oldword from the edit and midword from the deletion.
  EXPECT_EQ(historyOfRecord("new"), (Items{{"update", "firstword"}}));
  EXPECT_EQ(historyOfRecord("old"), Items{});
  EXPECT_EQ(historyOfRecord("kept"), (Items{{"update", "oldword"}, {"delete", "midword"}}));

  const auto found = [&](const std::string& word) {
    return ids(ok(call("GET", "/search?q=" + word, nullptr, alice_["access_token"]))["tasks"]);
  };
  // Search reflects only the final stored versions; replaced or refused words find nothing.
  EXPECT_EQ(found("secondword"), std::set<std::string>{"new"});
  EXPECT_EQ(found("keepword"), std::set<std::string>{"old"});
  for (const char* word : {"firstword", "lostword", "oldword", "midword"})
    EXPECT_EQ(found(word), std::set<std::string>{}) << word;
  // All 141 bulk records match, but one page returns 50.
  EXPECT_EQ(found("bulkword").size(), 50u);  // the search's largest page
  // `%20` encodes a space, and the two words together find only bulk-140.
  EXPECT_EQ(found("bulkword%20140"), std::set<std::string>{"bulk-140"});
}

// Every test runs once on SQLite and once on Postgres.
INSTANTIATE_TEST_SUITE_P(Backends, SyncApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
