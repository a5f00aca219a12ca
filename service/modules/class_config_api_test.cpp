// The timetable configuration over real HTTP, on both backends: reading, the version check of a
// save, refusals that leave the stored row alone, racing saves, and accounts kept apart.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

// Builds a period with exactly the three members the service keeps, so it compares equal to a
// stored period.
Json period(const std::string& name, const std::string& start, const std::string& end) {
  return {{"name", name}, {"start", start}, {"end", end}};
}

// A valid save body naming version `base`; both periods pass every check, including the one with
// an empty name.
Json saveBody(std::int64_t base, const std::string& termStart = "2025-09-01",
              std::int64_t weeks = 18) {
  return {
      {"term_start", termStart},
      {"term_weeks", weeks},
      {"periods", Json::array({period("早读", "07:30", "08:00"), period("", "08:00", "08:45")})},
      {"updated_at", base}};
}

// Runs once per backend, and each test starts with two signed-up accounts whose access tokens
// reach the configuration routes.
class ClassConfigApi : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
    bob_ = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  }

  HttpReply put(const Json& who, const Json& body) {
    return call("PUT", "/class-config", body, who["access_token"]);
  }
  // Reads the configuration through GET, checks on every read that the answer forbids caching, and
  // returns class_config, which is null before any save.
  Json stored(const Json& who) {
    const HttpReply r = call("GET", "/class-config", nullptr, who["access_token"]);
    EXPECT_EQ(r.header("cache-control"), "no-store");
    return ok(r)["class_config"];
  }

  Json alice_, bob_;
};

TEST_P(ClassConfigApi, NothingIsStoredUntilTheFirstSaveWhichAnyVersionMayStartFrom) {
  // Both routes refuse a request without a token.
  failure(call("GET", "/class-config"), 401, "unauthorized");
  failure(call("PUT", "/class-config", saveBody(0)), 401, "unauthorized");
  EXPECT_EQ(stored(alice_), nullptr);

  // A first save starts from the built-in default, whatever version the device names.
  Json body = saveBody(1234);
  // Unknown members, in a period or at the top level, are dropped rather than refused, as the
  // stored periods below show.
  body["periods"][0]["colour"] = "#0d9488";  // a member the configuration does not have
  body["unknown_top_level"] = true;
  const Json saved = ok(put(alice_, body))["class_config"];
  std::vector<std::string> keys;
  // The names are compared in order, so an extra, missing or reordered member fails.
  for (const auto& [k, v] : saved.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "term_start", "term_weeks", "periods",
                                            "updated_at"}));
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(saved["user_id"], alice_["user_id"]);
  EXPECT_EQ(saved["term_start"], "2025-09-01");
  EXPECT_EQ(saved["term_weeks"], 18);
  EXPECT_EQ(saved["periods"],
            Json::array({period("早读", "07:30", "08:00"), period("", "08:00", "08:45")}));
  // A first save has no earlier version to exceed, so its version is just the fixture clock's
  // time.
  EXPECT_EQ(saved["updated_at"], clock_.nowMs());
  EXPECT_EQ(stored(alice_), saved);

  // No term and no periods (the interface then uses its default template) is a configuration too.
  Json plain = {{"term_start", ""}, {"term_weeks", 16}, {"updated_at", saved["updated_at"]}};
  // Without periods the edit keeps its empty array; an empty term_start passes because
  // parseClassConfigEdit checks the date only when it is non-empty.
  const Json second = ok(put(alice_, plain))["class_config"];
  EXPECT_EQ(second["term_start"], "");
  EXPECT_EQ(second["periods"], Json::array());
  // An update keeps the row's id and its single row per account.
  EXPECT_EQ(second["id"], saved["id"]);
  EXPECT_EQ(count("class_configs"), 1);
}

