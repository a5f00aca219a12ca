// The calendar subscription link over real HTTP on both backends: the token's life, conditional
// requests, rate limits, and the feed's content, read back by python3-icalendar as a subscriber
// would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "modules/feed_store.h"
#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using Uids = std::set<std::string>;

class FeedApi : public ApiTest {
 protected:
  void SetUp() override {
    Settings settings;
    settings.rateLimitScale = 100;  // one client address signs up every account here
    start(settings);
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
  }

  static std::string bearer(const Json& who) { return who["access_token"]; }

  std::string newLink(const Json& who) {
    const Json data = ok(call("POST", "/feed/token", nullptr, bearer(who)));
    EXPECT_EQ(data.size(), 1u) << data;
    return data["token"];
  }

  HttpReply feed(const std::string& token, const HttpClient::Headers& headers = {},
                 const std::string& method = "GET") {
    return client_->request(method, "/api/v1/feed/" + token + ".ics", {}, headers);
  }

  void push(const Json& who, const Json& arrays) {
    const Json answer = ok(call("POST", "/sync/push", arrays, bearer(who)));
    EXPECT_EQ(answer["rejected"], Json::array());
  }

  static Json task(const std::string& id, const std::string& date, const std::string& content,
                   const std::string& time = "", const std::string& workspace = "") {
    return {{"id", id},
            {"date", date},
            {"content", content},
            {"time", time},
            {"sub_account_id", workspace},
            {"created_at", 1000},
            {"updated_at", 2000},
            {"deleted_at", nullptr}};
  }

  static Uids uidsOf(const std::string& ics) {
    Uids uids;
    for (std::size_t at = ics.find("\r\nUID:"); at != std::string::npos;
         at = ics.find("\r\nUID:", at + 1)) {
      const std::size_t start = at + 6;
      uids.insert(ics.substr(start, ics.find("\r\n", start) - start));
    }
    return uids;
  }

  Json alice_;
};

TEST_P(FeedApi, ALinkIsShownOnceAndReplacingItEndsTheOldOneAtOnce) {
  EXPECT_EQ(ok(call("GET", "/feed/token", nullptr, bearer(alice_))),
            (Json{{"enabled", false}, {"masked", ""}}));
  EXPECT_EQ(call("GET", "/feed/token").status, 401);
  EXPECT_EQ(call("POST", "/feed/token").status, 401);

  const std::string first = newLink(alice_);
  EXPECT_EQ(first.size(), 43u);
  EXPECT_EQ(
      first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  const HttpReply status = call("GET", "/feed/token", nullptr, bearer(alice_));
  EXPECT_EQ(ok(status), (Json{{"enabled", true},
                              {"masked", first.substr(0, 4) + std::string(24, '*') +
                                             first.substr(first.size() - 4)}}));
  EXPECT_EQ(status.body.find(first.substr(4, 35)), std::string::npos);
  // The database holds no form of the token a link could be rebuilt from.
  const auto row = service_->database().run("SELECT token_hash, masked FROM feed_tokens").first();
  EXPECT_EQ(row.text(0).find(first.substr(4, 35)), std::string::npos);
  EXPECT_EQ(row.text(1).find(first.substr(4, 35)), std::string::npos);

  EXPECT_EQ(feed(first).status, 200);
  const std::string second = newLink(alice_);
  EXPECT_NE(second, first);
  EXPECT_EQ(count("feed_tokens"), 1);
  EXPECT_EQ(feed(second).status, 200);

  // The old link, one never made, a malformed one and one without the suffix answer alike.
  const HttpReply old = feed(first);
  failure(old, 404, "feed_not_found");
  for (const std::string& path : {std::string("/api/v1/feed/") + std::string(43, 'A') + ".ics",
                                  std::string("/api/v1/feed/%00.ics"),
                                  std::string("/api/v1/feed/.ics"), "/api/v1/feed/" + second}) {
    SCOPED_TRACE(path);
    const HttpReply other = client_->request("GET", path);
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, old.body);
  }
  // Another account's link opens only its own feed, and replacing it leaves alice's alone.
  const Json bob = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  push(alice_, {{"tasks", Json::array({task("a1", "2025-03-01", "alice 的任务")})}});
  const std::string bobs = newLink(bob);
  newLink(bob);
  EXPECT_EQ(feed(bobs).status, 404);
  EXPECT_EQ(uidsOf(feed(second).body), (Uids{"task-a1@tessaly"}));
}

