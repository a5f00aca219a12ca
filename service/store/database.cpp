#include "store/database.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "store/postgres.h"
#include "store/sqlite.h"

namespace tessaly::service {

bool Row::isNull(std::size_t i) const {
  return std::holds_alternative<std::nullptr_t>(cells_.at(i));
}

std::optional<std::int64_t> Row::optionalInteger(std::size_t i) const {
  const SqlValue& v = cells_.at(i);
  if (std::holds_alternative<std::nullptr_t>(v)) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  const std::string& s = std::get<std::string>(v);
  std::int64_t out = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || ptr != s.data() + s.size())
    throw DatabaseError("column " + std::to_string(i) + " is not a number");
  return out;
}

std::int64_t Row::integer(std::size_t i) const {
  const auto v = optionalInteger(i);
  if (!v) throw DatabaseError("column " + std::to_string(i) + " is NULL");
  return *v;
}

std::string Row::text(std::size_t i) const {
  const SqlValue& v = cells_.at(i);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

// A connection lent by the pool for the length of one call; a broken one is not given back.
class Database::Lease {
 public:
  explicit Lease(Database& db) : db_(db), connection_(db.acquire()) {}
  ~Lease() { db_.release(std::move(connection_)); }
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  Database& db_;
  std::unique_ptr<Connection> connection_;
};

Database::Database(Backend backend, Factory factory, int maxConnections)
    : backend_(backend),
      factory_(std::move(factory)),
      maxConnections_(std::max(1, maxConnections)) {}

Database::~Database() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
}

void Database::checkpointLoop() {
  std::unique_ptr<Connection> own;
  std::unique_lock lock(checkpointMutex_);
  while (!checkpointWake_.wait_for(lock, std::chrono::milliseconds(200),
                                   [this] { return stopping_; })) {
    lock.unlock();
    try {
      if (!own) own = factory_();
      // PASSIVE copies what no reader still needs and never waits for readers or the writer.
      own->script("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const DatabaseError&) {
      own.reset();  // tried again next round; the writer's own checkpoints are the fallback
    }
    lock.lock();
  }
}

std::unique_ptr<Database> Database::open(const std::string& url, int maxConnections) {
  std::unique_ptr<Database> db;
  if (url.rfind("sqlite:", 0) == 0) {
    db.reset(new Database(
        Backend::Sqlite,
        [path = sqlitePathFromUrl(url)] { return std::make_unique<SqliteConnection>(path); },
        maxConnections));
  } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    db.reset(new Database(
        Backend::Postgres, [url] { return std::make_unique<PostgresConnection>(url); },
        maxConnections));
  } else {
    throw DatabaseError("unsupported database URL (expected sqlite:PATH or postgresql://…)");
  }
  // Open one connection now, so a wrong URL fails at start rather than at the first request.
  db->release(db->acquire());
  if (db->backend_ == Backend::Sqlite)
    db->checkpointer_ = std::thread([raw = db.get()] { raw->checkpointLoop(); });
  return db;
}

std::unique_ptr<Connection> Database::acquire() {
  std::unique_lock lock(poolMutex_);
  returned_.wait(lock, [this] { return !idle_.empty() || open_ < maxConnections_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return c;
  }
  ++open_;
  lock.unlock();
  try {
    return factory_();
  } catch (...) {
    lock.lock();
    --open_;
    returned_.notify_one();
    throw;
  }
}

void Database::release(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(poolMutex_);
  if (connection && connection->healthy()) {
    idle_.push_back(std::move(connection));
  } else {
    --open_;
  }
  returned_.notify_one();
}

namespace {

bool isRead(std::string_view sql) {
  const std::size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos || sql.size() - start < 6) return false;
  std::string word(sql.substr(start, 6));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "SELECT";
}

}  // namespace

void Database::withWriter(const std::function<void(Connection&)>& fn) {
  if (backend_ != Backend::Sqlite) {
    Lease c(*this);
    fn(*c);
    return;
  }
  std::lock_guard lock(writerMutex_);
  if (!writer_ || !writer_->healthy()) {
    writer_ = factory_();
    // The checkpoint thread keeps the log short; the writer steps in only when the log has grown
    // to about 40 MB (10,000 pages) anyway.
    writer_->script("PRAGMA wal_autocheckpoint=10000");
  }
  fn(*writer_);
}

QueryResult Database::run(std::string_view sql, std::initializer_list<SqlValue> params) {
  if (backend_ == Backend::Sqlite && !isRead(sql)) {
    QueryResult result;
    withWriter([&](Connection& c) { result = c.run(sql, params); });
    return result;
  }
  Lease c(*this);
  return c->run(sql, params);
}

void Database::read(const std::function<void(Connection&)>& fn) {
  Lease c(*this);
  fn(*c);
}

