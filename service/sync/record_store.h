// Push and pull of synchronised records.
//
// Push: each uploaded record is checked on its own (its shape, the workspace it names, and that
// the stored record with its kind and id, if any, is one the account may write); a record that
// fails is left out and reported in `rejected`, and the rest of the batch is stored. The newer
// version wins: an upload replaces the stored version when its `updated_at` is greater, and
// otherwise the stored version stays (a tie keeps what is stored). The answer carries, for every
// accepted record, the version that is stored now, so the device's field merge sees what it had
// not seen and sends its own unseen edits in the next cycle.
//
// An upload may name the version it was edited from in `bases` ({"tasks": {id: updated_at}},
// by wire array name). When that version is older than the stored one, another device's change
// came in between: the upload does not replace it whatever its time, so two devices that edit
// different fields of one record both keep their change (the second one merges). An upload
// without a base (a new record, a restore, a conflict the user settled with their own version)
// follows the newer-wins rule alone.
//
// Pull: the records of the account's scopes whose change clock value lies after `since`, and the
// clock value `server_time` to send as `since` next time (see sync/change_log.h).
#pragma once

#include <cstdint>
#include <string>

#include "api/envelope.h"
#include "sync/access.h"

namespace tessaly::service {

inline constexpr std::size_t kMaxPushRecords = 500;

class RecordStore {
 public:
  // Starts the change clock at the service's time when the database is new.
  explicit RecordStore(const SyncContext& context);

  // `body` is the push request; returns the answer's `data` as JSON text: the seven arrays and
  // `rejected` ({entity, id, error_code, message} per refused record). Throws ServiceError for a
  // request of the wrong shape or with more than kMaxPushRecords records.
  std::string push(const std::string& userId, const Json& body);

  // The pull answer's `data` as JSON text: the seven arrays and `server_time`. A `since` after
  // the clock (a cursor from another database) starts over from the beginning.
  std::string pull(const std::string& userId, std::int64_t since);

 private:
  SyncContext x_;
};

}  // namespace tessaly::service