TEST_P(FeedApi, ConditionalRequestsAreAnsweredNotModifiedUntilTheFeedChanges) {
  push(alice_, {{"tasks", Json::array({task("t1", "2025-03-01", "买菜")})}});
  const std::string link = newLink(alice_);
  const HttpReply first = feed(link);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.header("content-type"), "text/calendar; charset=utf-8");
  const std::string etag = first.header("etag");
  const std::string modified = first.header("last-modified");
  ASSERT_EQ(etag.size(), 34u);
  ASSERT_TRUE(parseHttpDate(modified)) << modified;
  // Last-Modified is the service's time of the push, not a device's updated_at.
  EXPECT_EQ(*parseHttpDate(modified), clock_.nowMs() / 1000);

  const std::string before = httpDate(clock_.nowMs() - 1000);
  const struct {
    HttpClient::Headers headers;
    int status;
  } cases[] = {
      {{{"If-None-Match", etag}}, 304},
      {{{"If-None-Match", "W/" + etag}}, 304},
      {{{"If-None-Match", "\"other\", " + etag}}, 304},
      {{{"If-None-Match", "*"}}, 304},
      {{{"If-None-Match", "\"other\""}}, 200},
      {{{"If-Modified-Since", modified}}, 304},
      {{{"If-Modified-Since", before}}, 200},
      {{{"If-Modified-Since", "yesterday"}}, 200},
      // If-None-Match decides alone when both are sent.
      {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers.front().second);
    const HttpReply r = feed(link, c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("etag"), etag);
    EXPECT_EQ(r.body.empty(), c.status == 304);
  }

  // A deletion is a change like any other: new content, new tag, later date.
  clock_.advance(std::chrono::seconds(5));
  Json gone = task("t1", "2025-03-01", "买菜");
  gone["updated_at"] = 3000;
  gone["deleted_at"] = 3000;
  push(alice_, {{"tasks", Json::array({gone})}});
  const HttpReply changed = feed(link, {{"If-None-Match", etag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.header("etag"), etag);
  EXPECT_EQ(uidsOf(changed.body), Uids{});
  EXPECT_EQ(feed(link, {{"If-Modified-Since", modified}}).status, 200);

  // A countdown's milestone is counted from today: the next day the feed is new, with no edit.
  push(alice_, {{"anniversaries", Json::array({{{"id", "a1"},
                                                {"title", "纪念日"},
                                                {"target_date", "2020-01-01"},
                                                {"rules", {"hundred_day"}},
                                                {"updated_at", 4000}}})}});
  const HttpReply today = feed(link);
  EXPECT_EQ(feed(link, {{"If-None-Match", today.header("etag")}}).status, 304);
  clock_.advance(std::chrono::hours(24));
  const HttpReply tomorrow = feed(link, {{"If-Modified-Since", today.header("last-modified")}});
  EXPECT_EQ(tomorrow.status, 200);
  EXPECT_GT(*parseHttpDate(tomorrow.header("last-modified")),
            *parseHttpDate(today.header("last-modified")));
}

TEST_P(FeedApi, FeedsAreRateLimitedPerLinkAndPerAddress) {
  start(Settings{});  // the limits as they are in service
  alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
  const std::string link = newLink(alice_);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(feed(link, {}, i % 2 ? "HEAD" : "GET").status, 200) << i;
  const HttpReply refused = feed(link);
  failure(refused, 429, "rate_limited");
  EXPECT_FALSE(refused.header("retry-after").empty());
  // A new link is a new counter.
  const std::string next = newLink(alice_);
  EXPECT_EQ(feed(next).status, 200);

  // Every request of the address counts, whatever it opens: 62 so far.
  const std::string unknown(43, 'x');
  for (int i = 62; i < 300; ++i) ASSERT_EQ(feed(unknown).status, 404) << i;
  failure(feed(unknown), 429, "rate_limited");
  failure(feed(next), 429, "rate_limited");

  // Both refusals end with their windows.
  clock_.advance(std::chrono::minutes(61));
  EXPECT_EQ(feed(next).status, 200);
  EXPECT_EQ(feed(unknown).status, 404);
}

TEST_P(FeedApi, TheFeedHoldsTheAccountsOwnDatedRecords) {
  const Json bob = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  const std::string own = ok(call("POST", "/sub-accounts", {{"name", "家庭"}, {"color", "#0d9488"}},
                                  bearer(alice_)))["sub_account"]["id"];
  const std::string bobs =
      ok(call("POST", "/sub-accounts", {{"name", "团队"}, {"color", "#4f46e5"}},
              bearer(bob)))["sub_account"]["id"];
  ok(call("POST", "/shares", {{"workspace_id", bobs}, {"email", "alice@example.com"}},
          bearer(bob)));
  const std::string share = ok(call("GET", "/shares", nullptr, bearer(alice_)))["joined"][0]["id"];
  ok(call("POST", "/shares/" + share + "/accept", nullptr, bearer(alice_)));
  const auto saveTerm = [&](int weeks, std::int64_t base) {
    return ok(call("PUT", "/class-config",
                   {{"term_start", "2025-09-29"},
                    {"term_weeks", weeks},
                    {"periods", Json::array()},
                    {"updated_at", base}},
                   bearer(alice_)))["class_config"]["updated_at"]
        .get<std::int64_t>();
  };
  const std::int64_t term = saveTerm(5, 0);

  Json deleted = task("deleted", "2025-03-03", "删掉的");
  deleted["deleted_at"] = 2000;
  push(alice_, {{"tasks", Json::array({task("allday", "2025-03-01", "交房租, 水电; 网费"),
                                       task("timed", "2025-03-02", "开会", "09:30"),
                                       task("undated", "", "没有日期"), deleted,
                                       task("family", "2025-03-04", "家庭聚餐", "", own)})},
                {"anniversaries", Json::array({{{"id", "birthday"},
                                                {"title", "妈妈生日"},
                                                {"target_date", "1970-11-20"},
                                                {"rules", {"yearly"}},
                                                {"category", "birthday"},
                                                {"updated_at", 2000}}})},
                {"class_schedules", Json::array({{{"id", "math"},
                                                  {"name", "高等数学"},
                                                  {"weekday", 3},
                                                  {"period", 1},
                                                  {"start_time", "08:00"},
                                                  {"end_time", "09:35"},
                                                  {"location", "教学楼 A101"},
                                                  {"week_pattern", "all"},
                                                  {"updated_at", 2000}}})}});
  push(bob, {{"tasks", Json::array({task("team", "2025-03-05", "团队周会", "", bobs)})}});

  const std::string link = newLink(alice_);
  HttpReply r = feed(link);
  ASSERT_EQ(r.status, 200);
  // The workspace alice joined is bob's to publish, not hers.
  EXPECT_EQ(uidsOf(r.body),
            (Uids{"task-allday@tessaly", "task-timed@tessaly", "task-family@tessaly",
                  "countdown-birthday@tessaly", "course-math@tessaly"}));
  EXPECT_EQ(uidsOf(feed(newLink(bob)).body), (Uids{"task-team@tessaly"}));
  std::size_t lineStart = 0;
  for (std::size_t end = r.body.find("\r\n"); end != std::string::npos;
       lineStart = end + 2, end = r.body.find("\r\n", lineStart))
    EXPECT_LE(end - lineStart, 75u) << r.body.substr(lineStart, end - lineStart);

  // A new timetable configuration is a new feed, though no record changed.
  saveTerm(4, term);
  const HttpReply shortened = feed(link, {{"If-None-Match", r.header("etag")}});
  ASSERT_EQ(shortened.status, 200);
  EXPECT_NE(r.body.find("UNTIL=20251029T000000Z"), std::string::npos);
  EXPECT_NE(shortened.body.find("UNTIL=20251022T000000Z"), std::string::npos);
  r = shortened;

  // A real iCalendar reader, written by others, reads it back as a subscriber would, and
  // dateutil expands the course's recurrence.
  if (std::system("/usr/bin/python3 -c 'import icalendar, dateutil' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-icalendar is not installed";
  TempDir dir;
  const auto file = dir.path() / "feed.ics";
  std::ofstream(file, std::ios::binary) << r.body;
  const auto script = dir.path() / "read.py";
  std::ofstream(script) << R"(
import itertools, json, sys
import icalendar
from dateutil.rrule import rrulestr
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = {'tz': [str(t['TZID']) for t in cal.walk('VTIMEZONE')], 'events': {}}
for ev in cal.walk('VEVENT'):
    start = ev.decoded('DTSTART')
    item = {'summary': str(ev['SUMMARY']), 'start': start.isoformat()}
    if 'RRULE' in ev:
        excluded = set()
        exdate = ev.get('EXDATE')
        for group in (exdate if isinstance(exdate, list) else [exdate] if exdate else []):
            excluded.update(d.dt for d in group.dts)
        rule = rrulestr(ev['RRULE'].to_ical().decode(), dtstart=start)
        item['days'] = [d.date().isoformat() for d in itertools.islice(rule, 100)
                        if d not in excluded]
    out['events'][str(ev['UID'])] = item
print(json.dumps(out, ensure_ascii=False))
)";
  const std::string command =
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  const Json read = Json::parse(output, nullptr, false);
  ASSERT_TRUE(read.is_object()) << output;
  EXPECT_EQ(read["tz"], Json::array({"Asia/Shanghai"}));
  const Json& events = read["events"];
  EXPECT_EQ(events["task-allday@tessaly"],
            (Json{{"summary", "交房租, 水电; 网费"}, {"start", "2025-03-01"}}));
  EXPECT_EQ(events["task-timed@tessaly"],
            (Json{{"summary", "开会"}, {"start", "2025-03-02T09:30:00+08:00"}}));
  // The clock stands at 2023-11-15 in Shanghai: the next birthday is five days ahead.
  EXPECT_EQ(events["countdown-birthday@tessaly"],
            (Json{{"summary", "妈妈生日 · 53 周年"}, {"start", "2023-11-20"}}));
  // Four Wednesdays of the term, less the two of the National Day days off.
  EXPECT_EQ(events["course-math@tessaly"], (Json{{"summary", "高等数学"},
                                                 {"start", "2025-10-01T08:00:00+08:00"},
                                                 {"days", {"2025-10-15", "2025-10-22"}}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, FeedApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
