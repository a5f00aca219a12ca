#include "store/postgres.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace tessaly::service {
namespace {

// Type ids from PostgreSQL's catalog (pg_type.h), stable across versions.
constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kText = 25;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

void ignoreNotice(void*, const char*) {}

[[noreturn]] void failWith(PGconn* conn, const PGresult* result, std::string_view what) {
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  DatabaseError error(std::string(what) + ": " + message);
  if (result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // serialization_failure and deadlock_detected: the transaction may simply run again.
    error.transient =
        state && (std::string_view(state) == "40001" || std::string_view(state) == "40P01");
  }
  throw error;
}

void check(PGconn* conn, const PGresult* result, std::string_view what) {
  const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failWith(conn, result, what);
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    // The URL may hold a password, so it is not repeated here.
    throw DatabaseError("cannot connect to PostgreSQL: " + message);
  }
  PQsetNoticeProcessor(conn_, &ignoreNotice, nullptr);
  script("SET client_encoding = 'UTF8'; SET TIME ZONE 'UTC'");
}

PostgresConnection::~PostgresConnection() {
  PQfinish(conn_);
}

bool PostgresConnection::healthy() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

QueryResult PostgresConnection::run(std::string_view sql, std::span<const SqlValue> params) {
  std::vector<Oid> types;
  // Numbers written out; texts are passed from the parameters themselves, which may be large
  // record bodies.
  std::vector<std::string> numbers;
  std::vector<const char*> values;
  types.reserve(params.size());
  numbers.reserve(params.size());
  values.reserve(params.size());
  std::string key;
  key.reserve(sql.size() + 4 * params.size() + 1);
  key += sql;
  key += '\x1f';
  for (const SqlValue& v : params) {
    if (std::holds_alternative<std::nullptr_t>(v)) {
      types.push_back(0);  // let the server infer it from where it is used
      values.push_back(nullptr);
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
      types.push_back(kInt8);
      numbers.push_back(std::to_string(*n));
      values.push_back(numbers.back().c_str());
    } else if (const auto* d = std::get_if<double>(&v)) {
      types.push_back(kFloat8);
      char buf[32];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
      numbers.emplace_back(buf, ec == std::errc() ? end : buf);
      values.push_back(numbers.back().c_str());
    } else {
      const auto& s = std::get<std::string>(v);
      // A PostgreSQL text cannot hold NUL; callers refuse such input before it gets here.
      if (s.find('\0') != std::string::npos)
        throw DatabaseError("a text parameter holds a NUL character");
      types.push_back(kText);
      values.push_back(s.c_str());
    }
    key += std::to_string(types.back());
    key += ',';
  }

  auto it = prepared_.find(key);
  if (it == prepared_.end()) {
    const std::string name = "s" + std::to_string(prepared_.size() + 1);
    const std::string text(sql);
    ResultPtr prepared(
        PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data()));
    check(conn_, prepared.get(), "prepare");
    it = prepared_.emplace(std::move(key), name).first;
  }
  ResultPtr r(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                             values.data(), nullptr, nullptr, 0));
  check(conn_, r.get(), "query");

  QueryResult result;
  const int rows = PQntuples(r.get());
  const int columns = PQnfields(r.get());
  result.rows.reserve(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    std::vector<SqlValue> cells;
    cells.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(r.get(), row, c)) {
        cells.emplace_back(nullptr);
        continue;
      }
      const char* value = PQgetvalue(r.get(), row, c);
      const int length = PQgetlength(r.get(), row, c);
      const Oid type = PQftype(r.get(), c);
      if (type == kInt2 || type == kInt4 || type == kInt8) {
        std::int64_t n = 0;
        std::from_chars(value, value + length, n);
        cells.emplace_back(n);
      } else if (type == kFloat4 || type == kFloat8 || type == kNumeric) {
        double d = 0;
        std::from_chars(value, value + length, d);
        cells.emplace_back(d);
      } else {
        cells.emplace_back(std::string(value, static_cast<std::size_t>(length)));
      }
    }
    result.rows.emplace_back(std::move(cells));
  }
  const char* affected = PQcmdTuples(r.get());
  if (affected && *affected)
    std::from_chars(affected, affected + std::strlen(affected), result.changes);
  return result;
}

void PostgresConnection::script(std::string_view sql) {
  const std::string text(sql);
  ResultPtr r(PQexec(conn_, text.c_str()));
  check(conn_, r.get(), "script");
}

void PostgresConnection::begin() {
  script("BEGIN");
}

void PostgresConnection::commit() {
  script("COMMIT");
}

void PostgresConnection::rollback() {
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) script("ROLLBACK");
}

}  // namespace tessaly::service
