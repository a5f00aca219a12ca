// Load generator for the account service: sign-ins and token refreshes per second, pushes and
// pulls of synchronised records, global search and the calendar feed, over loopback against an
// in-process server on SQLite and on a throw-away PostgreSQL cluster. Everything runs on 127.0.0.1
// and every loop is bounded by a request count and a time limit.
//
//   service_bench [--seconds N] [--connections N] [--sign-ins N] [--sync-records N]
//                 [--search-tasks N] [--feed-tasks N] [--backend sqlite|postgresql]
//                 [--only sign-in|sync|search|feed]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "accounts/credentials.h"
#include "modules/search_store.h"
#include "modules/workspaces.h"
#include "shell/log.h"
#include "sync/access.h"
#include "sync/change_log.h"
#include "sync/record_store.h"
#include "testing/pg_cluster.h"
#include "testing/test_service.h"

using namespace tessaly::service;
using namespace tessaly::service::testing;
using Clock_ = std::chrono::steady_clock;

namespace {

// Defaults; `main` clamps every count it is given.
struct Options {
  double seconds = 5;
  int connections = 4;
  int signIns = 40;
  int syncRecords = 10'000;
  int searchTasks = 100'000;
  int feedTasks = 10'000;
  std::vector<TestBackend> backends{TestBackend::Sqlite, TestBackend::Postgres};
  std::string only;  // one of sign-in, sync, search, feed; empty runs them all
};

double since(Clock_::time_point start) {
  return std::chrono::duration<double>(Clock_::now() - start).count();
}

// CPU time of this process (server and load generator together), in seconds.
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes index ⌊p × n⌋. For 7 values and p = 0.5 that is index 3, the middle one. Empty input
// yields 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Every byte that is not an ASCII letter or digit becomes %XX, so each Chinese character's three
// UTF-8 bytes become three escapes. The cast to unsigned char keeps `isalnum` defined for bytes
// above 127.
std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char ch : text) {
    if (std::isalnum(ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// `n` fills the last group of a UUID-shaped id, zero-padded to 12 digits (5 gives
// `...-000000000005`). The same `n` always names the same device.
nlohmann::ordered_json deviceBody(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  return {{"device_id", id}, {"device_name", "bench " + std::to_string(n)}, {"device_type", "web"}};
}

// Registers and verifies the account; its access token, or empty when a step failed.
std::string signUp(RunningService& service, HttpClient& client, const std::string& email) {
  // Register must answer 200; the verification then reuses device 0 with the code taken from the
  // outbox.
  const std::string captcha = solveCaptcha(client, service.database());
  if (client
          .api("POST", "/auth/register",
               {{"email", email}, {"password", "bench1234"}, {"captcha_id", captcha}})
          .status != 200)
    return {};
  auto body = deviceBody(0);
  body["email"] = email;
  body["code"] = latestMailedCode(service.outbox(), email);
  const HttpReply r = client.api("POST", "/auth/verify-email", body);
  return r.status == 200 ? r.json()["data"].value("access_token", "") : std::string();
}

// The service of one benchmark run, on PostgreSQL over a throw-away cluster of its own. One
// client address makes all the traffic here, so the per-address limits are lifted.
struct BenchService {
  // Members are destroyed in reverse order, so the service goes before the cluster its database
  // lives in.
  std::unique_ptr<PostgresCluster> cluster;  // outlives the service, declared first
  std::unique_ptr<RunningService> service;

  explicit BenchService(TestBackend backend) {
    Settings settings;
    settings.rateLimitScale = 1'000'000;
    if (backend == TestBackend::Postgres) {
      // Only PostgreSQL gets a cluster; for SQLite, `RunningService` keeps its own default
      // database.
      cluster = std::make_unique<PostgresCluster>(PostgresCluster::Options{true});
      settings.databaseUrl = cluster->createDatabase("bench");
    }
    service = std::make_unique<RunningService>(backend, settings);
  }
};

// Measures sign-ins over two threads, then refresh chains over `options.connections` threads, all
// against one account.
void run(TestBackend backend, const Options& options) {
  BenchService bench(backend);
  RunningService& service = *bench.service;
  HttpClient setup = service.client();
  const std::string email = "bench@example.com";
  if (signUp(service, setup, email).empty()) {
    std::cout << backendName(backend) << ": could not create the account\n";
    return;
  }

  // Sign-in: captchas are solved beforehand, so the figure is the sign-in request alone.
  std::vector<std::string> captchas;
  // Captcha solving stays out of the timed loop; each sign-in consumes one captcha by index.
  for (int i = 0; i < options.signIns; ++i)
    captchas.push_back(solveCaptcha(setup, service.database()));
  // Each thread takes the next index from `next`, so every index, and with it every captcha, is
  // used exactly once.
  std::atomic<int> next{0}, signedIn{0};
  auto start = Clock_::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        HttpClient client = service.client();
        for (int i; (i = next++) < options.signIns;) {
          // Devices 1 to 8 in turn, so the sign-ins reuse eight device ids.
          auto body = deviceBody(1 + i % 8);
          body["email"] = email;
          body["password"] = "bench1234";
          body["captcha_id"] = captchas[i];
          if (client.api("POST", "/auth/login", body).status == 200) ++signedIn;
        }
        (void)t;
      });
    }
    for (auto& t : threads) t.join();
  }
  const double signInSeconds = since(start);

  // Refresh: each connection is one device refreshing its own session in a loop.
  std::vector<std::string> tokens;
  // Device `100 + c` gives each connection a session of its own to refresh, apart from the sign-in
  // devices.
  for (int c = 0; c < options.connections; ++c) {
    auto body = deviceBody(100 + c);
    body["email"] = email;
    body["password"] = "bench1234";
    body["captcha_id"] = solveCaptcha(setup, service.database());
    const auto r = setup.api("POST", "/auth/login", body);
    tokens.push_back(r.json()["data"]["refresh_token"]);
  }
  std::atomic<long> refreshed{0}, failed{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(options.connections));
  // A bound on each connection's loop besides the time limit.
  constexpr long kMaxPerConnection = 2'000'000;
  const double cpuBefore = processCpuSeconds();
  start = Clock_::now();
  {
    std::vector<std::thread> threads;
    for (int c = 0; c < options.connections; ++c) {
      threads.emplace_back([&, c] {
        HttpClient client = service.client();
        std::string token = tokens[c];
        auto& lat = latencies[c];
        for (long i = 0; i < kMaxPerConnection && since(start) < options.seconds; ++i) {
          const auto t0 = Clock_::now();
          // Each answer carries the refresh token for the next request, so a thread's requests
          // form one chain.
          const auto r = client.api("POST", "/auth/refresh", {{"refresh_token", token}});
          lat.push_back(since(t0) * 1000);
          // A failed refresh is counted and ends only that connection's loop.
          if (r.status != 200) {
            ++failed;
            break;
          }
          token = r.json()["data"]["refresh_token"];
          ++refreshed;
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  const double refreshSeconds = since(start);
  // In-process server threads are included, so this is server plus client CPU.
  const double cpuSeconds = processCpuSeconds() - cpuBefore;
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());

  // Rates are divided by the wall time of each phase.
  std::printf("%-10s sign-in: %5.1f /s (%d of %d, 2 connections)\n", backendName(backend).c_str(),
              signedIn / signInSeconds, signedIn.load(), options.signIns);
  std::printf(
      "%-10s refresh: %7.0f /s (%ld in %.1f s, %d connections, p50 %.2f ms, p99 %.2f ms%s)\n",
      backendName(backend).c_str(), refreshed / refreshSeconds, refreshed.load(), refreshSeconds,
      options.connections, percentile(all, 0.5), percentile(all, 0.99), failed ? ", FAILURES" : "");
  // Wall-clock rates depend on whatever else the machine runs; CPU time per request does not.
  // With PostgreSQL the database's own processes come on top of this figure.
  std::printf("%-10s refresh: %.0f us of this process's CPU per refresh (%.1f CPU s)%s\n",
              backendName(backend).c_str(), refreshed ? cpuSeconds * 1e6 / refreshed.load() : 0.0,
              cpuSeconds, backend == TestBackend::Postgres ? ", PostgreSQL's not counted" : "");
}

// A task as the interface stores it, about 400 bytes of JSON.
nlohmann::ordered_json benchTask(int n, std::int64_t updatedAt) {
  // `n` fills an 8-digit first group (42 gives `00000042-0000-...`), so distinct `n` below
  // 100,000,000 give distinct ids.
  char id[40];
  std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", n);
  return {
      {"id", id},
      {"user_id", ""},
      {"date", "2025-03-14"},
      {"content", "第 " + std::to_string(n) + " 项任务：整理周报并发给团队"},
      {"completed", false},
      {"sort_order", n % 7},
      {"postpone_count", 0},
      {"recurrence", ""},
      {"count", nullptr},
      {"finished", false},
      {"priority", "medium"},
      {"time", "09:30"},
      {"subtasks", {{{"text", "收集数据"}, {"done", true}}, {{"text", "写结论"}, {"done", false}}}},
      {"tags", {"工作"}},
      {"sub_account_id", ""},
      {"created_at", updatedAt},
      {"updated_at", updatedAt},
      {"deleted_at", nullptr}};
}

// The pull of a member of five shared workspaces holding options.syncRecords records in all,
// beside the pull of as many records of one's own (`ownMs` over HTTP, `ownStoreMs` in the record
// store): the member's pull reads six scopes instead of one.
void runSharedPull(RunningService& service, HttpClient& client, const std::string& name,
                   const Options& options, double ownMs, double ownStoreMs) {
  // Each push carries `kBatch` records.
  constexpr int kWorkspaces = 5, kBatch = 500;
  const std::string owner = signUp(service, client, "owner@example.com");
  const std::string member = signUp(service, client, "member@example.com");
  if (owner.empty() || member.empty()) {
    std::cout << name << ": could not create the sharing accounts\n";
    return;
  }
  // With the default 10,000 records, each of the 5 workspaces holds 2,000 tasks, pushed 500 at a
  // time.
  const int perWorkspace = options.syncRecords / kWorkspaces;
  int failures = 0;
  for (int w = 0; w < kWorkspaces; ++w) {
    // The owner creates each workspace, then shares it with the member by email.
    const HttpReply made =
        client.api("POST", "/sub-accounts",
                   {{"name", "空间 " + std::to_string(w)}, {"color", "#0d9488"}}, owner);
    if (made.status != 200) {
      std::cout << name << ": could not create a workspace\n";
      return;
    }
    const std::string ws = made.json()["data"]["sub_account"]["id"];
    if (client
            .api("POST", "/shares", {{"workspace_id", ws}, {"email", "member@example.com"}}, owner)
            .status != 200)
      ++failures;
    for (int done = 0; done < perWorkspace; done += kBatch) {
      nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
      for (int i = done; i < std::min(perWorkspace, done + kBatch); ++i) {
        // The 50,000,000 offset keeps these ids apart from `runSync`'s, which start at 0 in the
        // same database.
        auto task = benchTask(50'000'000 + w * perWorkspace + i, 1'700'000'000'000);
        task["sub_account_id"] = ws;
        tasks.push_back(std::move(task));
      }
      if (client.api("POST", "/sync/push", {{"tasks", std::move(tasks)}}, owner).status != 200)
        ++failures;
    }
  }
  // The member accepts every share listed under `joined`; a rejected accept counts as a failure.
  const auto joined = client.api("GET", "/shares", nullptr, member).json()["data"]["joined"];
  for (const auto& share : joined)
    if (client.api("POST", "/shares/" + share["id"].get<std::string>() + "/accept", nullptr, member)
            .status != 200)
      ++failures;

  constexpr int kPulls = 7;
  std::vector<double> pullMs;
  std::size_t pulled = 0;
  for (int i = 0; i < kPulls; ++i) {
    const auto t0 = Clock_::now();
    // `since` 0 makes each pull read every record the member can see.
    const HttpReply r = client.api("POST", "/sync/pull", {{"since", 0}}, member);
    pullMs.push_back(since(t0) * 1000);
    // Counted on the first pull only; the others are timed alone.
    if (i == 0 && r.status == 200) pulled = r.json()["data"]["tasks"].size();
    if (r.status != 200) ++failures;
  }
  // The member's id, taken from the database, for the direct store pull below.
  const std::string memberId =
      service.database()
          .run("SELECT id FROM users WHERE email_key = $1", {std::string("member@example.com")})
          .first()
          .text(0);
  const SystemClock clock;
  SodiumRandom random;
  const WorkspaceScopes workspaces;
  // A record store of its own over the service's database, so the same pull is timed without HTTP.
  RecordStore records(SyncContext{service.database(), clock, random, workspaces});
  std::vector<double> storeMs;
  for (int i = 0; i < kPulls; ++i) {
    const auto t0 = Clock_::now();
    const std::string data = records.pull(memberId, 0);
    storeMs.push_back(since(t0) * 1000);
  }
  // Medians, compared with the own-pull medians that `runSync` passed in.
  const double sharedMs = percentile(pullMs, 0.5), sharedStoreMs = percentile(storeMs, 0.5);
  std::printf(
      "%-10s shared pull: %zu records of %d workspaces in %.1f ms (median of 7), %.1f ms in the "
      "record store%s\n",
      name.c_str(), pulled, kWorkspaces, sharedMs, sharedStoreMs, failures ? ", FAILURES" : "");
  std::printf(
      "%-10s shared pull / own pull: %.2f over HTTP, %.2f in the record store (target <= 1.5)\n",
      name.c_str(), sharedMs / ownMs, sharedStoreMs / ownStoreMs);
}

// Pushes of 500 new records, then pulls of everything (10,000 records), over loopback; beside
// them the database's own rate for inserting the same rows in transactions of 500.
void runSync(TestBackend backend, const Options& options) {
  BenchService bench(backend);
  RunningService& service = *bench.service;
  HttpClient client = service.client();
  const std::string token = signUp(service, client, "sync@example.com");
  if (token.empty()) {
    std::cout << backendName(backend) << ": could not create the account\n";
    return;
  }
  const std::string name = backendName(backend);
  constexpr int kBatch = 500;
  // Whole batches only: 10,000 records give 20 pushes, and the minimum of 500 still gives 1.
  const int batches = options.syncRecords / kBatch;
  std::vector<nlohmann::ordered_json> bodies;
  for (int b = 0; b < batches; ++b) {
    nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
    // Ids run from 0 without gaps and share one `updated_at`.
    for (int i = 0; i < kBatch; ++i) tasks.push_back(benchTask(b * kBatch + i, 1'700'000'000'000));
    bodies.push_back({{"tasks", std::move(tasks)}});
  }

  std::vector<double> pushMs;
  int failures = 0;
  double cpuBefore = processCpuSeconds();
  for (const auto& body : bodies) {
    const auto t0 = Clock_::now();
    if (client.api("POST", "/sync/push", body, token).status != 200) ++failures;
    pushMs.push_back(since(t0) * 1000);
  }
  double pushTotal = 0;
  for (const double ms : pushMs) pushTotal += ms;
  const double pushCpu = processCpuSeconds() - cpuBefore;
  // Records per second over the summed request times, not over wall time.
  const double pushRate = batches * kBatch / (pushTotal / 1000);
  std::printf("%-10s sync push: %7.0f records/s (%d pushes of %d, p50 %.1f ms per push%s)\n",
              name.c_str(), pushRate, batches, kBatch, percentile(pushMs, 0.5),
              failures ? ", FAILURES" : "");
  // As for refreshes: CPU time does not depend on what else the machine runs.
  std::printf("%-10s sync push: %7.0f records per CPU second of this process%s\n", name.c_str(),
              batches * kBatch / pushCpu,
              backend == TestBackend::Postgres ? " (PostgreSQL's not counted)" : "");

  std::vector<double> pullMs;
  std::size_t pulledBytes = 0, pulled = 0;
  constexpr int kPulls = 7;
  cpuBefore = processCpuSeconds();
  double parseCpu = 0;
  for (int i = 0; i < kPulls; ++i) {
    const auto t0 = Clock_::now();
    const HttpReply r = client.api("POST", "/sync/pull", {{"since", 0}}, token);
    pullMs.push_back(since(t0) * 1000);
    // The size of the last pull's body.
    pulledBytes = r.body.size();
    // The JSON of the first pull is parsed to count its tasks. That parse's CPU is subtracted
    // below, so `pullCpu` covers the requests alone.
    if (i == 0) {
      const double parseStart = processCpuSeconds();
      pulled = r.json()["data"]["tasks"].size();
      parseCpu = processCpuSeconds() - parseStart;
    }
  }
  // Averaged over the 7 pulls.
  const double pullCpu = (processCpuSeconds() - cpuBefore - parseCpu) / kPulls;
  std::printf(
      "%-10s sync pull: %zu records (%.1f MB) in %.1f ms (median of 7, best %.1f ms; target < 50 "
      "ms for 10,000)\n",
      name.c_str(), pulled, pulledBytes / 1e6, percentile(pullMs, 0.5),
      *std::min_element(pullMs.begin(), pullMs.end()));
  double ownStoreMs = 0;
  {
    // At this point the sync account is the only user, so the first row is its id.
    const std::string userId = service.database().run("SELECT id FROM users").first().text(0);
    // A store of its own over the service's database: the same reads the endpoint makes.
    const SystemClock clock;
    SodiumRandom random;
    const WorkspaceScopes workspaces;
    RecordStore records(SyncContext{service.database(), clock, random, workspaces});
    std::vector<double> storeMs;
    for (int i = 0; i < kPulls; ++i) {
      const auto t0 = Clock_::now();
      const std::string data = records.pull(userId, 0);
      storeMs.push_back(since(t0) * 1000);
    }
    ownStoreMs = percentile(storeMs, 0.5);
    std::printf("%-10s sync pull: %.1f ms of it in the record store (median)\n", name.c_str(),
                ownStoreMs);
  }
  std::printf("%-10s sync pull: %.1f ms of this process's CPU per pull (server and client)%s\n",
              name.c_str(), pullCpu * 1000,
              backend == TestBackend::Postgres ? ", PostgreSQL's not counted" : "");
  runSharedPull(service, client, name, options, percentile(pullMs, 0.5), ownStoreMs);

  // The same rows straight into a table of the same shape, 500 per transaction.
  Database& db = service.database();
  // A table in the service's own database, so the raw inserts meet the same engine and disk as the
  // pushes.
  db.run(
      "CREATE TABLE bench_raw (kind TEXT NOT NULL, id TEXT NOT NULL, scope TEXT NOT NULL,"
      " updated_at BIGINT NOT NULL, change_seq BIGINT NOT NULL, body TEXT NOT NULL,"
      " PRIMARY KEY (kind, id))");
  const auto t0 = Clock_::now();
  std::int64_t seq = 0;
  for (const auto& body : bodies) {
    // One `change_seq` per batch, as one push would write it.
    ++seq;
    // One transaction per batch of 500 rows, like one push.
    db.transaction([&](Connection& c) {
      for (const auto& task : body["tasks"]) {
        c.run(
            "INSERT INTO bench_raw (kind, id, scope, updated_at, change_seq, body)"
            " VALUES ($1, $2, $3, $4, $5, $6)",
            {std::string("task"), task["id"].get<std::string>(), std::string("user:bench"),
             task["updated_at"].get<std::int64_t>(), seq, task.dump()});
      }
    });
  }
  // Rows per second of wall time for all the inserts.
  const double rawRate = batches * kBatch / since(t0);
  std::printf("%-10s raw insert of the same rows: %7.0f rows/s\n", name.c_str(), rawRate);
  // The push's whole path (HTTP, checks, history, search index, answer) against the bare inserts
  // of this same run, which moves with the machine's load as much as the push does.
  std::printf(
      "%-10s sync push / raw insert: %.2f (targets: SQLite >= 0.25 and >= 60,000 records/s, "
      "PostgreSQL >= 0.5)\n",
      name.c_str(), pushRate / rawRate);
}

// Texts of the kind people write into a calendar: when, what to do, to what, and a remark.
class ChineseTexts {
 public:
  // A fixed seed produces the same texts on every run.
  explicit ChineseTexts(unsigned seed) : rng_(seed) {}

  // The empty entries in `kWhen` and `kRemarks` let those parts be missing from some texts.
  std::string task() { return pick(kWhen) + pick(kVerbs) + pick(kObjects) + pick(kRemarks); }
  std::string reminder() { return "提醒：" + pick(kWhen) + pick(kVerbs) + pick(kObjects); }
  std::string countdown() {
    // When `rng_() % 3` is 0, an anniversary count from 1 to 30 is appended.
    return pick(kPeople) + pick(kOccasions) +
           (rng_() % 3 == 0 ? " " + std::to_string(rng_() % 30 + 1) + " 周年" : "");
  }

 private:
  // Picks uniformly enough by `rng_() % N`, with N taken from the array's type.
  template <std::size_t N>
  std::string pick(const char* const (&list)[N]) {
    return list[rng_() % N];
  }

  static constexpr const char* kWhen[] = {"",       "今天",   "明天", "下午",    "周一",
                                          "周五前", "月底前", "晚上", "上午十点"};
  static constexpr const char* kVerbs[] = {"整理", "提交", "准备", "检查", "完成", "复习",
                                           "联系", "购买", "预约", "讨论", "更新", "打印",
                                           "回复", "安排", "修改", "确认"};
  static constexpr const char* kObjects[] = {
      "周报",     "项目方案", "季度预算表", "会议纪要",     "客户合同", "英语单词",
      "体检报告", "机票",     "生日礼物",   "产品需求文档", "水电费",   "论文初稿",
      "设计稿",   "年终总结", "团队周会",   "牙医",         "家长会",   "快递",
      "健身计划", "读书笔记", "Q3 OKR",     "PPT 模板",     "报销单据", "租房合同"};
  static constexpr const char* kRemarks[] = {
      "",       "",        "并发给团队", "给王经理",   "（重要）", "，别忘了带资料",
      " #工作", " 第二版", "和小李确认", "，记得拍照", " v2",      "，抄送财务"};
  static constexpr const char* kPeople[] = {"妈妈", "爸爸", "老婆", "儿子",
                                            "公司", "项目", "我们", "小王"};
  static constexpr const char* kOccasions[] = {"生日", "结婚纪念日", "上线", "考研",
                                               "入职", "毕业典礼",   "搬家", "旅行出发"};
  std::mt19937 rng_;
};

// GET /search over one account of options.searchTasks tasks, a tenth as many reminders and a
// hundredth as many countdown days, for queries of 1, 2 and 5 Chinese characters; beside it a
// plain LIKE scan of the same folded texts, newest first, as a search without the index would
// read them.
void runSearch(TestBackend backend, const Options& options) {
  // Seeds the account directly, then times the same queries three ways: over HTTP, in
  // `SearchStore`, and by a LIKE scan.
  BenchService bench(backend);
  RunningService& service = *bench.service;
  HttpClient client = service.client();
  const std::string token = signUp(service, client, "search@example.com");
  const std::string name = backendName(backend);
  if (token.empty()) {
    std::cout << name << ": could not create the account\n";
    return;
  }
  Database& db = service.database();
  // The only user in this fresh service.
  const std::string userId = db.run("SELECT id FROM users").first().text(0);
  const std::string scope = personalScope(userId);

  // Seeding: one transaction through the change log, as a push writes, index included.
  const SearchIndex index;
  // Seeding goes straight through `ChangeLog` with the search index in a single transaction,
  // bypassing HTTP and its limit of 500 records per push.
  const SystemClock clock;
  SodiumRandom random;
  ChineseTexts texts(7);
  // The defaults give 100,000 tasks, 10,000 reminders and 1,000 countdown days.
  const int tasks = options.searchTasks, reminders = tasks / 10, countdowns = tasks / 100;
  const std::int64_t base = 1'700'000'000'000;
  auto t0 = Clock_::now();
  db.transaction([&](Connection& c) {
    ChangeLog log(c, random, clock.nowMs(), userId, &index);
    // One counter for all kinds, so ids and `updated_at` keep rising across kinds. With 100,000
    // tasks, the first reminder is `r100001`.
    std::int64_t n = 0;
    const auto write = [&](const char* kind, const char* prefix, const char* field,
                           const std::string& text) {
      ++n;
      const std::string id = prefix + std::to_string(n);
      nlohmann::ordered_json record = {{"id", id},
                                       {"user_id", userId},
                                       {field, text},
                                       {"sub_account_id", ""},
                                       {"created_at", base + n},
                                       {"updated_at", base + n},
                                       {"deleted_at", nullptr}};
      log.write(kind, id, scope, base + n, false, record.dump(), std::nullopt);
    };
    for (int i = 0; i < tasks; ++i) write("task", "t", "content", texts.task());
    for (int i = 0; i < reminders; ++i) write("reminder", "r", "content", texts.reminder());
    for (int i = 0; i < countdowns; ++i) write("anniversary", "a", "title", texts.countdown());
  });
  std::printf("%-10s search: seeded %d tasks, %d reminders, %d countdown days in %.1f s\n",
              name.c_str(), tasks, reminders, countdowns, since(t0));
  // A database in use has statistics by then (autovacuum's); a bulk load has to ask for them.
  if (backend == TestBackend::Postgres) db.run("ANALYZE");

  const WorkspaceScopes workspaces;
  const SearchStore store(db, workspaces);
  // Per kind, up to 50 of the newest rows whose folded text contains the query. The counts of the
  // three kinds are summed to compare with the store's result.
  const auto likeScan = [&](const std::string& query) {
    std::size_t found = 0;
    db.read([&](Connection& c) {
      for (const char* kind : {"task", "reminder", "anniversary"}) {
        found += c.run(
                      "SELECT r.body FROM search_docs d"
                      " JOIN sync_records r ON r.kind = d.kind AND r.id = d.id"
                      " WHERE d.scope = $1 AND d.kind = $2 AND d.text LIKE $3"
                      " ORDER BY d.updated_at DESC LIMIT 50",
                      {scope, std::string(kind), "%" + query + "%"})
                     .rows.size();
      }
    });
    return found;
  };
  const struct {
    int length;
    std::vector<std::string> queries;
  } lengths[] = {{1, {"报", "牙", "会", "礼"}},
                 {2, {"周报", "机票", "合同", "读书"}},
                 {5, {"季度预算表", "年终总结并", "客户合同给", "体检报告和"}}};
  // 15 rounds of 4 queries give 60 samples per query length.
  constexpr int kRounds = 15;
  for (const auto& l : lengths) {
    std::vector<double> httpMs, storeMs, likeMs;
    std::size_t found = 0, likeFound = 0;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const std::string& q : l.queries) {
        auto start = Clock_::now();
        const HttpReply r =
            client.api("GET", "/search?q=" + percentEncoded(q) + "&limit=50", nullptr, token);
        httpMs.push_back(since(start) * 1000);
        if (r.status != 200) ++failures;
        start = Clock_::now();
        const std::string data = store.search(userId, q, 50);
        storeMs.push_back(since(start) * 1000);
        // Result counts come from the first round only, which keeps the other rounds to timing.
        if (round == 0) {
          const auto json = nlohmann::ordered_json::parse(data);
          found += json["tasks"].size() + json["reminders"].size() + json["anniversaries"].size();
        }
        start = Clock_::now();
        const std::size_t n = likeScan(q);
        likeMs.push_back(since(start) * 1000);
        if (round == 0) likeFound += n;
      }
    }
    // The store's median is floored at 0.001 ms, so the speed-up never divides by zero.
    const double store50 = percentile(storeMs, 0.5), like50 = percentile(likeMs, 0.5);
    std::printf(
        "%-10s search %d character%s: p50 %.2f ms over HTTP, %.2f ms in the store (p90 %.2f); "
        "LIKE scan p50 %.2f ms: %.0f x faster; %zu results of %zu queries%s%s\n",
        name.c_str(), l.length, l.length == 1 ? "" : "s", percentile(httpMs, 0.5), store50,
        percentile(storeMs, 0.9), like50, like50 / std::max(store50, 1e-3), found, l.queries.size(),
        found == likeFound ? "" : ", RESULTS DIFFER FROM THE SCAN", failures ? ", FAILURES" : "");
  }
  std::printf("%-10s search: targets p50 < 20 ms on SQLite, 5 characters >= 10 x the LIKE scan\n",
              name.c_str());
}
// GET /feed/{token}.ics of one account of options.feedTasks dated tasks (half of them timed), 50
// countdown days and 20 courses over a term: the whole file, and the 304 a subscriber gets when
// nothing changed (which builds the file too, to compare its tag).
void runFeed(TestBackend backend, const Options& options) {
  BenchService bench(backend);
  RunningService& service = *bench.service;
  HttpClient client = service.client();
  const std::string token = signUp(service, client, "feed@example.com");
  const std::string name = backendName(backend);
  if (token.empty()) {
    std::cout << name << ": could not create the account\n";
    return;
  }
  // A push holds at most 500 records: the countdown days and courses first, then the tasks.
  nlohmann::ordered_json extras = {{"anniversaries", nlohmann::ordered_json::array()},
                                   {"class_schedules", nlohmann::ordered_json::array()}};
  // Target days cycle over the 10th to the 27th (`10 + i % 18`); every fifth day, where `i % 5` is
  // 0, is lunar.
  for (int i = 0; i < 50; ++i)
    extras["anniversaries"].push_back({{"id", "a" + std::to_string(i)},
                                       {"title", "纪念日 " + std::to_string(i)},
                                       {"target_date", "2020-03-" + std::to_string(10 + i % 18)},
                                       {"rules", {"monthly", "hundred_day", "yearly"}},
                                       {"calendar", i % 5 ? "solar" : "lunar"},
                                       {"updated_at", 1'700'000'000'000}});
  // Weekdays 1 to 5, periods 1 to 8, and every third course on odd weeks only.
  for (int i = 0; i < 20; ++i)
    extras["class_schedules"].push_back({{"id", "c" + std::to_string(i)},
                                         {"name", "课程 " + std::to_string(i)},
                                         {"weekday", i % 5 + 1},
                                         {"period", i % 8 + 1},
                                         {"start_time", "08:00"},
                                         {"end_time", "09:35"},
                                         {"week_pattern", i % 3 ? "all" : "odd"},
                                         {"updated_at", 1'700'000'000'000}});
  // Any failed push stops the seeding loop, and the report below is skipped.
  bool seeded = client.api("POST", "/sync/push", extras, token).status == 200;
  constexpr int kBatch = 500;
  for (int first = 0; seeded && first < options.feedTasks; first += kBatch) {
    nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
    for (int n = first; n < std::min(first + kBatch, options.feedTasks); ++n) {
      auto task = benchTask(n, 1'700'000'000'000 + n);
      char date[16];
      // Month `n % 12 + 1` and day `n % 28 + 1` always form a valid date: n = 13 gives 2025-02-14.
      std::snprintf(date, sizeof date, "2025-%02d-%02d", n % 12 + 1, n % 28 + 1);
      task["date"] = date;
      // Odd tasks lose their time, so half of the tasks are timed.
      if (n % 2) task["time"] = "";
      tasks.push_back(std::move(task));
    }
    seeded = client.api("POST", "/sync/push", {{"tasks", std::move(tasks)}}, token).status == 200;
  }
  if (!seeded) {
    std::cout << name << " feed: seeding failed\n";
    return;
  }
  // Sets the term the 20 courses are laid over.
  client.api("PUT", "/class-config",
             {{"term_start", "2025-09-01"},
              {"term_weeks", 18},
              {"periods", nlohmann::ordered_json::array()},
              {"updated_at", 0}},
             token);
  const HttpReply link = client.api("POST", "/feed/token", nullptr, token);
  // A missing token leaves an empty name, and the fetches below then count as failures.
  const std::string target = "/api/v1/feed/" + link.json()["data"].value("token", "") + ".ics";

  // Built: each fetch after a one-task change, so the file is made anew. Kept: unchanged.
  constexpr int kFetches = 9;
  std::vector<double> builtMs, keptMs, notModifiedMs, builtCpuMs;
  std::string etag;
  std::size_t bytes = 0;
  bool failed = false;
  for (int i = 0; i < kFetches; ++i) {
    // Task 0 is pushed again with `updated_at` 1,800,000,000,000 + i, newer each time, so the next
    // fetch has to build the file anew.
    client.api("POST", "/sync/push",
               {{"tasks", nlohmann::ordered_json::array({benchTask(0, 1'800'000'000'000 + i)})}},
               token);
    // In-process server, so this CPU covers building the file and receiving it.
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock_::now();
    const HttpReply r = client.request("GET", target);
    builtMs.push_back(since(t0) * 1000);
    builtCpuMs.push_back((processCpuSeconds() - cpu0) * 1000);
    failed |= r.status != 200;
    bytes = r.body.size();
  }
  for (int i = 0; i < kFetches; ++i) {
    const auto t0 = Clock_::now();
    const HttpReply r = client.request("GET", target);
    keptMs.push_back(since(t0) * 1000);
    failed |= r.status != 200;
    // The tag of the unchanged file, sent back in the 304 round.
    etag = r.header("etag");
  }
  for (int i = 0; i < kFetches; ++i) {
    const auto t0 = Clock_::now();
    const HttpReply r = client.request("GET", target, {}, {{"If-None-Match", etag}});
    notModifiedMs.push_back(since(t0) * 1000);
    // Each of these fetches must be answered 304.
    failed |= r.status != 304;
  }
  std::printf(
      "%-10s feed: %d tasks, 50 countdown days, 20 courses, %.1f MB: built %.1f ms, "
      "unchanged %.1f ms, 304 %.1f ms (medians of %d)%s\n",
      name.c_str(), options.feedTasks, bytes / 1e6, percentile(builtMs, 0.5),
      percentile(keptMs, 0.5), percentile(notModifiedMs, 0.5), kFetches,
      failed ? ", FAILURES" : "");
  // As for refreshes: CPU time does not depend on what else the machine runs.
  std::printf("%-10s feed: built with %.1f ms of this process's CPU (server and client, median)\n",
              name.c_str(), percentile(builtCpuMs, 0.5));
  std::printf("%-10s feed: target < 100 ms for 10,000 tasks\n", name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The sink discards every log line.
  setLogSink([](std::string_view) {});  // the outbox mailer would print each code mail
  Options options;
  // Flags come in pairs. An unknown flag is ignored, and values are clamped: `--connections 100`
  // becomes 64.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--seconds") options.seconds = std::clamp(std::atof(value.c_str()), 0.5, 60.0);
    if (flag == "--connections") options.connections = std::clamp(std::atoi(value.c_str()), 1, 64);
    if (flag == "--sign-ins") options.signIns = std::clamp(std::atoi(value.c_str()), 1, 1000);
    if (flag == "--sync-records")
      options.syncRecords = std::clamp(std::atoi(value.c_str()), 500, 1'000'000);
    if (flag == "--search-tasks")
      options.searchTasks = std::clamp(std::atoi(value.c_str()), 1'000, 1'000'000);
    if (flag == "--feed-tasks")
      options.feedTasks = std::clamp(std::atoi(value.c_str()), 500, 1'000'000);
    if (flag == "--only") options.only = value;
    // Any value other than `postgresql` selects SQLite.
    if (flag == "--backend")
      options.backends = {value == "postgresql" ? TestBackend::Postgres : TestBackend::Sqlite};
  }
  // The cost every sign-in pays by design: one Argon2id verification at the interactive level.
  const PasswordCost cost = PasswordCost::interactive();
  // Hashed once; only the 10 verifications below are timed.
  const std::string hash = hashPassword("bench1234", cost);
  const auto start = Clock_::now();
  constexpr int kHashes = 10;
  for (int i = 0; i < kHashes; ++i) verifyPassword(hash, "bench1234");
  std::printf(
      "Argon2id (libsodium interactive: %llu passes, %zu MiB): %.1f ms per verification "
      "on one core\n",
      cost.opsLimit, cost.memLimit >> 20, since(start) * 1000 / kHashes);
  // The worker count of default `Settings`, which the bench's services are started with.
  std::printf("threads: %u hardware; server uses %d worker threads\n",
              std::thread::hardware_concurrency(), Settings{}.effectiveThreads());
  // A failure throws out of the current backend's remaining parts only; the next backend still
  // runs.
  for (const TestBackend backend : options.backends) {
    try {
      // An empty `only` runs every part.
      const auto wanted = [&](const char* part) {
        return options.only.empty() || options.only == part;
      };
      if (wanted("sign-in")) run(backend, options);
      if (wanted("sync")) runSync(backend, options);
      if (wanted("search")) runSearch(backend, options);
      if (wanted("feed")) runFeed(backend, options);
    } catch (const std::exception& e) {
      std::printf("%s: %s\n", backendName(backend).c_str(), e.what());
    }
  }
  return 0;
}
