// The embedded SQLite database: one file under the data directory, in WAL mode so readers never
// wait for the writer, with the schema brought up to date by numbered migrations at start.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace tessaly::service {

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One schema change. Versions start at 1 and increase by one; a migration never changes once it
// has shipped, a later one amends it.
struct Migration {
  int version;
  const char* sql;
};

class SqliteDatabase {
 public:
  // Opens (creating when missing) the database at `path`; its folder is created too.
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  void exec(const std::string& sql);
  // The highest migration applied, 0 for a new database.
  int schemaVersion();
  // Applies, in order, each migration above the current version, each in its own transaction
  // together with its bookkeeping row: a failing one leaves the schema at the version before it.
  void migrate(std::span<const Migration> migrations);

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// The service's schema, in order.
std::span<const Migration> sqliteMigrations();

// "sqlite:PATH" → PATH; throws DatabaseError for any other URL.
std::string sqlitePathFromUrl(const std::string& url);

}  // namespace tessaly::service
