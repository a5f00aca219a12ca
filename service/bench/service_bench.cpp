// Load generator for the account service: sign-ins and token refreshes per second, and pushes and
// pulls of synchronised records, over loopback against an in-process server on SQLite and on a
// throw-away PostgreSQL cluster. Everything runs on 127.0.0.1 and every loop is bounded by a
// request count and a time limit.
//
//   service_bench [--seconds N] [--connections N] [--sign-ins N] [--sync-records N]
//                 [--backend sqlite|postgresql]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "accounts/credentials.h"
#include "modules/workspaces.h"
#include "shell/log.h"
#include "sync/access.h"
#include "sync/record_store.h"
#include "testing/pg_cluster.h"
#include "testing/test_service.h"

using namespace tessaly::service;
using namespace tessaly::service::testing;
using Clock_ = std::chrono::steady_clock;

namespace {

struct Options {
  double seconds = 5;
  int connections = 4;
  int signIns = 40;
  int syncRecords = 10'000;
  std::vector<TestBackend> backends{TestBackend::Sqlite, TestBackend::Postgres};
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

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

nlohmann::ordered_json deviceBody(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  return {{"device_id", id}, {"device_name", "bench " + std::to_string(n)}, {"device_type", "web"}};
}

// Registers and verifies the account; its access token, or empty when a step failed.
std::string signUp(RunningService& service, HttpClient& client, const std::string& email) {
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

void run(TestBackend backend, const Options& options) {
  std::unique_ptr<PostgresCluster> cluster;
  Settings settings;
  settings.rateLimitScale = 1'000'000;  // one client address makes all the traffic here
  if (backend == TestBackend::Postgres) {
    cluster = std::make_unique<PostgresCluster>(PostgresCluster::Options{true});
    settings.databaseUrl = cluster->createDatabase("bench");
  }
  RunningService service(backend, settings);
  HttpClient setup = service.client();
  const std::string email = "bench@example.com";
  if (signUp(service, setup, email).empty()) {
    std::cout << backendName(backend) << ": could not create the account\n";
    return;
  }

  // Sign-in: captchas are solved beforehand, so the figure is the sign-in request alone.
  std::vector<std::string> captchas;
  for (int i = 0; i < options.signIns; ++i)
    captchas.push_back(solveCaptcha(setup, service.database()));
  std::atomic<int> next{0}, signedIn{0};
  auto start = Clock_::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        HttpClient client = service.client();
        for (int i; (i = next++) < options.signIns;) {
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
          const auto r = client.api("POST", "/auth/refresh", {{"refresh_token", token}});
          lat.push_back(since(t0) * 1000);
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
  const double cpuSeconds = processCpuSeconds() - cpuBefore;
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());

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
  constexpr int kWorkspaces = 5, kBatch = 500;
  const std::string owner = signUp(service, client, "owner@example.com");
  const std::string member = signUp(service, client, "member@example.com");
  if (owner.empty() || member.empty()) {
    std::cout << name << ": could not create the sharing accounts\n";
    return;
  }
  const int perWorkspace = options.syncRecords / kWorkspaces;
  int failures = 0;
  for (int w = 0; w < kWorkspaces; ++w) {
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
        auto task = benchTask(50'000'000 + w * perWorkspace + i, 1'700'000'000'000);
        task["sub_account_id"] = ws;
        tasks.push_back(std::move(task));
      }
      if (client.api("POST", "/sync/push", {{"tasks", std::move(tasks)}}, owner).status != 200)
        ++failures;
    }
  }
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
    const HttpReply r = client.api("POST", "/sync/pull", {{"since", 0}}, member);
    pullMs.push_back(since(t0) * 1000);
    if (i == 0 && r.status == 200) pulled = r.json()["data"]["tasks"].size();
    if (r.status != 200) ++failures;
  }
  const std::string memberId =
      service.database()
          .run("SELECT id FROM users WHERE email_key = $1", {std::string("member@example.com")})
          .first()
          .text(0);
  const SystemClock clock;
  SodiumRandom random;
  const WorkspaceScopes workspaces;
  RecordStore records(SyncContext{service.database(), clock, random, workspaces});
  std::vector<double> storeMs;
  for (int i = 0; i < kPulls; ++i) {
    const auto t0 = Clock_::now();
    const std::string data = records.pull(memberId, 0);
    storeMs.push_back(since(t0) * 1000);
  }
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
  std::unique_ptr<PostgresCluster> cluster;
  Settings settings;
  settings.rateLimitScale = 1'000'000;
  if (backend == TestBackend::Postgres) {
    cluster = std::make_unique<PostgresCluster>(PostgresCluster::Options{true});
    settings.databaseUrl = cluster->createDatabase("bench");
  }
  RunningService service(backend, settings);
  HttpClient client = service.client();
  const std::string token = signUp(service, client, "sync@example.com");
  if (token.empty()) {
    std::cout << backendName(backend) << ": could not create the account\n";
    return;
  }
  const std::string name = backendName(backend);
  constexpr int kBatch = 500;
  const int batches = options.syncRecords / kBatch;
  std::vector<nlohmann::ordered_json> bodies;
  for (int b = 0; b < batches; ++b) {
    nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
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
  std::printf("%-10s sync push: %7.0f records/s (%d pushes of %d, p50 %.1f ms per push%s)\n",
              name.c_str(), batches * kBatch / (pushTotal / 1000), batches, kBatch,
              percentile(pushMs, 0.5), failures ? ", FAILURES" : "");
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
    pulledBytes = r.body.size();
    if (i == 0) {
      const double parseStart = processCpuSeconds();
      pulled = r.json()["data"]["tasks"].size();
      parseCpu = processCpuSeconds() - parseStart;
    }
  }
  const double pullCpu = (processCpuSeconds() - cpuBefore - parseCpu) / kPulls;
  std::printf("%-10s sync pull: %zu records (%.1f MB) in %.1f ms (median of 7, best %.1f ms)\n",
              name.c_str(), pulled, pulledBytes / 1e6, percentile(pullMs, 0.5),
              *std::min_element(pullMs.begin(), pullMs.end()));
  double ownStoreMs = 0;
  {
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
  db.run(
      "CREATE TABLE bench_raw (kind TEXT NOT NULL, id TEXT NOT NULL, scope TEXT NOT NULL,"
      " updated_at BIGINT NOT NULL, change_seq BIGINT NOT NULL, body TEXT NOT NULL,"
      " PRIMARY KEY (kind, id))");
  const auto t0 = Clock_::now();
  std::int64_t seq = 0;
  for (const auto& body : bodies) {
    ++seq;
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
  std::printf("%-10s raw insert of the same rows: %7.0f rows/s\n", name.c_str(),
              batches * kBatch / since(t0));
}

}  // namespace

int main(int argc, char** argv) {
  setLogSink([](std::string_view) {});  // the outbox mailer would print each code mail
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--seconds") options.seconds = std::clamp(std::atof(value.c_str()), 0.5, 60.0);
    if (flag == "--connections") options.connections = std::clamp(std::atoi(value.c_str()), 1, 64);
    if (flag == "--sign-ins") options.signIns = std::clamp(std::atoi(value.c_str()), 1, 1000);
    if (flag == "--sync-records")
      options.syncRecords = std::clamp(std::atoi(value.c_str()), 500, 1'000'000);
    if (flag == "--backend")
      options.backends = {value == "postgresql" ? TestBackend::Postgres : TestBackend::Sqlite};
  }
  // The cost every sign-in pays by design: one Argon2id verification at the interactive level.
  const PasswordCost cost = PasswordCost::interactive();
  const std::string hash = hashPassword("bench1234", cost);
  const auto start = Clock_::now();
  constexpr int kHashes = 10;
  for (int i = 0; i < kHashes; ++i) verifyPassword(hash, "bench1234");
  std::printf(
      "Argon2id (libsodium interactive: %llu passes, %zu MiB): %.1f ms per verification "
      "on one core\n",
      cost.opsLimit, cost.memLimit >> 20, since(start) * 1000 / kHashes);
  std::printf("threads: %u hardware; server uses %d worker threads\n",
              std::thread::hardware_concurrency(), Settings{}.effectiveThreads());
  for (const TestBackend backend : options.backends) {
    try {
      run(backend, options);
      runSync(backend, options);
    } catch (const std::exception& e) {
      std::printf("%s: %s\n", backendName(backend).c_str(), e.what());
    }
  }
  return 0;
}
