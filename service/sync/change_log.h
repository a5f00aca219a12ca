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
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/random.h"
#include "store/database.h"
#include "sync/record_index.h"

namespace tessaly::service {

struct StoredRecord {
  std::string scope;
  std::int64_t updatedAt = 0;
  std::string body;  // the record as JSON text, exactly as it was stored
};

// A version to store, as ChangeLog::write takes it.
struct RecordWrite {
  std::string_view kind;
  std::string id;
  std::string scope;
  std::int64_t updatedAt = 0;
  bool deleted = false;
  std::string body;
  std::optional<StoredRecord> previous;
  const nlohmann::ordered_json* record = nullptr;
};

// Told, inside the write transaction, of every scope a version is written to or leaves, by the
// ChangeLogs made on the thread it observes (the live channel announces changes to the scopes'
// readers, live/notifier.h).
class ChangeObserver {
 public:
  virtual ~ChangeObserver() = default;
  // A ChangeLog began: a new transaction, or the same one run again after a conflict.
  virtual void begun() = 0;
  virtual void touched(Connection& c, const std::string& scope) = 0;
  // Observes this thread's ChangeLogs from now on (null: none); returns the observer before.
  static ChangeObserver* observeThisThread(ChangeObserver* observer);
  // This thread's observer, told begun(); for ChangeLog.
  static ChangeObserver* attach();
};

class ChangeLog {
 public:
  // Must be made first thing in a write transaction: it takes the clock's lock. `index`, when
  // given, is kept current with every version written.
  ChangeLog(Connection& c, Random& random, std::int64_t nowMs, std::string actorUserId,
            const RecordIndex* index = nullptr);

  std::optional<StoredRecord> find(std::string_view kind, const std::string& id);
  // The stored versions of these records of one kind, by id, in one statement; ids without one
  // are left out.
  std::map<std::string, StoredRecord> findAll(std::string_view kind,
                                              const std::vector<std::string>& ids);

  // Stores `body` as the record's version in `scope`, keeping `previous` (if any) in the history
  // and, when `scope` is not the previous one, a departure from the previous scope; then hands
  // the version to the index. `record` is `body` parsed, when the caller has it, so the index
  // need not parse it again.
  void write(std::string_view kind, const std::string& id, const std::string& scope,
             std::int64_t updatedAt, bool deleted, const std::string& body,
             const std::optional<StoredRecord>& previous,
             const nlohmann::ordered_json* record = nullptr);
  // write() for each in turn, in a few statements per table. A record may come more than once;
  // each later write's `previous` is then the version the earlier one stored.
  void writeAll(std::span<const RecordWrite> writes);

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
  ChangeObserver* const observer_ = ChangeObserver::attach();
};

// The clock's current value: the `server_time` of a pull.
std::int64_t currentChangeClock(Connection& c);

}  // namespace tessaly::service
