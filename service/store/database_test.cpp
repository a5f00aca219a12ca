#include "store/database.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/api_fixture.h"

namespace tessaly::service {
namespace {

using testing::TempDir;
using testing::TestBackend;

class DatabaseTest : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { url_ = testing::freshDatabaseUrl(GetParam(), dir_.path()); }
  std::unique_ptr<Database> open(int connections = 4) { return Database::open(url_, connections); }

  TempDir dir_;
  std::string url_;
};

TEST_P(DatabaseTest, MigratesOnceAndKeepsDataAcrossReopen) {
  const int latest = serviceMigrations().back().version;
  {
    auto db = open();
    EXPECT_EQ(db->schemaVersion(), 0);
    db->migrate(serviceMigrations());
    EXPECT_EQ(db->schemaVersion(), latest);
    db->run("INSERT INTO service_meta (key, value) VALUES ('probe', 'kept')");
  }
  auto again = open();
  again->migrate(serviceMigrations());
  EXPECT_EQ(again->schemaVersion(), latest);
  EXPECT_EQ(again->run("SELECT value FROM service_meta WHERE key = 'probe'").first().text(0),
            "kept");
  EXPECT_EQ(again->run("SELECT COUNT(*) FROM schema_migrations").first().integer(0),
            static_cast<std::int64_t>(serviceMigrations().size()));
}

TEST_P(DatabaseTest, FailingMigrationLeavesThePreviousVersion) {
  const Migration migrations[] = {
      {1, "CREATE TABLE a (x INTEGER)"},
      {2, "CREATE TABLE b (y INTEGER); INSERT INTO nowhere VALUES (1)"},
  };
  auto db = open();
  EXPECT_THROW(db->migrate(migrations), DatabaseError);
  EXPECT_EQ(db->schemaVersion(), 1);
  EXPECT_THROW(db->run("SELECT * FROM b"), DatabaseError);  // rolled back with its migration
  db->run("INSERT INTO a (x) VALUES (1)");                  // the connection is still usable
}

TEST_P(DatabaseTest, ValuesComeBackExactlyAsBound) {
  auto db = open();
  db->migrate(serviceMigrations());
  db->run("CREATE TABLE probe (k TEXT PRIMARY KEY, t TEXT, n BIGINT)");
  const std::string texts[] = {
      "O'Brien said \"hi\"",
      "'); DROP TABLE users; --",
      "$1 ? :name @x",
      "表情 😀🎉 and \\ backslash",
      "",
      std::string(5000, 'x'),
  };
  int i = 0;
  for (const auto& t : texts) {
    db->run("INSERT INTO probe (k, t, n) VALUES ($1, $2, $3)",
            {std::to_string(i), t, std::int64_t{INT64_MIN + i}});
    const auto r = db->run("SELECT t, n FROM probe WHERE k = $1", {std::to_string(i)});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.first().text(0), t);
    EXPECT_EQ(r.first().integer(1), INT64_MIN + i);
    ++i;
  }
  db->run("INSERT INTO probe (k, t, n) VALUES ('null', NULL, $1)", {nullptr});
  const auto r = db->run("SELECT t, n FROM probe WHERE k = 'null'");
  EXPECT_TRUE(r.first().isNull(0));
  EXPECT_FALSE(r.first().optionalInteger(1).has_value());
  EXPECT_EQ(db->run("SELECT COUNT(*) FROM users").first().integer(0), 0);  // still there
  // A parameter used twice is one parameter.
  EXPECT_EQ(db->run("SELECT COUNT(*) FROM probe WHERE k = $1 OR t = $1", {std::string("0")})
                .first()
                .integer(0),
            1);
  EXPECT_EQ(db->run("DELETE FROM probe WHERE k <> 'null'").changes, static_cast<std::int64_t>(i));
}

TEST_P(DatabaseTest, TransactionsCommitOrRollBackWhole) {
  auto db = open();
  db->run("CREATE TABLE probe (k TEXT PRIMARY KEY)");
  EXPECT_THROW(db->transaction([](Connection& c) {
    c.run("INSERT INTO probe (k) VALUES ('a')");
    throw std::runtime_error("changed my mind");
  }),
               std::runtime_error);
  EXPECT_THROW(db->transaction([](Connection& c) {
    c.run("INSERT INTO probe (k) VALUES ('b')");
    c.run("INSERT INTO probe (k) VALUES ('b')");  // duplicate key
  }),
               DatabaseError);
  db->transaction([](Connection& c) { c.run("INSERT INTO probe (k) VALUES ('c')"); });
  const auto r = db->run("SELECT k FROM probe");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.first().text(0), "c");
}

TEST_P(DatabaseTest, ThreadsSharingThePoolLoseNoWrites) {
  auto db = open(3);  // fewer connections than threads: some wait for one
  db->run("CREATE TABLE counter (id INTEGER PRIMARY KEY, n BIGINT NOT NULL)");
  db->run("INSERT INTO counter (id, n) VALUES (1, 0)");
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&db] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2 == 0) {
          db->run("UPDATE counter SET n = n + 1 WHERE id = 1");
        } else {
          db->transaction([](Connection& c) {
            c.run("UPDATE counter SET n = n + 1 WHERE id = 1");
            c.run("SELECT n FROM counter WHERE id = 1");
          });
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(db->run("SELECT n FROM counter WHERE id = 1").first().integer(0), kThreads * kEach);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         testing::backendTestName);

TEST(DatabaseUrl, SqlitePathsAndRedaction) {
  EXPECT_EQ(sqlitePathFromUrl("sqlite:./data/tessaly.db"), "./data/tessaly.db");
  EXPECT_THROW(sqlitePathFromUrl("sqlite:"), DatabaseError);
  EXPECT_THROW(sqlitePathFromUrl("postgresql://x/y"), DatabaseError);
  EXPECT_THROW(Database::open("mysql://x/y"), DatabaseError);
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://tess:s3cret@db.example:5432/tessaly",
       "postgresql://tess:***@db.example:5432/tessaly"},
      {"postgresql://tess@db/tessaly", "postgresql://tess@db/tessaly"},
      {"postgresql:///tessaly?host=/run&password=s3cret&user=u",
       "postgresql:///tessaly?host=/run&password=***&user=u"},
      {"sqlite:./data/tessaly.db", "sqlite:./data/tessaly.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactDatabaseUrl(c.url), c.shown);
}

}  // namespace
}  // namespace tessaly::service
