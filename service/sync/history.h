// The service's history of synchronised records: every version that a push or a restore replaced
// or deleted (sync/change_log.h keeps them), listed newest first and put back on request.
//
// A restore writes the kept version back as a new change: `deleted_at` emptied and `updated_at`
// a new time after the stored version's, so it wins everywhere at the next pull. The version it
// replaces goes into the history in turn, so a restore can be undone the same way.
#pragma once

#include <cstdint>
#include <string>

#include "api/envelope.h"
#include "sync/access.h"

namespace tessaly::service {

inline constexpr int kHistoryListLimit = 200;

class HistoryStore {
 public:
  explicit HistoryStore(const SyncContext& context);

  // {"items": [{id, entity, action, snapshot, created_at}]}, newest first, at most
  // kHistoryListLimit; `entity` and `entityId` filter when not empty. An unknown entity is
  // refused (400 invalid_entity).
  Json list(const std::string& userId, const std::string& entity, const std::string& entityId);

  // {"entity", "record"}: the restored version as stored now. 404 history_not_found for an item
  // the account cannot see.
  Json restore(const std::string& userId, const std::string& itemId);

 private:
  SyncContext x_;
};

}  // namespace tessaly::service
