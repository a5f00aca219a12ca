// Global search over real HTTP and over databases that predate the index, on both backends.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "modules/search_store.h"
#include "modules/workspaces.h"
#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using Ids = std::vector<std::string>;

// Keeps the unreserved characters and writes every other byte as % and two upper-case hex digits.
// Example: '%' is 0x25, 0x25>>4 is 2 and 0x25&15 is 5, giving "%25". A UTF-8 character such as 周
// becomes three escapes, one per byte. Reading bytes as unsigned char keeps values of 0x80 and
// above valid for isalnum.
std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// Ids come out in the order of the list, so every comparison below checks the result order too.
Ids idsOf(const Json& list) {
  Ids out;
  for (const Json& r : list) out.push_back(r["id"]);
  return out;
}

class SearchApi : public ApiTest {
 protected:
  void SetUp() override {
    Settings settings;
    settings.rateLimitScale = 100;  // one client address signs up every account here
    start(settings);
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
  }

  static std::string token(const Json& who) { return who["access_token"]; }

  // The text goes under `field` (content or title); created_at is fixed and deleted_at is null. An
  // empty workspace leaves the record outside any workspace, which is how a later push moves a
  // task back out.
  static Json record(const std::string& id, const std::string& field, const std::string& text,
                     std::int64_t updatedAt, const std::string& workspace = "") {
    return {{"id", id},
            {field, text},
            {"sub_account_id", workspace},
            {"created_at", 1000},
            {"updated_at", updatedAt},
            {"deleted_at", nullptr}};
  }
  static Json task(const std::string& id, const std::string& content, std::int64_t updatedAt,
                   const std::string& workspace = "") {
    return record(id, "content", content, updatedAt, workspace);
  }

  // Every push through this helper fails the test if the service rejects any record.
  Json push(const Json& who, const Json& arrays) {
    const Json answer = ok(call("POST", "/sync/push", arrays, token(who)));
    EXPECT_EQ(answer["rejected"], Json::array());
    return answer;
  }
  // Without a limit the parameter is left off, so the service's default applies (50, per the
  // limits test).
  HttpReply searchReply(const Json& who, const std::string& q, const std::string& limit = "") {
    std::string path = "/search?q=" + percentEncoded(q);
    if (!limit.empty()) path += "&limit=" + percentEncoded(limit);
    return call("GET", path, nullptr, token(who));
  }
  Json search(const Json& who, const std::string& q, const std::string& limit = "") {
    return ok(searchReply(who, q, limit));
  }
  Ids taskIds(const Json& who, const std::string& q) { return idsOf(search(who, q)["tasks"]); }

  Json alice_;
};

