// Synchronisation and history (token required):
//   POST /sync/push      the seven record arrays → the stored winners and `rejected`
//   POST /sync/pull      `since` → the seven arrays of records changed after it and `server_time`
//   GET  /history        query `entity`, `entity_id` → `items`
//   POST /history/{id}/restore → `entity`, `record`
// Needs the accounts and workspaces modules before it; tells the live module's notifier, when there
// is one, of every push and restore that stored a version, once it has committed.
#include <algorithm>
#include <cmath>

#include "api/fields.h"
#include "api/service_error.h"
#include "live/notifier.h"
#include "modules/service_module.h"
#include "sync/access.h"
#include "sync/history.h"
#include "sync/record_store.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // Synchronised records. A record is stored whole as the JSON text it was uploaded as, keyed by
    // kind and the id its device made, in one scope (an account's personal records or a shared
    // workspace, sync/access.h). `change_seq` is the change clock's value of the transaction that
    // wrote the version; a pull returns the rows of its scopes stamped after its cursor.
    //
    // `sync_history` keeps every version before it was replaced or deleted; `sync_clock` is the
    // one-row change clock (sync/change_log.h), set to the service's time at its first start.
    {3,
     "CREATE TABLE sync_records ("
     "  kind TEXT NOT NULL,"
     "  id TEXT NOT NULL,"
     "  scope TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  change_seq BIGINT NOT NULL,"
     "  body TEXT NOT NULL,"
     "  PRIMARY KEY (kind, id)"
     ");"
     "CREATE INDEX sync_records_scope_seq ON sync_records (scope, change_seq);"
     "CREATE TABLE sync_history ("
     "  id TEXT PRIMARY KEY,"
     "  scope TEXT NOT NULL,"
     "  kind TEXT NOT NULL,"
     "  record_id TEXT NOT NULL,"
     "  action TEXT NOT NULL,"
     "  snapshot TEXT NOT NULL,"
     "  changed_by TEXT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  seq BIGINT NOT NULL"
     ");"
     "CREATE INDEX sync_history_scope ON sync_history (scope, created_at);"
     "CREATE INDEX sync_history_record ON sync_history (kind, record_id, created_at);"
     "CREATE TABLE sync_clock ("
     "  id INTEGER PRIMARY KEY,"
     "  value BIGINT NOT NULL"
     ");"
     "INSERT INTO sync_clock (id, value) VALUES (1, 0);"},
    // Departures (sync/change_log.h): for a record that moved to another scope, the tombstone
    // the readers of its old scope receive, one per record and old scope.
    {6,
     "CREATE TABLE sync_departures ("
     "  kind TEXT NOT NULL,"
     "  id TEXT NOT NULL,"
     "  scope TEXT NOT NULL,"
     "  change_seq BIGINT NOT NULL,"
     "  body TEXT NOT NULL,"
     "  PRIMARY KEY (kind, id, scope)"
     ");"
     "CREATE INDEX sync_departures_scope_seq ON sync_departures (scope, change_seq);"},
};

HttpResponse dataText(std::string dataJson) {
  HttpResponse r;
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  r.setHeader("Cache-Control", "no-store");
  r.body = std::move(dataJson);
  r.body.insert(0, "{\"data\":");
  r.body += '}';
  return r;
}

class Sync final : public ServiceModule {
 public:
  explicit Sync(ModuleContext& c)
      : accounts_(c.accounts()),
        notifier_(c.changeNotifier()),
        records_(SyncContext{c.database(), c.clock(), c.random(), c.workspaces(), c.recordIndex()}),
        history_(
            SyncContext{c.database(), c.clock(), c.random(), c.workspaces(), c.recordIndex()}) {}

  void addRoutes(Router& router) override {
    router.add("POST", "/sync/push", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      PushAnnouncement announcement(notifier_, session.userId, session.deviceId);
      std::string answer = records_.push(session.userId, ctx.body);
      announcement.committed();
      return dataText(std::move(answer));
    });
    router.add("POST", "/sync/pull", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      const double since = f.number("since").value_or(0);
      if (!std::isfinite(since)) throw fieldTypeError("since");
      return dataText(
          records_.pull(session.userId, static_cast<std::int64_t>(std::clamp(since, 0.0, 9e15))));
    });
    router.add("GET", "/history", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      HttpResponse r = jsonData(history_.list(session.userId, queryValue(ctx.request, "entity"),
                                              queryValue(ctx.request, "entity_id")));
      r.setHeader("Cache-Control", "no-store");
      return r;
    });
    router.add("POST", "/history/{id}/restore", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      PushAnnouncement announcement(notifier_, session.userId, session.deviceId);
      const Json restored = history_.restore(session.userId, ctx.params.at("id"));
      announcement.committed();
      return jsonData(restored);
    });
  }

 private:
  AccountService& accounts_;
  const ChangeNotifier* notifier_;
  RecordStore records_;
  HistoryStore history_;
};

}  // namespace

ModuleDefinition syncModule() {
  return {"sync", kMigrations, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Sync>(c);
          }};
}

}  // namespace tessaly::service
