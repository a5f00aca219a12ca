#include "sync/record_store.h"

#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "api/fields.h"
#include "api/service_error.h"
#include "sync/change_log.h"
#include "sync/merge.h"

namespace tessaly::service {
namespace {

using sync::allRecordKinds;
using sync::kindName;
using sync::RecordKind;
using sync::wireArrayName;

constexpr std::size_t kMaxIdBytes = 128;

// Why a record is refused; its code, message and the id it carried (possibly empty).
struct Refusal {
  const char* code;
  const char* message;
};
constexpr Refusal kInvalidRecord{"invalid_record", "记录格式不正确"};
constexpr Refusal kRecordForbidden{"record_forbidden", "无权修改该记录"};
constexpr Refusal kWorkspaceForbidden{"workspace_forbidden", "无权写入该工作空间"};

bool isEmptyValue(const Json& record, const char* name) {
  const auto it = record.find(name);
  return it == record.end() || it->is_null() ||
         (it->is_string() && it->get_ref<const std::string&>().empty());
}

bool isText(const Json& record, const char* name) {
  return isEmptyValue(record, name) || record[name].is_string();
}

bool isValidId(const Json& v) {
  if (!v.is_string()) return false;
  const auto& id = v.get_ref<const std::string&>();
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  for (const unsigned char ch : id) {
    if (ch < 0x20 || ch == 0x7f) return false;
  }
  return true;
}

// The shape every stored record has: an id, a version time, and the fields that place it.
bool isWellFormed(const Json& r) {
  if (!r.is_object()) return false;
  const auto id = r.find("id");
  const auto updated = r.find("updated_at");
  if (id == r.end() || !isValidId(*id) || updated == r.end() || !isWholeNumber(*updated))
    return false;
  const auto deleted = r.find("deleted_at");
  const bool deletionOk = isEmptyValue(r, "deleted_at") || isWholeNumber(*deleted);
  return deletionOk && isText(r, "sub_account_id") && isText(r, "user_id");
}

std::string textField(const Json& r, const char* name) {
  return isEmptyValue(r, name) ? std::string() : r[name].get<std::string>();
}

// Lists of record texts, one per kind, joined into the answer without parsing them again.
struct KindLists {
  std::array<std::string, 7> lists;
  void add(RecordKind kind, const std::string& body) {
    std::string& list = lists[static_cast<std::size_t>(kind)];
    if (!list.empty()) list += ',';
    list += body;
  }
  std::string arrays() const {
    std::string out;
    std::size_t size = 200;
    for (const std::string& list : lists) size += list.size();
    out.reserve(size);
    for (const RecordKind kind : allRecordKinds()) {
      if (!out.empty()) out += ',';
      out += '"';
      out += wireArrayName(kind);
      out += "\":[";
      out += lists[static_cast<std::size_t>(kind)];
      out += ']';
    }
    return out;
  }
};

}  // namespace

RecordStore::RecordStore(const SyncContext& context) : x_(context) {
  // A clock that reads as service time lets a device tell "synchronised" (any server_time) from
  // "never synchronised" (0) even before anything was written.
  x_.db.run("UPDATE sync_clock SET value = $1 WHERE id = 1 AND value = 0", {x_.clock.nowMs()});
}

std::string RecordStore::push(const std::string& userId, const Json& body) {
  if (!body.is_object()) throw ServiceError(400, "invalid_body", "请求内容须为 JSON 对象");
  std::size_t total = 0;
  for (const RecordKind kind : allRecordKinds()) {
    const std::string name(wireArrayName(kind));
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_array()) throw fieldTypeError(name);
    total += it->size();
  }
  if (total > kMaxPushRecords)
    throw ServiceError(400, "too_many_records", "单次同步最多 500 条记录",
                       {{"limit", kMaxPushRecords}});
  const Json* bases = nullptr;
  if (const auto it = body.find("bases"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) throw fieldTypeError("bases");
    bases = &*it;
  }
  // The `updated_at` of the version an upload was edited from, when the device named one.
  const auto baseOf = [&](RecordKind kind, const std::string& id) -> std::optional<std::int64_t> {
    if (!bases) return std::nullopt;
    const auto perKind = bases->find(std::string(wireArrayName(kind)));
    if (perKind == bases->end() || !perKind->is_object()) return std::nullopt;
    const auto at = perKind->find(id);
    if (at == perKind->end() || !isWholeNumber(*at)) return std::nullopt;
    return at->get<std::int64_t>();
  };

