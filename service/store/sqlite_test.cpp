#include "store/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace tessaly::service {
namespace {

namespace fs = std::filesystem;

class TempDb : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessaly-db-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path() const { return (dir_ / "nested" / "tessaly.db").string(); }
  fs::path dir_;
};

int countRows(SqliteDatabase& db, const std::string& table) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db.handle(), ("SELECT COUNT(*) FROM " + table).c_str(), -1, &stmt, nullptr);
  int n = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

TEST_F(TempDb, MigratesOnceAndKeepsDataAcrossReopen) {
  const int latest = sqliteMigrations().back().version;
  {
    SqliteDatabase db(path());
    EXPECT_EQ(db.schemaVersion(), 0);
    db.migrate(sqliteMigrations());
    EXPECT_EQ(db.schemaVersion(), latest);
    db.exec("INSERT INTO service_meta (key, value) VALUES ('probe', 'kept')");
  }
  SqliteDatabase again(path());
  again.migrate(sqliteMigrations());
  EXPECT_EQ(again.schemaVersion(), latest);
  EXPECT_EQ(countRows(again, "service_meta WHERE key = 'probe'"), 1);
  EXPECT_EQ(countRows(again, "schema_migrations"), static_cast<int>(sqliteMigrations().size()));
}

TEST_F(TempDb, FailingMigrationLeavesThePreviousVersion) {
  const Migration migrations[] = {
      {1, "CREATE TABLE a (x INTEGER)"},
      {2, "CREATE TABLE b (y INTEGER); INSERT INTO nowhere VALUES (1)"},
  };
  SqliteDatabase db(path());
  EXPECT_THROW(db.migrate(migrations), DatabaseError);
  EXPECT_EQ(db.schemaVersion(), 1);
  EXPECT_THROW(db.exec("SELECT * FROM b"), DatabaseError);  // rolled back with its migration
}

TEST(SqliteUrl, OnlySqliteUrlsGiveAPath) {
  EXPECT_EQ(sqlitePathFromUrl("sqlite:./data/tessaly.db"), "./data/tessaly.db");
  EXPECT_THROW(sqlitePathFromUrl("sqlite:"), DatabaseError);
  EXPECT_THROW(sqlitePathFromUrl("postgresql://x/y"), DatabaseError);
}

}  // namespace
}  // namespace tessaly::service
