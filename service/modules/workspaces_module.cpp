// Workspaces and sharing (token required; rules in modules/workspaces.h):
//   GET    /sub-accounts               → `sub_accounts`: the account's live workspaces
//   POST   /sub-accounts               `name`, `color` → `sub_account`
//   PUT    /sub-accounts/{id}          `name`, `color` (either may be left out) → `name`, `color`
//   DELETE /sub-accounts/{id}          → `id`
//   GET    /shares                     → `owned`, `joined`: lists of shares
//   POST   /shares                     `workspace_id`, `email` → `share`
//   POST   /shares/{id}/accept         → `share`
//   POST   /shares/{id}/decline        → `id`
//   DELETE /shares/{id}                → `id`
// Needs the accounts module before it. Publishes which scopes of synchronised records an account
// may use (sync/access.h), which the synchronisation module after it reads.
#include "api/fields.h"
#include "modules/service_module.h"
#include "modules/workspaces.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // Workspaces (modules/workspaces.h). A deleted workspace keeps its row with `deleted_at`, as
    // its records stay with the owner; `position` is the creation order within the owner's.
    //
    // A share invites one address (`member_email` as typed, `member_email_key` as accounts key
    // it) into one workspace; `member_id` and `joined_seq` (the change clock's stamp of the
    // acceptance) are set when the addressee accepts. `position` is the invitation order within
    // the workspace.
    {5,
     "CREATE TABLE workspaces ("
     "  id TEXT PRIMARY KEY,"
     "  owner_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
     "  name TEXT NOT NULL,"
     "  color TEXT NOT NULL,"
     "  position BIGINT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  deleted_at BIGINT"
     ");"
     "CREATE INDEX workspaces_owner ON workspaces (owner_id, position);"
     "CREATE TABLE workspace_shares ("
     "  id TEXT PRIMARY KEY,"
     "  workspace_id TEXT NOT NULL REFERENCES workspaces (id) ON DELETE CASCADE,"
     "  member_email TEXT NOT NULL,"
     "  member_email_key TEXT NOT NULL,"
     "  member_id TEXT REFERENCES users (id) ON DELETE CASCADE,"
     "  status TEXT NOT NULL,"
     "  joined_seq BIGINT NOT NULL,"
     "  position BIGINT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  UNIQUE (workspace_id, member_email_key)"
     ");"
     "CREATE INDEX workspace_shares_email ON workspace_shares (member_email_key);"
     "CREATE INDEX workspace_shares_member ON workspace_shares (member_id);"},
};

// One account's data: never kept by caches on the way.
HttpResponse answer(const Json& data) {
  HttpResponse r = jsonData(data);
  r.setHeader("Cache-Control", "no-store");
  return r;
}

class Workspaces final : public ServiceModule {
 public:
  explicit Workspaces(ModuleContext& c)
      : accounts_(c.accounts()), store_(c.database(), c.clock(), c.random()) {
    c.publishWorkspaces(scopes_);
  }

  void addRoutes(Router& router) override {
    router.add("GET", "/sub-accounts", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      return answer(Json{{"sub_accounts", store_.list(session.userId)}});
    });
    router.add("POST", "/sub-accounts", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      const std::string name = checkedWorkspaceName(f.text("name"));
      const std::string color = checkedWorkspaceColor(f.text("color"));
      return answer(Json{{"sub_account", store_.create(session.userId, name, color)}});
    });
    router.add("PUT", "/sub-accounts/{id}", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      WorkspaceChange change;
      if (f.member("name")) change.name = checkedWorkspaceName(f.text("name"));
      if (f.member("color")) change.color = checkedWorkspaceColor(f.text("color"));
      return answer(store_.update(session.userId, ctx.params.at("id"), change));
    });
    router.add("DELETE", "/sub-accounts/{id}", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const std::string& id = ctx.params.at("id");
      store_.remove(session.userId, id);
      return answer(Json{{"id", id}});
    });

    router.add("GET", "/shares", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      return answer(store_.shares(session.userId));
    });
    router.add("POST", "/shares", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      return answer(
          Json{{"share", store_.invite(session.userId, f.text("workspace_id"), f.text("email"))}});
    });
    router.add("POST", "/shares/{id}/accept", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      return answer(Json{{"share", store_.accept(session.userId, ctx.params.at("id"))}});
    });
    router.add("POST", "/shares/{id}/decline", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const std::string& id = ctx.params.at("id");
      store_.decline(session.userId, id);
      return answer(Json{{"id", id}});
    });
    router.add("DELETE", "/shares/{id}", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const std::string& id = ctx.params.at("id");
      store_.revoke(session.userId, id);
      return answer(Json{{"id", id}});
    });
  }

 private:
  AccountService& accounts_;
  WorkspaceScopes scopes_;
  WorkspaceStore store_;
};

}  // namespace

ModuleDefinition workspacesModule() {
  return {"workspaces", kMigrations, nullptr,
          [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Workspaces>(c);
          }};
}

}  // namespace tessaly::service
