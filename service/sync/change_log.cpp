#include "sync/change_log.h"

#include <nlohmann/json.hpp>

namespace tessaly::service {

ChangeLog::ChangeLog(Connection& c, Random& random, std::int64_t nowMs, std::string actorUserId,
                     const RecordIndex* index)
    : c_(c), random_(random), nowMs_(nowMs), actor_(std::move(actorUserId)), index_(index) {
  // SQLite runs one writer at a time already; PostgreSQL queues writers on the clock's row.
  if (c_.backend() == Backend::Postgres)
    c_.run("SELECT value FROM sync_clock WHERE id = 1 FOR UPDATE");
}

std::int64_t ChangeLog::stamp() {
  if (!stamp_) {
    stamp_ = c_.run(
                   "UPDATE sync_clock SET value = CASE WHEN value < $1 THEN $1 ELSE value + 1 END"
                   " WHERE id = 1 RETURNING value",
                   {nowMs_})
                 .first()
                 .integer(0);
  }
  return *stamp_;
}

std::optional<StoredRecord> ChangeLog::find(std::string_view kind, const std::string& id) {
  const QueryResult r =
      c_.run("SELECT scope, updated_at, body FROM sync_records WHERE kind = $1 AND id = $2",
             {std::string(kind), id});
  if (r.empty()) return std::nullopt;
  return StoredRecord{r.first().text(0), r.first().integer(1), r.first().text(2)};
}

void ChangeLog::write(std::string_view kind, const std::string& id, const std::string& scope,
                      std::int64_t updatedAt, bool deleted, const std::string& body,
                      const std::optional<StoredRecord>& previous,
                      const nlohmann::ordered_json* record) {
  const std::int64_t seq = stamp();
  if (previous) {
    c_.run(
        "INSERT INTO sync_history (id, scope, kind, record_id, action, snapshot, changed_by,"
        " created_at, seq) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {random_.uuid(), previous->scope, std::string(kind), id,
         std::string(deleted ? "delete" : "update"), previous->body, actor_, nowMs_, seq});
  }
  if (previous && previous->scope != scope) {
    nlohmann::ordered_json tombstone =
        nlohmann::ordered_json::parse(previous->body, nullptr, /*allow_exceptions=*/false);
    // Stored bodies are records the push checked; anything else still departs, as a bare one.
    if (!tombstone.is_object()) tombstone = {{"id", id}};
    tombstone["deleted_at"] = updatedAt;
    tombstone["updated_at"] = updatedAt;
    c_.run(
        "INSERT INTO sync_departures (kind, id, scope, change_seq, body)"
        " VALUES ($1, $2, $3, $4, $5)"
        " ON CONFLICT (kind, id, scope) DO UPDATE SET change_seq = excluded.change_seq,"
        " body = excluded.body",
        {std::string(kind), id, previous->scope, seq, tombstone.dump()});
  }
  c_.run(
      "INSERT INTO sync_records (kind, id, scope, updated_at, change_seq, body)"
      " VALUES ($1, $2, $3, $4, $5, $6)"
      " ON CONFLICT (kind, id) DO UPDATE SET scope = excluded.scope,"
      " updated_at = excluded.updated_at, change_seq = excluded.change_seq, body = excluded.body",
      {std::string(kind), id, scope, updatedAt, seq, body});
  if (index_)
    index_->recordStored(c_, kind, id, scope, updatedAt, deleted, body, previous.has_value(),
                         record);
}

std::int64_t currentChangeClock(Connection& c) {
  return c.run("SELECT value FROM sync_clock WHERE id = 1").first().integer(0);
}

}  // namespace tessaly::service
