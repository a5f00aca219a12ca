// What a device does with the service's answer to one upload batch, decided in one call so the
// interface crosses into the core once per answer: which version of each record to keep, which
// to queue again (the local edits the service had not seen), and which conflicts to report. Also
// the version a user's "mine" choice sends.
//
// The times of the versions the core makes are `now`, raised above the service's version when a
// device clock runs behind: the service keeps the newer of two versions, and a merge that came
// out older than what it merged would be turned down at every push and never arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sync/merge.h"

namespace tessaly::sync {

// One pending row of the batch as it was sent: its record and the version it was based on
// (null when none is known).
struct PendingUpload {
  RecordKind kind;
  Json record;
  Json base;
};

struct ConflictEntry {
  std::string id;  // kind + ":" + record id
  RecordKind kind;
  std::string recordId;
  std::string summary;  // the service version's content, title, name or date
  Json ours;
  Json theirs;
  Json merged;
  Json base;  // null when none
  std::vector<FieldConflict> fields;
};

struct PushStep {
  RecordKind kind;
  Json keep;             // written locally and merged into the store
  bool requeue = false;  // queue `keep` again with `base` as its previous version
  Json base;             // the service's version that `keep` was merged from
  std::optional<ConflictEntry> conflict;
};

// One step per record of the answer, kinds in the order of allRecordKinds() and records in the
// order of their array. `answer` holds the seven wire arrays; a missing array counts as empty.
std::vector<PushStep> planPushAnswer(std::span<const PendingUpload> batch, const Json& answer,
                                     std::int64_t nowMs);

// The version a conflict resolved with "mine" sends: merged with every conflicting field taken
// from ours, or ours whole for a delete-versus-change conflict; `updated_at` is a new time.
Json mineVersion(const ConflictEntry& entry, std::int64_t nowMs);

// A time for a version that replaces `over`: now, or just after `over` when the clock is behind.
std::int64_t newVersionTime(const Json& over, std::int64_t nowMs);

Json conflictEntryToJson(const ConflictEntry& entry);
// Nothing when the JSON lacks the entity or the record versions.
std::optional<ConflictEntry> conflictEntryFromJson(const Json& json);

}  // namespace tessaly::sync
