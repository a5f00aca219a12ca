#include "store/sqlite.h"

#include <sqlite3.h>

#include <filesystem>

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    {1,
     "CREATE TABLE service_meta ("
     "  key TEXT PRIMARY KEY,"
     "  value TEXT NOT NULL"
     ");"
     "INSERT INTO service_meta (key, value) VALUES ('created_at', strftime('%s', 'now'));"},
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
  }
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
  exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      "  version INTEGER PRIMARY KEY,"
      "  applied_at INTEGER NOT NULL"
      ")");
}

SqliteDatabase::~SqliteDatabase() {
  sqlite3_close(db_);
}

void SqliteDatabase::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw DatabaseError(message);
  }
}

int SqliteDatabase::schemaVersion() {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", -1, &stmt,
                         nullptr) != SQLITE_OK)
    throw DatabaseError(sqlite3_errmsg(db_));
  int version = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

void SqliteDatabase::migrate(std::span<const Migration> migrations) {
  const int current = schemaVersion();
  for (const auto& m : migrations) {
    if (m.version <= current) continue;
    exec("BEGIN IMMEDIATE");
    try {
      exec(m.sql);
      exec("INSERT INTO schema_migrations (version, applied_at) VALUES (" +
           std::to_string(m.version) + ", strftime('%s', 'now'))");
      exec("COMMIT");
    } catch (const DatabaseError& e) {
      exec("ROLLBACK");
      throw DatabaseError("migration " + std::to_string(m.version) + " failed: " + e.what());
    }
  }
}

std::span<const Migration> sqliteMigrations() {
  return kMigrations;
}

std::string sqlitePathFromUrl(const std::string& url) {
  if (url.rfind("sqlite:", 0) != 0 || url.size() == 7)
    throw DatabaseError("not a sqlite: database URL: " + url);
  return url.substr(7);
}

}  // namespace tessaly::service
