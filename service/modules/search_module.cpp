// Global search (token required; rules in modules/search_store.h):
//   GET /search   query `q`, `limit` → `tasks`, `reminders`, `anniversaries`
// Needs the accounts and workspaces modules before it. Publishes the search index, which the
// synchronisation module after it keeps current with every record it writes.
#include "api/fields.h"
#include "modules/search_store.h"
#include "modules/service_module.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // The search index (modules/search_store.h): one `search_docs` row per live task, reminder and
    // countdown day with a text, and the terms it is found by: an FTS5 table over `doc` on
    // SQLite, a GIN-indexed array on PostgreSQL beside an index of each scope's newest.
    // `search_state.backfilled` turns 1 once the
    // records stored before this migration are indexed (at the first start after it).
    {7,
     "CREATE TABLE search_docs ("
     "  doc INTEGER PRIMARY KEY,"
     "  kind TEXT NOT NULL,"
     "  id TEXT NOT NULL,"
     "  scope TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  text TEXT NOT NULL,"
     "  UNIQUE (kind, id)"
     ");"
     "CREATE VIRTUAL TABLE search_terms USING fts5(terms, content='', tokenize='ascii',"
     "  detail='none', columnsize=0);"
     "CREATE TABLE search_state ("
     "  id INTEGER PRIMARY KEY,"
     "  backfilled INTEGER NOT NULL"
     ");"
     "INSERT INTO search_state (id, backfilled) VALUES (1, 0);",
     "CREATE TABLE search_docs ("
     "  kind TEXT NOT NULL,"
     "  id TEXT NOT NULL,"
     "  scope TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  text TEXT NOT NULL,"
     "  terms TEXT[] NOT NULL,"
     "  PRIMARY KEY (kind, id)"
     ");"
     "CREATE INDEX search_docs_terms ON search_docs USING GIN (terms);"
     "CREATE INDEX search_docs_order ON search_docs (scope, kind, updated_at, id);"
     "CREATE TABLE search_state ("
     "  id INTEGER PRIMARY KEY,"
     "  backfilled INTEGER NOT NULL"
     ");"
     "INSERT INTO search_state (id, backfilled) VALUES (1, 0);"},
};

class Search final : public ServiceModule {
 public:
  explicit Search(ModuleContext& c)
      : accounts_(c.accounts()), store_(c.database(), c.workspaces()) {
    index_.backfill(c.database());
    c.publishRecordIndex(index_);
  }

  void addRoutes(Router& router) override {
    router.add("GET", "/search", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const std::string query = checkedSearchQuery(queryValue(ctx.request, "q"));
      const int limit = searchLimit(queryValue(ctx.request, "limit"));
      HttpResponse r;
      r.setHeader("Content-Type", "application/json; charset=utf-8");
      // One account's records: never kept by caches on the way.
      r.setHeader("Cache-Control", "no-store");
      r.body = "{\"data\":" + store_.search(session.userId, query, limit) + "}";
      return r;
    });
  }

 private:
  AccountService& accounts_;
  SearchIndex index_;
  SearchStore store_;
};

}  // namespace

ModuleDefinition searchModule() {
  return {"search", kMigrations, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Search>(c);
          }};
}

}  // namespace tessaly::service