TEST_P(ClassConfigApi, AStaleSaveGetsTheStoredVersionAndASaveOnTopOfItWins) {
  const Json first = ok(put(alice_, saveBody(0)))["class_config"];
  // Another device saves on top of it in the same millisecond: the version still moves on.
  const Json other =
      ok(put(alice_, saveBody(first["updated_at"], "2025-09-08", 20)))["class_config"];
  // Both saves share one clock reading, so save stores max(now, stored + 1), which is stored + 1.
  EXPECT_GT(other["updated_at"].get<std::int64_t>(), first["updated_at"].get<std::int64_t>());
  EXPECT_EQ(other["id"], first["id"]);

  // This device still edits the first version (or the default it never replaced).
  for (const std::int64_t base : {first["updated_at"].get<std::int64_t>(), std::int64_t{0}}) {
    // Once a row exists, a base of the replaced version and a base of 0 both differ from the
    // stored updated_at.
    const HttpReply refused = put(alice_, saveBody(base, "2026-02-23", 17));
    EXPECT_EQ(failure(refused, 409, "class_config_conflict"),
              "课表配置已在另一端更新，请刷新后再保存");
    // The refusal's data holds the whole stored row, equal to what GET returns.
    EXPECT_EQ(refused.json()["data"], Json({{"class_config", other}}));
  }
  EXPECT_EQ(stored(alice_), other);

  // Saved again from the version the refusal showed, the edit goes in, later than the clock
  // of a service that went back in time.
  clock_.advance(std::chrono::minutes(-5));
  const Json mine =
      ok(put(alice_, saveBody(other["updated_at"], "2026-02-23", 17)))["class_config"];
  EXPECT_EQ(mine["term_start"], "2026-02-23");
  // With the clock behind, storedAt + 1 wins the max: stored 1000 and now 1000 - 300000 give 1001.
  EXPECT_EQ(mine["updated_at"], other["updated_at"].get<std::int64_t>() + 1);
  EXPECT_EQ(stored(alice_), mine);
}

TEST_P(ClassConfigApi, ABodyThatBreaksARuleIsRefusedAndTheStoredVersionStays) {
  const Json before = ok(put(alice_, saveBody(0)))["class_config"];
  const std::int64_t base = before["updated_at"];
  // Each helper changes or removes one member of an otherwise valid body, so every case breaks
  // just the rule it targets.
  const auto with = [&](const char* name, const Json& value) {
    Json body = saveBody(base);
    body[name] = value;
    return body;
  };
  const auto withPeriod = [&](const Json& p) { return with("periods", Json::array({p})); };
  const auto without = [&](const char* name) {
    Json body = saveBody(base);
    body.erase(name);
    return body;
  };
  Json tooMany = Json::array();
  for (int i = 0; i < 31; ++i) tooMany.push_back(period("", "08:00", "08:45"));

  // Refusals with no details are expected to carry null data.
  struct Case {
    Json body;
    std::string code;
    Json data = nullptr;
  };
  // A member of the wrong JSON type fails as invalid_field naming its path. A value of the right
  // type that breaks a rule fails with that rule's code, so 16.5 and -16 are not whole numbers
  // from 0 up. A period lacking end reads as an empty end and fails the time check, and 2025-02-29
  // is no real day.
  const Case cases[] = {
      {Json::array(), "invalid_body"},
      {Json("text"), "invalid_body"},
      {with("term_start", 20250901), "invalid_field", {{"field", "term_start"}}},
      {with("term_start", "2025-9-1"), "invalid_term_start"},
      {with("term_start", "2025-02-29"), "invalid_term_start"},
      {with("term_start", " 2025-09-01"), "invalid_term_start"},
      {with("term_weeks", 0), "invalid_term_weeks"},
      {with("term_weeks", 61), "invalid_term_weeks"},
      {with("term_weeks", 16.5), "invalid_term_weeks"},
      {with("term_weeks", -16), "invalid_term_weeks"},
      {without("term_weeks"), "invalid_term_weeks"},
      {with("term_weeks", "16"), "invalid_field", {{"field", "term_weeks"}}},
      {with("periods", "第1节"), "invalid_field", {{"field", "periods"}}},
      {with("periods", Json::object()), "invalid_field", {{"field", "periods"}}},
      {with("periods", tooMany), "too_many_periods", {{"limit", 30}}},
      {with("periods", Json::array({period("", "08:00", "08:45"), "第2节"})),
       "invalid_field",
       {{"field", "periods[1]"}}},
      {withPeriod({{"name", 1}, {"start", "08:00"}, {"end", "08:45"}}),
       "invalid_field",
       {{"field", "periods[0].name"}}},
      {withPeriod({{"name", ""}, {"start", 800}, {"end", "08:45"}}),
       "invalid_field",
       {{"field", "periods[0].start"}}},
      {withPeriod(period(std::string(21, 'a'), "08:00", "08:45")),
       "period_name_too_long",
       {{"index", 0}}},
      // 16 characters, but 21 UTF-16 units as the interface counts them
      {withPeriod(period("一二三四五六七八九十一😀😀😀😀😀", "08:00", "08:45")),
       "period_name_too_long",
       {{"index", 0}}},
      {withPeriod(period("", "8:00", "08:45")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "08:00", "08:00")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "09:00", "08:45")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "23:30", "24:00")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "08:00", "08:60")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "08:00", "08:45:00")), "invalid_period", {{"index", 0}}},
      {withPeriod(period("", "０８:00", "08:45")), "invalid_period", {{"index", 0}}},
      {withPeriod({{"name", "第1节"}, {"start", "08:00"}}), "invalid_period", {{"index", 0}}},
      {without("updated_at"), "invalid_updated_at"},
      {with("updated_at", -1), "invalid_updated_at"},
      {with("updated_at", 1.5), "invalid_updated_at"},
      {with("updated_at", std::to_string(base)), "invalid_field", {{"field", "updated_at"}}},
  };
  // Each refusal must carry exactly the expected data; the body is printed when it does not.
  for (const Case& c : cases) {
    const HttpReply r = put(alice_, c.body);
    failure(r, 400, c.code);
    EXPECT_EQ(r.json()["data"], c.data) << c.body.dump();
  }
  // A body that is no JSON at all.
  const HttpClient::Headers headers = {
      {"Authorization", "Bearer " + alice_["access_token"].get<std::string>()},
      {"Content-Type", "application/json"}};
  // Sent as raw text so the body can be malformed JSON, which fails as bad_request rather than
  // invalid_body.
  failure(client_->request("PUT", "/api/v1/class-config", "{\"term_weeks\": 20,", headers), 400,
          "bad_request");
  // None of the refused saves touched the stored row.
  EXPECT_EQ(stored(alice_), before);

  // The limits themselves are fine: 60 weeks, 30 periods, a name of 20 units.
  Json edge = with("term_weeks", 60);
  // Dropping one of the 31 leaves exactly 30. The first period gets a name of 20 UTF-16 units (ten
  // one-unit characters and five two-unit emoji) and spans 00:00 to 23:59.
  tooMany.erase(tooMany.begin());
  tooMany[0] = period("一二三四五六七八九十😀😀😀😀😀", "00:00", "23:59");
  edge["periods"] = tooMany;
  EXPECT_EQ(ok(put(alice_, edge))["class_config"]["periods"], tooMany);
}

