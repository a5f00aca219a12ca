#include "store/sqlite.h"

#include <sqlite3.h>

#include <filesystem>

namespace tessaly::service {
namespace {

// Prepared statements are kept per connection; the service's SQL is a fixed set, so the cap only
// guards against a caller building SQL text dynamically.
constexpr std::size_t kStatementCacheLimit = 512;

}  // namespace

SqliteConnection::SqliteConnection(std::string path) : path_(std::move(path)) {
  const auto parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
  }
  if (sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("cannot open database " + path_ + ": " + message);
  }
  // Another process writing the same file is waited for here.
  sqlite3_busy_timeout(db_, 5000);
  script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

SqliteConnection::~SqliteConnection() {
  for (auto& [sql, prepared] : statements_) sqlite3_finalize(prepared.stmt);
  sqlite3_close(db_);
}

void SqliteConnection::fail(int rc, std::string_view what) const {
  DatabaseError error(std::string(what) + ": " + sqlite3_errmsg(db_));
  error.transient = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
  throw error;
}

const SqliteConnection::Prepared& SqliteConnection::prepare(std::string_view sql) {
  if (const auto it = statements_.find(sql); it != statements_.end()) return it->second;
  Prepared p;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &p.stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc, "prepare");
  const int count = sqlite3_bind_parameter_count(p.stmt);
  p.slots.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const std::string name = "$" + std::to_string(i);
    const int index = sqlite3_bind_parameter_index(p.stmt, name.c_str());
    if (index == 0) {
      sqlite3_finalize(p.stmt);
      throw DatabaseError("statement has no parameter " + name);
    }
    p.slots.push_back(index);
  }
  if (statements_.size() >= kStatementCacheLimit) {
    for (auto& [s, old] : statements_) sqlite3_finalize(old.stmt);
    statements_.clear();
  }
  return statements_.emplace(std::string(sql), std::move(p)).first->second;
}

QueryResult SqliteConnection::run(std::string_view sql, std::span<const SqlValue> params) {
  const Prepared& prepared = prepare(sql);
  sqlite3_stmt* stmt = prepared.stmt;
  // Leaves the statement reusable however this call ends.
  struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } reset{stmt};

  if (prepared.slots.size() != params.size())
    throw DatabaseError("statement expects " + std::to_string(prepared.slots.size()) +
                        " parameters, got " + std::to_string(params.size()));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = prepared.slots[i];
    const SqlValue& v = params[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, index, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, index, *d);
    } else {
      const auto& s = std::get<std::string>(v);
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail(rc, "bind");
  }

  const bool writes = !sqlite3_stmt_readonly(stmt);

  QueryResult result;
  const int columns = sqlite3_column_count(stmt);
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(rc, "step");
    std::vector<SqlValue> cells;
    cells.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
          cells.emplace_back(nullptr);
          break;
        case SQLITE_INTEGER:
          cells.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          cells.emplace_back(sqlite3_column_double(stmt, c));
          break;
        default: {
          const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          cells.emplace_back(std::string(text ? text : "",
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
    result.rows.emplace_back(std::move(cells));
  }
  if (writes) result.changes = sqlite3_changes64(db_);
  return result;
}

void SqliteConnection::script(std::string_view sql) {
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    DatabaseError e(error ? error : sqlite3_errmsg(db_));
    e.transient = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    sqlite3_free(error);
    throw e;
  }
}

void SqliteConnection::begin() {
  // IMMEDIATE takes the write lock now: a transaction that first reads and later writes could
  // otherwise fail to upgrade when another process writes in between.
  script("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
  script("COMMIT");
}

void SqliteConnection::rollback() {
  if (sqlite3_get_autocommit(db_) == 0) script("ROLLBACK");
}

}  // namespace tessaly::service