  // The ids of every record that may be written, by kind: their stored versions are read in one
  // statement per kind rather than one per record.
  std::array<std::vector<std::string>, 7> idsOfKind;
  for (const RecordKind kind : allRecordKinds()) {
    const auto list = body.find(std::string(wireArrayName(kind)));
    if (list == body.end() || list->is_null()) continue;
    auto& ids = idsOfKind[static_cast<std::size_t>(kind)];
    for (const Json& record : *list) {
      if (!record.is_object()) continue;
      const auto id = record.find("id");
      if (id != record.end() && isValidId(*id)) ids.push_back(id->get<std::string>());
    }
  }

  KindLists answer;
  Json rejected = Json::array();
  x_.db.transaction([&](Connection& c) {
    answer = {};
    rejected = Json::array();
    ChangeLog log(c, x_.random, x_.clock.nowMs(), userId, x_.index);
    const std::set<std::string> usable = scopeNames(x_.access.scopesOf(c, userId));
    // The stored version of each record as this batch leaves it: a record pushed twice in one
    // batch meets its first upload's version the second time.
    std::array<std::map<std::string, StoredRecord>, 7> storedOfKind;
    for (const RecordKind kind : allRecordKinds()) {
      const std::size_t k = static_cast<std::size_t>(kind);
      storedOfKind[k] = log.findAll(kindName(kind), idsOfKind[k]);
    }
    std::vector<RecordWrite> writes;

    for (const RecordKind kind : allRecordKinds()) {
      const auto list = body.find(std::string(wireArrayName(kind)));
      if (list == body.end() || list->is_null()) continue;
      auto& storedOfThisKind = storedOfKind[static_cast<std::size_t>(kind)];
      for (const Json& record : *list) {
        const auto refuse = [&](const Refusal& why) {
          const bool hasId =
              record.is_object() && record.contains("id") && record["id"].is_string();
          rejected.push_back(Json{{"entity", std::string(kindName(kind))},
                                  {"id", hasId ? record["id"] : Json("")},
                                  {"error_code", why.code},
                                  {"message", why.message}});
        };
        if (!isWellFormed(record)) {
          refuse(kInvalidRecord);
          continue;
        }
        const std::string workspace = textField(record, "sub_account_id");
        const auto scope = writeScope(usable, userId, kind, workspace);
        if (!scope) {
          refuse(kWorkspaceForbidden);
          continue;
        }
        // A record of the main workspace names the account it belongs to; it cannot be filed
        // under another. A workspace record keeps the `user_id` of whoever made it, so the owner
        // and the other members edit it as it is.
        const std::string owner = textField(record, "user_id");
        if (workspace.empty() && !owner.empty() && owner != userId) {
          refuse(kRecordForbidden);
          continue;
        }
        const std::string& id = record["id"].get_ref<const std::string&>();
        const auto found = storedOfThisKind.find(id);
        const StoredRecord* stored = found == storedOfThisKind.end() ? nullptr : &found->second;
        if (stored && !usable.contains(stored->scope)) {
          refuse(kRecordForbidden);
          continue;
        }
        const auto updatedAt = record["updated_at"].get<std::int64_t>();
        // An edit of a version older than the stored one would undo changes its device never
        // saw, however new it is: the stored version stays and the device merges.
        const auto base = baseOf(kind, id);
        if (stored && (updatedAt <= stored->updatedAt || (base && *base < stored->updatedAt))) {
          answer.add(kind, stored->body);
          continue;
        }
        RecordWrite& w = writes.emplace_back();
        w.kind = kindName(kind);
        w.id = id;
        w.scope = *scope;
        w.updatedAt = updatedAt;
        w.deleted = sync::isDeleted(record);
        w.body = record.dump();
        w.record = &record;
        answer.add(kind, w.body);
        StoredRecord now{*scope, updatedAt, w.body};
        if (stored) {
          w.previous = std::exchange(found->second, std::move(now));
        } else {
          storedOfThisKind.emplace(id, std::move(now));
        }
      }
    }
    log.writeAll(writes);
  });
  return "{" + answer.arrays() + ",\"rejected\":" + rejected.dump() + "}";
}