// Two threads send saves from the same base at once, lined up by spinning on ready; one must get
// 200 and the other 409 showing the winner's row.
TEST_P(ClassConfigApi, OfTwoSavesFromTheSameVersionExactlyOneWins) {
  // Round 0 races two first saves (nothing stored yet); later rounds race two edits of one
  // version.
  const std::string token = alice_["access_token"];
  std::int64_t base = 0;
  for (int round = 0; round < 8; ++round) {
    std::atomic<int> ready{0};
    HttpReply replies[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        // Each thread has its own client, so the two requests can be in flight together.
        HttpClient client = service_->client();
        // term_weeks 10 + i shows which thread's edit was stored.
        const Json body = saveBody(base, "2025-09-01", 10 + i);
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        replies[i] = client.api("PUT", "/class-config", body, token);
      });
    }
    for (auto& t : threads) t.join();
    const int winner = replies[0].status == 200 ? 0 : 1;
    ASSERT_EQ(replies[winner].status, 200) << replies[winner].body;
    ASSERT_EQ(replies[1 - winner].status, 409) << replies[1 - winner].body;
    const Json won = replies[winner].json()["data"]["class_config"];
    EXPECT_EQ(won["term_weeks"], 10 + winner);
    EXPECT_EQ(replies[1 - winner].json()["data"]["class_config"], won) << "round " << round;
    EXPECT_EQ(stored(alice_), won);
    base = won["updated_at"];
  }
  // Eight rounds of races never add a second row for the account.
  EXPECT_EQ(count("class_configs"), 1);
}

TEST_P(ClassConfigApi, EachAccountHasItsOwnConfigurationWhichGoesWithTheAccount) {
  const Json alices = ok(put(alice_, saveBody(0)))["class_config"];
  EXPECT_EQ(stored(bob_), nullptr);
  // Naming Alice's version changes nothing of hers: Bob's first save makes his own row.
  const Json bobs = ok(put(bob_, saveBody(alices["updated_at"], "", 12)))["class_config"];
  EXPECT_NE(bobs["id"], alices["id"]);
  EXPECT_EQ(bobs["user_id"], bob_["user_id"]);
  EXPECT_EQ(stored(alice_), alices);
  EXPECT_EQ(stored(bob_), bobs);

  // Deleting Bob removes his row through the ON DELETE CASCADE on class_configs and leaves Alice's
  // alone.
  service_->database().run("DELETE FROM users WHERE id = $1", {bob_["user_id"].get<std::string>()});
  EXPECT_EQ(count("class_configs"), 1);
  EXPECT_EQ(stored(alice_), alices);
}

// Every test runs on SQLite and on PostgreSQL, named by backendTestName.
INSTANTIATE_TEST_SUITE_P(Backends, ClassConfigApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