void Database::transaction(const std::function<void(Connection&)>& fn) {
  for (int attempt = 1;; ++attempt) {
    bool retry = false;
    withWriter([&](Connection& c) {
      c.begin();
      try {
        fn(c);
        c.commit();
      } catch (const DatabaseError& e) {
        try {
          c.rollback();
        } catch (const DatabaseError&) {
          // The connection is already broken; it is replaced on next use.
        }
        if (!e.transient || attempt == 3) throw;
        retry = true;
      } catch (...) {
        try {
          c.rollback();
        } catch (const DatabaseError&) {
        }
        throw;
      }
    });
    if (!retry) return;
  }
}

namespace {

// Any fixed number: it names the lock that instances applying migrations queue on.
constexpr std::int64_t kMigrationLock = 0x7e55a1;

int currentVersion(Connection& c) {
  return static_cast<int>(
      c.run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").first().integer(0));
}

void lockForMigration(Connection& c) {
  if (c.backend() == Backend::Postgres) c.run("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
}

}  // namespace

void Database::migrate(std::span<const Migration> migrations) {
  transaction([](Connection& c) {
    lockForMigration(c);
    c.script(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        "  version INTEGER PRIMARY KEY,"
        "  applied_at BIGINT NOT NULL"
        ")");
  });
  for (const auto& m : migrations) {
    try {
      transaction([&m](Connection& c) {
        lockForMigration(c);
        if (currentVersion(c) >= m.version) return;
        c.script(c.backend() == Backend::Postgres && m.postgres ? m.postgres : m.sql);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        c.run("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
              {std::int64_t{m.version}, std::int64_t{now}});
      });
    } catch (const DatabaseError& e) {
      throw DatabaseError("migration " + std::to_string(m.version) + " failed: " + e.what());
    }
  }
}

int Database::schemaVersion() {
  Lease c(*this);
  const bool exists = backend_ == Backend::Sqlite
                          ? !c->run(
                                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                  "'schema_migrations'")
                                 .empty()
                          : !c->run("SELECT to_regclass('schema_migrations')").first().isNull(0);
  return exists ? currentVersion(*c) : 0;
}

QueryResult insertRows(Connection& c, std::string_view head, std::string_view row,
                       std::string_view tail, std::span<const SqlValue> values) {
  const auto width = static_cast<std::size_t>(std::count(row.begin(), row.end(), '$'));
  if (width == 0 || values.size() % width != 0)
    throw DatabaseError("insertRows: values do not fill whole rows");
  // Few sizes keep the prepared statements few; 128 rows of nine values stay far below either
  // backend's limit of parameters per statement.
  static constexpr std::size_t kSizes[] = {128, 32, 8, 1};
  QueryResult all;
  std::size_t done = 0;
  const std::size_t rows = values.size() / width;
  for (const std::size_t size : kSizes) {
    if (rows - done < size) continue;
    std::string sql;
    sql.reserve(head.size() + tail.size() + size * (row.size() + width * 4 + 2) + 16);
    sql += head;
    sql += " VALUES ";
    std::size_t n = 0;
    for (std::size_t r = 0; r < size; ++r) {
      if (r) sql += ", ";
      for (const char ch : row) {
        sql += ch;
        if (ch == '$') sql += std::to_string(++n);
      }
    }
    if (!tail.empty()) {
      sql += ' ';
      sql += tail;
    }
    for (; rows - done >= size; done += size) {
      QueryResult r = c.run(sql, values.subspan(done * width, size * width));
      all.changes += r.changes;
      for (Row& each : r.rows) all.rows.push_back(std::move(each));
    }
  }
  return all;
}

std::string sqlitePathFromUrl(const std::string& url) {
  if (url.rfind("sqlite:", 0) != 0 || url.size() == 7)
    throw DatabaseError("not a sqlite: database URL: " + url);
  return url.substr(7);
}

std::string redactDatabaseUrl(const std::string& url) {
  std::string out = url;
  // postgresql://user:password@host/db → postgresql://user:***@host/db
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t authorityEnd = std::min(out.find_first_of("/?#", scheme + 3), out.size());
    const std::size_t at = out.rfind('@', authorityEnd);
    const std::size_t colon = out.find(':', scheme + 3);
    if (at != std::string::npos && at > scheme + 3 && colon < at)
      out = out.substr(0, colon + 1) + "***" + out.substr(at);
  }
  // …?password=secret&… → …?password=***&…
  for (std::size_t p = out.find("password="); p != std::string::npos;
       p = out.find("password=", p + 1)) {
    const std::size_t value = p + 9;
    const std::size_t end = std::min(out.find('&', value), out.size());
    out = out.substr(0, value) + "***" + out.substr(end);
  }
  return out;
}

}  // namespace tessaly::service