std::string RecordStore::pull(const std::string& userId, std::int64_t since) {
  // Each record's kind (its index in allRecordKinds()) and JSON text.
  std::vector<std::pair<std::size_t, std::string>> records;
  std::int64_t serverTime = 0;
  x_.db.read([&](Connection& c) {
    // The clock first, then the rows up to it: everything stamped up to the clock value read is
    // committed by then, and anything later waits for the next pull.
    serverTime = currentChangeClock(c);
    if (since > serverTime || since < 0) since = 0;
    const std::vector<UsableScope> scopes = x_.access.scopesOf(c, userId);
    const std::set<std::string> readable = scopeNames(scopes);
    // Tombstones of records that left a readable scope for one this account cannot read, the
    // latest per record: (kind, id) → (change_seq, kind index, body).
    std::map<std::pair<std::string, std::string>,
             std::tuple<std::int64_t, std::size_t, std::string>>
        departed;
    for (const UsableScope& scope : scopes) {
      // A member whose cursor is before the stamp of their joining has not received what the
      // workspace held before it: read it from the beginning. This never skips a change. The
      // joining transaction took the change clock like any write, so once a pull reads a clock
      // value at or after that stamp the membership is committed and this pull sees it; a pull
      // that reads an earlier clock value yet already sees the membership returns that earlier
      // value as the next cursor, so the next pull reads the scope from the beginning again. The
      // first cursor at or after the stamp therefore always comes from a pull that read the whole
      // scope up to it, and from then on the scope is read incrementally like any other.
      const std::int64_t from = scope.joinedSeq > since ? 0 : since;
      const QueryResult r = c.run(
          "SELECT kind, body FROM sync_records"
          " WHERE scope = $1 AND change_seq > $2 AND change_seq <= $3 ORDER BY change_seq",
          {scope.scope, from, serverTime});
      for (const Row& row : r.rows) {
        if (const auto kind = sync::kindFromName(row.text(0)))
          records.emplace_back(static_cast<std::size_t>(*kind), row.text(1));
      }
      // A departure concerns this account only when the record's scope now is one it cannot
      // read; otherwise it receives the record's current version, which is stamped no earlier
      // than the departure and so comes with this pull or the next.
      const QueryResult d = c.run(
          "SELECT d.kind, d.id, d.change_seq, d.body, r.scope FROM sync_departures d"
          " JOIN sync_records r ON r.kind = d.kind AND r.id = d.id"
          " WHERE d.scope = $1 AND d.change_seq > $2 AND d.change_seq <= $3",
          {scope.scope, from, serverTime});
      for (const Row& row : d.rows) {
        const auto kind = sync::kindFromName(row.text(0));
        if (!kind || readable.contains(row.text(4))) continue;
        auto& entry = departed[{row.text(0), row.text(1)}];
        if (std::get<0>(entry) < row.integer(2))
          entry = {row.integer(2), static_cast<std::size_t>(*kind), row.text(3)};
      }
    }
    for (auto& [key, entry] : departed)
      records.emplace_back(std::get<1>(entry), std::move(std::get<2>(entry)));
  });
  // A large pull is megabytes: the answer is written once into one buffer with room for the
  // envelope, since every fresh buffer of that size pays its page faults again.
  std::size_t size = 256;
  for (const auto& record : records) size += record.second.size() + 1;
  std::string out;
  out.reserve(size);
  out += '{';
  for (const RecordKind kind : allRecordKinds()) {
    out += '"';
    out += wireArrayName(kind);
    out += "\":[";
    bool first = true;
    for (const auto& [k, body] : records) {
      if (k != static_cast<std::size_t>(kind)) continue;
      if (!first) out += ',';
      out += body;
      first = false;
    }
    out += "],";
  }
  out += "\"server_time\":" + std::to_string(serverTime) + "}";
  return out;
}

}  // namespace tessaly::service
