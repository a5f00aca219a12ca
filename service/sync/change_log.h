// The writing side of synchronised records, shared by push and restore.
//
// Change clock: every transaction that writes records takes the next value of one clock and
// stamps its rows with it. The value is max(now, previous + 1), so it reads as a service time
// in epoch milliseconds and is strictly increasing. Writers take the clock's row lock at the start
// of their transaction and hold it until commit, so clock order is commit order: once a clock
// value C is visible, every change stamped C or less is committed and visible too. A pull that
// reads C first and then the rows stamped in (since, C] can therefore never skip a change, also
// when writers commit concurrently on PostgreSQL (SQLite has one writer anyway).
//
// History: before a stored version is replaced, it is kept as a history item (action "delete"
// when the new version is a tombstone, else "update").
//
// Departures: when a write moves a record to another scope (a countdown day taken out of a
// workspace, a task moved into one), the readers of the old scope that cannot read the new one
// must drop their copy. The write keeps a departure for the old scope, stamped with the same clock
// value as the new version, whose body is the old version turned into a tombstone (`deleted_at`
// and `updated_at` set to the new version's `updated_at`). A pull hands it to exactly those
// readers (sync/record_store.cpp); one departure per record and old scope is kept, the latest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/random.h"
#include "store/database.h"
#include "sync/record_index.h"

namespace tessaly::service {

struct StoredRecord {
  std::string scope;
  std::int64_t updatedAt = 0;
  std::string body;  // the record as JSON text, exactly as it was stored
};

class ChangeLog {
 public:
  // Must be made first thing in a write transaction: it takes the clock's lock. `index`, when
  // given, is kept current with every version written.
  ChangeLog(Connection& c, Random& random, std::int64_t nowMs, std::string actorUserId,
            const RecordIndex* index = nullptr);

  std::optional<StoredRecord> find(std::string_view kind, const std::string& id);

  // Stores `body` as the record's version in `scope`, keeping `previous` (if any) in the history
  // and, when `scope` is not the previous one, a departure from the previous scope; then hands
  // the version to the index. `record` is `body` parsed, when the caller has it, so the index
  // need not parse it again.
  void write(std::string_view kind, const std::string& id, const std::string& scope,
             std::int64_t updatedAt, bool deleted, const std::string& body,
             const std::optional<StoredRecord>& previous,
             const nlohmann::ordered_json* record = nullptr);

  // The clock value of this transaction, taken at the first call. Also for transactions that
  // change who may read a scope (a member joining a workspace), so they are ordered with the
  // record writes.
  std::int64_t stamp();

 private:
  Connection& c_;
  Random& random_;
  const std::int64_t nowMs_;
  const std::string actor_;
  const RecordIndex* index_;
  std::optional<std::int64_t> stamp_;
};

// The clock's current value: the `server_time` of a pull.
std::int64_t currentChangeClock(Connection& c);

}  // namespace tessaly::service
