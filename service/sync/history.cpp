/*
 * Lists and restores the kept versions of synchronised records for one account, limited to the
 * scopes that account can use. `list` runs one query per usable scope, each capped at 200 rows. It
 * merges the rows, sorts them newest first by `created_at` and then `seq`, and keeps the first
 * kHistoryListLimit. `restore` works inside one transaction: it checks the item's scope, parses
 * the snapshot and picks a writable scope from the snapshot's `sub_account_id`. It then writes the
 * snapshot back through ChangeLog as a live version with a later `updated_at`.
 */
#include "sync/history.h"

#include <algorithm>
#include <set>

#include "api/service_error.h"
#include "sync/change_log.h"
#include "sync/merge.h"

namespace tessaly::service {
namespace {

// The same 404 serves an item that does not exist and one in a scope the account cannot use, so a
// caller cannot tell the two apart.
ServiceError historyNotFound() {
  return ServiceError(404, "history_not_found", "历史记录不存在或已被清理");
}

}  // namespace

HistoryStore::HistoryStore(const SyncContext& context) : x_(context) {}

Json HistoryStore::list(const std::string& userId, const std::string& entity,
                        const std::string& entityId) {
  // Only a non-empty entity is checked, because an empty one means no filter by kind.
  if (!entity.empty() && !sync::kindFromName(entity))
    throw ServiceError(400, "invalid_entity", "未知的记录类型", {{"entity", entity}});

  // The sort keys are kept beside the JSON so the comparator never reads them back out of it.
  struct Item {
    std::int64_t createdAt;
    std::int64_t seq;
    Json json;
  };
  std::vector<Item> items;
  x_.db.read([&](Connection& c) {
    for (const UsableScope& usable : x_.access.scopesOf(c, userId)) {
      const std::string& scope = usable.scope;
      // One statement text per filter, each with its parameters bound.
      QueryResult r;
      const char* head =
          "SELECT id, kind, action, snapshot, created_at, seq FROM sync_history WHERE scope = $1";
      // The cap applies per scope, so before trimming the merged list can hold 200 rows for each
      // usable scope.
      const char* tail = " ORDER BY created_at DESC, seq DESC LIMIT 200";  // kHistoryListLimit
      // The two filters are independent: `entityId` alone matches that `record_id` in every kind.
      if (!entity.empty() && !entityId.empty()) {
        r = c.run(std::string(head) + " AND kind = $2 AND record_id = $3" + tail,
                  {scope, entity, entityId});
      } else if (!entity.empty()) {
        r = c.run(std::string(head) + " AND kind = $2" + tail, {scope, entity});
      } else if (!entityId.empty()) {
        r = c.run(std::string(head) + " AND record_id = $2" + tail, {scope, entityId});
      } else {
        r = c.run(std::string(head) + tail, {scope});
      }
      for (const Row& row : r.rows) {
        items.push_back({row.integer(4), row.integer(5),
                         Json{{"id", row.text(0)},
                              {"entity", row.text(1)},
                              {"action", row.text(2)},
                              {"snapshot", row.text(3)},
                              {"created_at", row.integer(4)}}});
      }
    }
  });
  // The merge across scopes needs its own sort. For equal `created_at`, a higher `seq` comes
  // first, so (5, 7) precedes (5, 2).
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.seq > b.seq;
  });
  Json out = Json::array();
  // Trimming happens only after the merge, so the newest items across all scopes win.
  for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(kHistoryListLimit); ++i)
    out.push_back(std::move(items[i].json));
  return Json{{"items", std::move(out)}};
}

Json HistoryStore::restore(const std::string& userId, const std::string& itemId) {
  Json result;
  // The checks and the write share one transaction, so any throw below leaves nothing written.
  x_.db.transaction([&](Connection& c) {
    const std::int64_t now = x_.clock.nowMs();
    ChangeLog log(c, x_.random, now, userId, x_.index);
    const QueryResult item =
        c.run("SELECT scope, kind, record_id, snapshot FROM sync_history WHERE id = $1", {itemId});
    const std::set<std::string> usable = scopeNames(x_.access.scopesOf(c, userId));
    if (item.empty() || !usable.contains(item.first().text(0))) throw historyNotFound();
    const std::string kind = item.first().text(1);
    const std::string id = item.first().text(2);
    // Without exceptions, a malformed snapshot parses to a non-object and ends in the 409 below.
    Json record = Json::parse(item.first().text(3), nullptr, /*allow_exceptions=*/false);
    const auto recordKind = sync::kindFromName(kind);
    if (!record.is_object() || !recordKind)
      throw ServiceError(409, "history_unreadable", "该历史版本无法还原");

    const auto sub = record.find("sub_account_id");
    const std::string workspace =
        sub != record.end() && sub->is_string() ? sub->get<std::string>() : "";
    // The target scope is recomputed from the snapshot's workspace as the account may write it
    // now, not taken from the item's scope.
    const auto scope = x_.access.scopeForWrite(c, userId, *recordKind, workspace);
    if (!scope) throw ServiceError(403, "workspace_forbidden", "无权写入该工作空间");
    const auto stored = log.find(kind, id);
    if (stored && !usable.contains(stored->scope))
      throw ServiceError(403, "record_forbidden", "无权修改该记录");

    // The new time is never before now and is strictly after the stored version's. With a stored
    // 5000 and now 3000 it is 5001; with a stored 1000 and now 3000 it is 3000. This lets the
    // restored version win under the newer-wins rule.
    const std::int64_t updatedAt = std::max(now, stored ? stored->updatedAt + 1 : now);
    record["deleted_at"] = nullptr;
    record["updated_at"] = updatedAt;
    log.write(kind, id, *scope, updatedAt, false, record.dump(), stored, &record);
    result = Json{{"entity", kind}, {"record", std::move(record)}};
  });
  return result;
}

}  // namespace tessaly::service
