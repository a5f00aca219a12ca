// The PostgreSQL backend over libpq. Each connection keeps its statements prepared under names of
// its own, so a statement is parsed and planned once per connection.
#pragma once

#include <string>
#include <unordered_map>

#include "store/database.h"

struct pg_conn;

namespace tessaly::service {

class PostgresConnection final : public Connection {
 public:
  // Connects with a libpq URL (postgresql://user:password@host:port/db?…).
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection() override;

  Backend backend() const override { return Backend::Postgres; }
  using Connection::run;
  QueryResult run(std::string_view sql, std::span<const SqlValue> params) override;
  void script(std::string_view sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool healthy() const override;

 private:
  pg_conn* conn_ = nullptr;
  // Statement text plus the parameters' types → the name it was prepared under.
  std::unordered_map<std::string, std::string> prepared_;
};

}  // namespace tessaly::service
