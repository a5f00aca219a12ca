// The SQLite backend: one file under the data directory in WAL mode, so readers never wait for
// the writer. (Database routes every write of this process through one connection.)
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "store/database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::service {

class SqliteConnection final : public Connection {
 public:
  // Opens (creating when missing) the database file; its folder is created too.
  explicit SqliteConnection(std::string path);
  ~SqliteConnection() override;

  Backend backend() const override { return Backend::Sqlite; }
  using Connection::run;
  QueryResult run(std::string_view sql, std::span<const SqlValue> params) override;
  void script(std::string_view sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;

 private:
  struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    // The bind index of $1, $2, … in order: SQLite numbers named parameters by first use.
    std::vector<int> slots;
  };
  // Looks statement texts up without copying them into a key first.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  const Prepared& prepare(std::string_view sql);
  [[noreturn]] void fail(int rc, std::string_view what) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared, TextHash, std::equal_to<>> statements_;
};

}  // namespace tessaly::service
