// Indexes that other features keep over synchronised records (the search index,
// modules/search_store.h). ChangeLog::write hands each stored version to the index inside the
// transaction that stores it, so an index never disagrees with what a pull returns: a version
// rolled back is rolled back in the index too.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "store/database.h"

namespace tessaly::service {

// One version stored, as recordStored receives it.
struct StoredVersion {
  std::string_view kind;
  const std::string& id;
  const std::string& scope;
  std::int64_t updatedAt;
  bool deleted;
  const std::string& body;
  bool replaced;
  const nlohmann::ordered_json* record;
};

class RecordIndex {
 public:
  virtual ~RecordIndex() = default;
  // `body` is the version just stored under `scope` (a tombstone when `deleted`); it replaces
  // whatever the index held for the record, also when the record moved to another scope.
  // `replaced` tells whether a version was stored before (else the index holds nothing of the
  // record); `record` is `body` already parsed, when the writer has it.
  virtual void recordStored(Connection& c, std::string_view kind, const std::string& id,
                            const std::string& scope, std::int64_t updatedAt, bool deleted,
                            const std::string& body, bool replaced,
                            const nlohmann::ordered_json* record) const = 0;

  // The versions one transaction stored, in the order they were written (one record may come
  // more than once): the same as recordStored for each in turn, which an index may do in fewer
  // statements.
  virtual void recordsStored(Connection& c, std::span<const StoredVersion> versions) const {
    for (const StoredVersion& v : versions)
      recordStored(c, v.kind, v.id, v.scope, v.updatedAt, v.deleted, v.body, v.replaced, v.record);
  }
};

}  // namespace tessaly::service
