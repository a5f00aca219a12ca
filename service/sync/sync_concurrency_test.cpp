// The pull invariant under load: writers push while readers pull in a loop, each reader always
// sending the server_time of its previous pull. A change committed out of clock order, or a clock
// read that runs ahead of what is visible, would let a reader's cursor pass a change it never
// saw; at the end every reader must hold every record that was pushed.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using SyncConcurrency = ApiTest;

TEST_P(SyncConcurrency, EveryReaderSeesEveryCommittedChange) {
  constexpr int kWriters = 4, kPushesEach = 20, kRecordsPerPush = 3, kReaders = 3;
  const std::string token =
      signUp("many@example.com", "abcd1234")["access_token"].get<std::string>();

  std::atomic<int> writing{kWriters};
  std::atomic<int> writeFailures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      HttpClient client = service_->client();
      for (int p = 0; p < kPushesEach; ++p) {
        Json notes = Json::array();
        for (int r = 0; r < kRecordsPerPush; ++r) {
          const std::string id =
              "w" + std::to_string(w) + "-" + std::to_string(p) + "-" + std::to_string(r);
          notes.push_back({{"id", id}, {"title", id}, {"updated_at", 1000 + p}});
        }
        // Each push also rewrites one record every writer shares, so rows are updated as well
        // as inserted while readers read.
        Json shared = {{"id", "shared"}, {"title", std::to_string(w)}, {"updated_at", 2000 + p}};
        const auto r = client.api("POST", "/sync/push",
                                  {{"notes", notes}, {"tasks", Json::array({shared})}}, token);
        if (r.status != 200) ++writeFailures;
      }
      --writing;
    });
  }

  std::vector<std::set<std::string>> seen(kReaders);
  std::vector<int> pulls(kReaders, 0);
  std::atomic<int> readFailures{0};
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&, i] {
      HttpClient client = service_->client();
      std::int64_t since = 0;
      bool last = false;
      while (!last) {
        last = writing.load() == 0;  // one more pull after every writer has finished
        const auto r = client.api("POST", "/sync/pull", {{"since", since}}, token);
        if (r.status != 200) {
          ++readFailures;
          return;
        }
        const Json data = r.json()["data"];
        for (const Json& note : data["notes"]) seen[i].insert(note["id"].get<std::string>());
        const std::int64_t next = data["server_time"];
        if (next < since) ++readFailures;  // the cursor never moves back
        since = next;
        ++pulls[i];
      }
    });
  }
  for (auto& t : threads) t.join();

  ASSERT_EQ(writeFailures.load(), 0);
  ASSERT_EQ(readFailures.load(), 0);
  std::set<std::string> all;
  for (int w = 0; w < kWriters; ++w)
    for (int p = 0; p < kPushesEach; ++p)
      for (int r = 0; r < kRecordsPerPush; ++r)
        all.insert("w" + std::to_string(w) + "-" + std::to_string(p) + "-" + std::to_string(r));
  for (int i = 0; i < kReaders; ++i) {
    EXPECT_EQ(seen[i], all) << "reader " << i << " after " << pulls[i] << " pulls";
    EXPECT_GT(pulls[i], 1);
  }
  // The shared record ends as the newest version any writer sent, kept once.
  EXPECT_EQ(count("sync_records"), static_cast<std::int64_t>(all.size()) + 1);
}

// The same for a shared workspace: its owner and one member push tasks into it while two other
// members pull, one a member from the start and one who accepts its invitation while the writers
// run, after its cursor has already passed some of their records.
TEST_P(SyncConcurrency, MembersSeeEveryChangeCommittedToASharedWorkspace) {
  constexpr int kPushesEach = 20, kRecordsPerPush = 3;
  const auto account = [&](const std::string& email) {
    return signUp(email, "abcd1234")["access_token"].get<std::string>();
  };
  const std::string owner = account("owner@example.com");
  const std::string writer = account("writer@example.com");
  const std::string reader = account("reader@example.com");
  const std::string joiner = account("joiner@example.com");
  const std::string ws =
      call("POST", "/sub-accounts", {{"name", "团队"}, {"color", "#0d9488"}}, owner)
          .json()["data"]["sub_account"]["id"];
  const auto shareOf = [&](const std::string& token) -> std::string {
    return call("GET", "/shares", nullptr, token).json()["data"]["joined"][0]["id"];
  };
  for (const auto& [email, token] :
       {std::pair{"writer@example.com", writer}, std::pair{"reader@example.com", reader},
        std::pair{"joiner@example.com", joiner}}) {
    ASSERT_EQ(call("POST", "/shares", {{"workspace_id", ws}, {"email", email}}, owner).status, 200);
    if (token != joiner) {
      ASSERT_EQ(call("POST", "/shares/" + shareOf(token) + "/accept", nullptr, token).status, 200);
    }
  }
  const std::string joinerShare = shareOf(joiner);

  const std::vector<std::string> writers{owner, writer};
  std::atomic<int> writing{static_cast<int>(writers.size())};
  std::atomic<int> pushed{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < writers.size(); ++w) {
    threads.emplace_back([&, w] {
      HttpClient client = service_->client();
      for (int p = 0; p < kPushesEach; ++p) {
        Json tasks = Json::array();
        for (int r = 0; r < kRecordsPerPush; ++r) {
          const std::string id =
              "w" + std::to_string(w) + "-" + std::to_string(p) + "-" + std::to_string(r);
          tasks.push_back({{"id", id}, {"sub_account_id", ws}, {"updated_at", 1000 + p}});
        }
        const auto r = client.api("POST", "/sync/push", {{"tasks", tasks}}, writers[w]);
        if (r.status != 200 || !r.json()["data"]["rejected"].empty()) ++failures;
        ++pushed;
      }
      --writing;
    });
  }
  const std::vector<std::string> readers{reader, joiner};
  std::vector<std::set<std::string>> seen(readers.size());
  for (std::size_t i = 0; i < readers.size(); ++i) {
    threads.emplace_back([&, i] {
      HttpClient client = service_->client();
      bool member = readers[i] != joiner;
      std::int64_t since = 0;
      bool last = false;
      while (!last) {
        if (!member && pushed.load() >= kPushesEach / 2) {
          if (client.api("POST", "/shares/" + joinerShare + "/accept", nullptr, readers[i])
                  .status != 200)
            ++failures;
          member = true;
        }
        last = member && writing.load() == 0;
        const auto r = client.api("POST", "/sync/pull", {{"since", since}}, readers[i]);
        if (r.status != 200) {
          ++failures;
          return;
        }
        const Json data = r.json()["data"];
        for (const Json& task : data["tasks"]) seen[i].insert(task["id"].get<std::string>());
        since = data["server_time"];
      }
    });
  }
  for (auto& t : threads) t.join();

  ASSERT_EQ(failures.load(), 0);
  std::set<std::string> all;
  for (std::size_t w = 0; w < writers.size(); ++w)
    for (int p = 0; p < kPushesEach; ++p)
      for (int r = 0; r < kRecordsPerPush; ++r)
        all.insert("w" + std::to_string(w) + "-" + std::to_string(p) + "-" + std::to_string(r));
  EXPECT_EQ(seen[0], all) << "member from the start";
  EXPECT_EQ(seen[1], all) << "member who joined while the writers ran";
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncConcurrency,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
