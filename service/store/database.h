// The storage interface every subsystem of the service uses, with two backends behind it: SQLite
// (one file in WAL mode, the embedded default) and PostgreSQL (libpq, for several instances over
// one database). The URL picks the backend: "sqlite:PATH" or "postgresql://…".
//
// SQL is written once for both: parameters are `$1`, `$2`, … (a parameter may appear more than
// once), and statements stick to what both dialects share (upserts with ON CONFLICT, RETURNING,
// BIGINT columns holding epoch milliseconds, texts for ids and hashes). Where a migration must
// differ, it carries a PostgreSQL variant.
//
//   db->transaction([&](Connection& c) {
//     c.run("UPDATE devices SET device_name = $1 WHERE id = $2", {name, id});
//   });
//
// Threads: a Database is shared by all request threads. Each Connection is used by one thread at
// a time: the pool hands it out and takes it back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace tessaly::service {

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
  // A conflict between concurrent transactions that running the transaction again resolves.
  bool transient = false;
};

enum class Backend { Sqlite, Postgres };

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Row {
 public:
  explicit Row(std::vector<SqlValue> cells) : cells_(std::move(cells)) {}
  std::size_t size() const { return cells_.size(); }
  bool isNull(std::size_t i) const;
  // The cell as a number; throws DatabaseError for NULL or a text that is not one.
  std::int64_t integer(std::size_t i) const;
  std::optional<std::int64_t> optionalInteger(std::size_t i) const;
  // The cell as text (numbers in decimal); NULL gives an empty text.
  std::string text(std::size_t i) const;

 private:
  std::vector<SqlValue> cells_;
};

struct QueryResult {
  std::vector<Row> rows;
  std::int64_t changes = 0;  // rows inserted, updated or deleted

  bool empty() const { return rows.empty(); }
  const Row& first() const { return rows.front(); }
};

// One schema change. Versions start at 1 and increase by one; a migration never changes once it
// has shipped, a later one amends it. `postgres` is the PostgreSQL text when it differs. The
// service's migrations belong to its modules (modules/service_module.h).
struct Migration {
  int version;
  const char* sql;
  const char* postgres = nullptr;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Backend backend() const = 0;

  // One statement with its parameters bound in order to $1, $2, …
  virtual QueryResult run(std::string_view sql, std::span<const SqlValue> params) = 0;
  QueryResult run(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    return run(sql, std::span<const SqlValue>(params.begin(), params.size()));
  }
  // Several statements without parameters (migrations).
  virtual void script(std::string_view sql) = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // False once the connection is unusable (the server went away); the pool then drops it.
  virtual bool healthy() const { return true; }
};

class Database {
 public:
  // Opens the database named by `url`; at most `maxConnections` are open at once.
  static std::unique_ptr<Database> open(const std::string& url, int maxConnections = 8);
  ~Database();

  Backend backend() const { return backend_; }

  // One statement on its own (committed at once). A statement that does not begin with SELECT
  // counts as a write.
  QueryResult run(std::string_view sql, std::initializer_list<SqlValue> params = {});

  // Runs `fn` on a pooled connection outside any transaction, each statement on its own: for
  // several reads that need no common snapshot. On SQLite the connection must not write.
  void read(const std::function<void(Connection&)>& fn);

  // Runs `fn` in a transaction: committed when it returns, rolled back when it throws. When the
  // backend reports a conflict with a concurrent transaction, `fn` runs again (at most three
  // times), so it must only change state through the connection or overwrite its outputs.
  void transaction(const std::function<void(Connection&)>& fn);

  // Applies each migration above the current version, each in its own transaction together with
  // its bookkeeping row: a failing one leaves the version before it. Instances starting together
  // over one PostgreSQL take turns.
  void migrate(std::span<const Migration> migrations);
  // The highest migration applied, 0 for a new database.
  int schemaVersion();

 private:
  using Factory = std::function<std::unique_ptr<Connection>()>;
  Database(Backend backend, Factory factory, int maxConnections);

  class Lease;
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> connection);

  // Runs `fn` on the connection that may write: for SQLite the one writer connection, under
  // `writerMutex_`; for PostgreSQL any pooled one.
  void withWriter(const std::function<void(Connection&)>& fn);

  const Backend backend_;
  const Factory factory_;
  const int maxConnections_;

  // SQLite lets one connection write at a time, and a write by one connection empties the page
  // cache of every other. So all writing goes through one connection, `writer_`, whose cache then
  // stays warm; writers queue on `writerMutex_` (which guards `writer_`) instead of sleeping in
  // SQLite's busy handler. Pooled connections only read.
  std::mutex writerMutex_;
  std::unique_ptr<Connection> writer_;

  // SQLite: checkpoints (copying the log into the database file, and waiting for the disk) run
  // on a thread of their own, so they never hold up a writer. `checkpointMutex_` guards
  // `stopping_`.
  void checkpointLoop();
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;

  // Guards `idle_` and `open_` (connections in existence, idle or lent out).
  std::mutex poolMutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

// One INSERT of many rows: `head` is the statement up to its rows ("INSERT INTO t (a, b)"), `row`
// one row with `$` for each value ("($, $::text[])"), `tail` what follows the rows (ON CONFLICT
// …, RETURNING …) and `values` the rows' values, one row after another. The rows go out in
// statements of a few fixed sizes, each prepared once per connection, instead of one round trip
// per row; the results are joined (rows that RETURNING gives come in no promised order). A
// statement that upserts must not name one key twice (PostgreSQL refuses it).
QueryResult insertRows(Connection& c, std::string_view head, std::string_view row,
                       std::string_view tail, std::span<const SqlValue> values);

// "sqlite:PATH" → PATH; throws DatabaseError for any other URL.
std::string sqlitePathFromUrl(const std::string& url);
// The URL with any password replaced by "***", for logs.
std::string redactDatabaseUrl(const std::string& url);

}  // namespace tessaly::service