TEST_P(SearchApi, FindsEveryRecordHoldingTheQueryWhateverItsLengthOrCase) {
  push(alice_,
       {{"tasks",
         Json::array({task("t1", "整理周报并发给团队", 1001), task("t2", "周末买菜", 1002),
                      task("t3", "Review PR 周报", 1003), task("t4", "明天交Tessaly报告", 1004),
                      task("t5", "周报和报告", 1005), task("t6", "学 Zhōngwén", 1006),
                      task("t7", "ΑΛΦΑ Привет ＡＢＣ", 1007)})},
        {"reminders", Json::array({record("r1", "content", "开会前整理周报", 2000)})},
        {"anniversaries", Json::array({record("a1", "title", "Tessaly 上线纪念日", 3000),
                                       // Countdown days are found by their title only.
                                       record("a2", "content", "周报", 3001)})}});
  // Results are ordered by updated_at, newest first. Example: t5 (1005) comes before t3 (1003). a2
  // has 周报 only in its content, so no 周 query finds it.
  const struct {
    const char* query;
    Ids tasks, reminders, anniversaries;
  } cases[] = {
      // One character: every record holding it, newest first.
      {"周", {"t5", "t3", "t2", "t1"}, {"r1"}, {}},
      {"报", {"t5", "t4", "t3", "t1"}, {"r1"}, {}},
      // Two characters.
      {"周报", {"t5", "t3", "t1"}, {"r1"}, {}},
      {"报告", {"t5", "t4"}, {}, {}},
      // Holding every pair of the query is not enough: the query itself must occur.
      {"周报告", {}, {}, {}},
      {"整理周报", {"t1"}, {"r1"}, {}},
      // Mixed Chinese and Latin, in any case, trimmed.
      {"tessaly报", {"t4"}, {}, {}},
      {"  TESSALY  ", {"t4"}, {}, {"a1"}},
      {"pr 周", {"t3"}, {}, {}},
      {"ZHŌNG", {"t6"}, {}, {}},
      {"αλφα", {"t7"}, {}, {}},
      {"привет ａｂｃ", {"t7"}, {}, {}},
      {"纪念日", {}, {}, {"a1"}},
      {"没有", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Json data = search(alice_, c.query);
    EXPECT_EQ(idsOf(data["tasks"]), c.tasks);
    EXPECT_EQ(idsOf(data["reminders"]), c.reminders);
    EXPECT_EQ(idsOf(data["anniversaries"]), c.anniversaries);
  }
  // Whole records as stored.
  EXPECT_EQ(search(alice_, "买菜")["tasks"], Json::array({task("t2", "周末买菜", 1002)}));
}

TEST_P(SearchApi, WildcardCharactersMatchThemselvesOnly) {
  push(alice_, {{"tasks", Json::array({task("pct", "完成100%", 1), task("num", "完成1000", 2),
                                       task("und", "a_b", 3), task("axb", "axb", 4),
                                       task("bsl", "C:\\目录", 5), task("col", "C:目录", 6)})}});
  const struct {
    const char* query;
    Ids tasks;
  } cases[] = {
      {"%", {"pct"}},  {"100%", {"pct"}}, {"_", {"und"}},    {"a_b", {"und"}},
      {"\\", {"bsl"}}, {"C:\\", {"bsl"}}, {"\\目", {"bsl"}}, {"%'\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(taskIds(alice_, c.query), c.tasks);
  }
}

// A deleted record leaves the results. A renamed one is found by its new text only. Each account
// sees only its own records, even for the same query.
TEST_P(SearchApi, FindsOnlyLiveRecordsOfTheAccountByTheirCurrentText) {
  const Json bob = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  push(alice_, {{"tasks", Json::array({task("keep", "周报 甲", 1000), task("gone", "周报 乙", 1000),
                                       task("renamed", "周报 丙", 1000)})}});
  push(bob, {{"tasks", Json::array({task("bobs", "周报 丁", 1000)})},
             {"reminders", Json::array({record("bobr", "content", "周报", 1000)})}});

  Json deleted = task("gone", "周报 乙", 2000);
  deleted["deleted_at"] = 2000;
  push(alice_, {{"tasks", Json::array({deleted, task("renamed", "月报 丙", 2000)})}});
  EXPECT_EQ(taskIds(alice_, "周报"), (Ids{"keep"}));
  EXPECT_EQ(taskIds(alice_, "月报"), (Ids{"renamed"}));
  EXPECT_EQ(search(alice_, "周报")["reminders"], Json::array());
  EXPECT_EQ(taskIds(bob, "周报"), (Ids{"bobs"}));

  // A version put back from the history is found again, by the text it had.
  Json items = ok(call("GET", "/history?entity=task&entity_id=gone", nullptr, token(alice_)));
  ASSERT_EQ(items["items"].size(), 1u);
  ok(call("POST", "/history/" + items["items"][0]["id"].get<std::string>() + "/restore", nullptr,
          token(alice_)));
  EXPECT_EQ(taskIds(alice_, "乙"), (Ids{"gone"}));
  // And a push that loses against the stored version changes nothing.
  push(alice_, {{"tasks", Json::array({task("keep", "别的", 500)})}});
  EXPECT_EQ(taskIds(alice_, "甲"), (Ids{"keep"}));
  EXPECT_EQ(taskIds(alice_, "别的"), Ids{});
}

TEST_P(SearchApi, WorkspaceRecordsAreFoundByActiveMembersOnly) {
  const Json member = signUp("m@example.com", "abcd1234", "cccccccc-0000-4000-8000-000000000003");
  const Json ws = ok(call("POST", "/sub-accounts", {{"name", "工作"}, {"color", "#0d9488"}},
                          token(alice_)))["sub_account"];
  const std::string wsId = ws["id"];
  ok(call("POST", "/shares", {{"workspace_id", wsId}, {"email", "m@example.com"}}, token(alice_)));
  // The member learns the share's id from its own "joined" list, which shows a share before it is
  // accepted.
  const std::string shareId = ok(call("GET", "/shares", nullptr, token(member)))["joined"][0]["id"];
  push(alice_, {{"tasks", Json::array({task("shared", "共享周报", 1000, wsId),
                                       task("own", "自己的周报", 1000)})},
                {"anniversaries", Json::array({record("day", "title", "周报日", 1000, wsId)})}});

  // Pending: nothing of the workspace yet.
  EXPECT_EQ(taskIds(member, "周报"), Ids{});
  // Only accepting opens the workspace to the member. Its own records outside the workspace stay
  // the owner's alone.
  ok(call("POST", "/shares/" + shareId + "/accept", nullptr, token(member)));
  EXPECT_EQ(taskIds(member, "周报"), (Ids{"shared"}));
  EXPECT_EQ(idsOf(search(member, "周报")["anniversaries"]), (Ids{"day"}));
  EXPECT_EQ(taskIds(alice_, "周报"), (Ids{"shared", "own"}));

  // A record taken out of the workspace leaves the member's results; one moved in joins them.
  push(alice_, {{"tasks", Json::array({task("shared", "共享周报", 2000),
                                       task("own", "自己的周报", 2000, wsId)})}});
  EXPECT_EQ(taskIds(member, "周报"), (Ids{"own"}));

  // Once the owner removes the share, the member finds nothing of the workspace, while the owner
  // still finds both tasks.
  ok(call("DELETE", "/shares/" + shareId, nullptr, token(alice_)));
  EXPECT_EQ(taskIds(member, "周报"), Ids{});
  EXPECT_EQ(search(member, "周报")["anniversaries"], Json::array());
  EXPECT_EQ(taskIds(alice_, "周报"), (Ids{"shared", "own"}));
}

TEST_P(SearchApi, QueriesAndLimitsAreChecked) {
  Json tasks = Json::array();
  for (int i = 0; i < 60; ++i) tasks.push_back(task("t" + std::to_string(i), "第几项", 1000 + i));
  push(alice_, {{"tasks", tasks}});

  const std::string hundred(100, 'x'), hundredChinese = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "字";
    return s;
  }();
  const struct {
    std::string query, limit;
    int status;
    const char* code;  // on refusal
    std::size_t found;
  } cases[] = {
      {"第几项", "", 200, "", 50},
      {"第几项", "3", 200, "", 3},
      {"第几项", "0", 200, "", 1},
      {"第几项", "-7", 200, "", 1},
      {"第几项", "51", 200, "", 50},
      {"第几项", "99999999999999999999", 200, "", 50},
      {"第几项", "2.5", 400, "invalid_limit", 0},
      {"第几项", "abc", 400, "invalid_limit", 0},
      {"", "", 400, "query_required", 0},
      {" \t\u3000", "", 400, "query_required", 0},
      {hundredChinese, "", 200, "", 0},
      {hundredChinese + "字", "", 400, "query_too_long", 0},
      {hundred + "x", "", 400, "query_too_long", 0},
      {"\xE5\x91", "", 400, "invalid_query", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " / " + c.limit);
    const HttpReply r = searchReply(alice_, c.query, c.limit);
    if (c.status != 200) {
      EXPECT_FALSE(failure(r, c.status, c.code).empty());
      continue;
    }
    EXPECT_EQ(r.header("cache-control"), "no-store");
    const Json data = ok(r);
    ASSERT_EQ(data["tasks"].size(), c.found);
    // The newest come first.
    if (c.found > 0) {
      EXPECT_EQ(data["tasks"][0]["id"], "t59");
    }
    if (c.found > 1) {
      EXPECT_EQ(data["tasks"][1]["id"], "t58");
    }
  }
  // No token and a token that is not one are both refused with 401, even for a valid query.
  EXPECT_EQ(call("GET", "/search?q=" + percentEncoded("第几项")).status, 401);
  EXPECT_EQ(call("GET", "/search?q=x", nullptr, "not-a-token").status, 401);
}

// Each test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, SearchApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

// A database that held records before the search index existed: the first start indexes them.
class SearchBackfill : public ::testing::TestWithParam<TestBackend> {
 protected:
  TempDir dir_;
};

TEST_P(SearchBackfill, RecordsStoredBeforeTheIndexAreFoundAfterStart) {
  const std::string url = freshDatabaseUrl(GetParam(), dir_.path());
  const std::vector<Migration> all = serviceMigrations();
  {
    auto db = Database::open(url);
    // Everything up to the index's own migration.
    db->migrate(std::span<const Migration>(all.data(), 6));
    const struct {
      const char* kind;
      const char* id;
      const char* scope;
      const char* body;
    } rows[] = {
        {"task", "old", "user:u1", R"({"id":"old","content":"旧的周报","updated_at":10})"},
        {"task", "older", "user:u1", R"({"id":"older","content":"更旧的周报","updated_at":5})"},
        {"task", "dead", "user:u1",
         R"({"id":"dead","content":"周报","updated_at":20,"deleted_at":20})"},
        {"reminder", "rem", "user:u1", R"({"id":"rem","content":"周报提醒","updated_at":10})"},
        {"anniversary", "day", "user:u1", R"({"id":"day","title":"周报日","updated_at":10})"},
        {"note", "note", "user:u1", R"({"id":"note","content":"周报笔记","updated_at":10})"},
        {"task", "other", "user:u2", R"({"id":"other","content":"周报","updated_at":10})"},
        {"task", "broken", "user:u1", "not json"},
    };
    // Rows go straight into sync_records, so nothing indexes them as they are written. updated_at
    // comes from the body, or 1 where the body is not a JSON object.
    for (const auto& r : rows) {
      db->run(
          "INSERT INTO sync_records (kind, id, scope, updated_at, change_seq, body)"
          " VALUES ($1, $2, $3, $4, 1, $5)",
          {std::string(r.kind), std::string(r.id), std::string(r.scope),
           Json::parse(r.body, nullptr, false).is_object()
               ? Json::parse(r.body)["updated_at"].get<std::int64_t>()
               : std::int64_t{1},
           std::string(r.body)});
    }
  }
  Settings settings;
  settings.dataDir = (dir_.path() / "data").string();
  settings.databaseUrl = url;
  settings.webDir.clear();
  // Starting the service over this database applies the remaining migrations and indexes the
  // stored rows.
  ServiceRoot root(settings);
  const WorkspaceScopes scopes;
  // The store is queried directly, with the default workspace scopes, so only each account's
  // personal scope is searched.
  const SearchStore store(root.database(), scopes);
  const Json found = Json::parse(store.search("u1", "周报", 50));
  // dead is left out because it is deleted and note because notes are not searched. broken is
  // skipped without stopping the start. old (10) comes before older (5).
  EXPECT_EQ(idsOf(found["tasks"]), (Ids{"old", "older"}));
  EXPECT_EQ(idsOf(found["reminders"]), (Ids{"rem"}));
  EXPECT_EQ(idsOf(found["anniversaries"]), (Ids{"day"}));
  EXPECT_EQ(idsOf(Json::parse(store.search("u1", "周", 50))["tasks"]), (Ids{"old", "older"}));
  // u2's record in scope user:u2 is indexed under that account alone.
  EXPECT_EQ(idsOf(Json::parse(store.search("u2", "周报", 50))["tasks"]), (Ids{"other"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, SearchBackfill,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
