#include "sync/change_log.h"

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <utility>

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

std::map<std::string, StoredRecord> ChangeLog::findAll(std::string_view kind,
                                                       const std::vector<std::string>& ids) {
  std::map<std::string, StoredRecord> found;
  if (ids.empty()) return found;
  // The ids go as one JSON array, so the statement stays one text whatever the batch's size.
  const std::string list = nlohmann::ordered_json(ids).dump();
  const QueryResult r =
      c_.backend() == Backend::Postgres
          ? c_.run(
                "SELECT id, scope, updated_at, body FROM sync_records"
                " WHERE kind = $1 AND id IN (SELECT jsonb_array_elements_text($2::jsonb))",
                {std::string(kind), list})
          : c_.run(
                "SELECT id, scope, updated_at, body FROM sync_records"
                " WHERE kind = $1 AND id IN (SELECT value FROM json_each($2))",
                {std::string(kind), list});
  for (const Row& row : r.rows)
    found.emplace(row.text(0), StoredRecord{row.text(1), row.integer(2), row.text(3)});
  return found;
}

void ChangeLog::write(std::string_view kind, const std::string& id, const std::string& scope,
                      std::int64_t updatedAt, bool deleted, const std::string& body,
                      const std::optional<StoredRecord>& previous,
                      const nlohmann::ordered_json* record) {
  const RecordWrite one{kind, id, scope, updatedAt, deleted, body, previous, record};
  writeAll({&one, 1});
}

void ChangeLog::writeAll(std::span<const RecordWrite> writes) {
  if (writes.empty()) return;
  for (const RecordWrite& w : observer_ ? writes : std::span<const RecordWrite>()) {
    observer_->touched(c_, w.scope);
    if (w.previous) observer_->touched(c_, w.previous->scope);
  }
  const std::int64_t seq = stamp();

  std::vector<SqlValue> history;
  for (const RecordWrite& w : writes) {
    if (!w.previous) continue;
    history.insert(history.end(), {random_.uuid(), w.previous->scope, std::string(w.kind), w.id,
                                   std::string(w.deleted ? "delete" : "update"), w.previous->body,
                                   actor_, nowMs_, seq});
  }
  if (!history.empty()) {
    insertRows(c_,
               "INSERT INTO sync_history (id, scope, kind, record_id, action, snapshot,"
               " changed_by, created_at, seq)",
               "($, $, $, $, $, $, $, $, $)", "", history);
  }

  // An upsert of many rows may touch each key once, and of several writes to one key the last
  // one stands: of `among`, each key's last write is kept, in write order.
  const auto lastOfEach = [&](const std::vector<std::size_t>& among, auto keyOf) {
    std::vector<std::size_t> kept;
    std::set<decltype(keyOf(writes.front()))> seen;
    for (auto i = among.rbegin(); i != among.rend(); ++i)
      if (seen.insert(keyOf(writes[*i])).second) kept.push_back(*i);
    return std::vector<std::size_t>(kept.rbegin(), kept.rend());
  };
  std::vector<std::size_t> all(writes.size()), moved;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    all[i] = i;
    if (writes[i].previous && writes[i].previous->scope != writes[i].scope) moved.push_back(i);
  }

  std::vector<SqlValue> departures;
  const auto departureKey = [](const RecordWrite& w) {
    return std::tuple(w.kind, std::string_view(w.id), std::string_view(w.previous->scope));
  };
  for (const std::size_t i : lastOfEach(moved, departureKey)) {
    const RecordWrite& w = writes[i];
    nlohmann::ordered_json tombstone =
        nlohmann::ordered_json::parse(w.previous->body, nullptr, /*allow_exceptions=*/false);
    // Stored bodies are records the push checked; anything else still departs, as a bare one.
    if (!tombstone.is_object()) tombstone = {{"id", w.id}};
    tombstone["deleted_at"] = w.updatedAt;
    tombstone["updated_at"] = w.updatedAt;
    departures.insert(departures.end(),
                      {std::string(w.kind), w.id, w.previous->scope, seq, tombstone.dump()});
  }
  if (!departures.empty()) {
    insertRows(c_, "INSERT INTO sync_departures (kind, id, scope, change_seq, body)",
               "($, $, $, $, $)",
               "ON CONFLICT (kind, id, scope) DO UPDATE SET change_seq = excluded.change_seq,"
               " body = excluded.body",
               departures);
  }

  std::vector<SqlValue> records;
  const auto recordKey = [](const RecordWrite& w) {
    return std::pair(w.kind, std::string_view(w.id));
  };
  for (const std::size_t i : lastOfEach(all, recordKey)) {
    const RecordWrite& w = writes[i];
    records.insert(records.end(), {std::string(w.kind), w.id, w.scope, w.updatedAt, seq, w.body});
  }
  insertRows(c_, "INSERT INTO sync_records (kind, id, scope, updated_at, change_seq, body)",
             "($, $, $, $, $, $)",
             "ON CONFLICT (kind, id) DO UPDATE SET scope = excluded.scope,"
             " updated_at = excluded.updated_at, change_seq = excluded.change_seq,"
             " body = excluded.body",
             records);

  if (index_) {
    std::vector<StoredVersion> versions;
    versions.reserve(writes.size());
    for (const RecordWrite& w : writes)
      versions.push_back({w.kind, w.id, w.scope, w.updatedAt, w.deleted, w.body,
                          w.previous.has_value(), w.record});
    index_->recordsStored(c_, versions);
  }
}

namespace {
thread_local ChangeObserver* tObserver = nullptr;
}  // namespace

ChangeObserver* ChangeObserver::observeThisThread(ChangeObserver* observer) {
  return std::exchange(tObserver, observer);
}

ChangeObserver* ChangeObserver::attach() {
  if (tObserver) tObserver->begun();
  return tObserver;
}

std::int64_t currentChangeClock(Connection& c) {
  return c.run("SELECT value FROM sync_clock WHERE id = 1").first().integer(0);
}

}  // namespace tessaly::service
