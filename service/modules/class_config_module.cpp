// The timetable configuration (token required):
//   GET /class-config  → `class_config`: the account's configuration, or null
//   PUT /class-config  `term_start`, `term_weeks`, `periods`, `updated_at` (the version the edit
//                      started from) → `class_config` as stored; 409 with the stored one in
//                      `data.class_config` when another save came first
// Needs the accounts module before it.
#include "api/fields.h"
#include "modules/class_config.h"
#include "modules/service_module.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // Timetable configuration (modules/class_config.h): one row per account, going with the
    // account. `periods` is the JSON text of the period list; `updated_at` is the version a save
    // must name to replace it.
    {4,
     "CREATE TABLE class_configs ("
     "  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,"
     "  id TEXT NOT NULL,"
     "  term_start TEXT NOT NULL,"
     "  term_weeks INTEGER NOT NULL,"
     "  periods TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL"
     ");"},
};

// One account's data: never kept by caches on the way.
HttpResponse configAnswer(const Json& config) {
  HttpResponse r = jsonData(Json{{"class_config", config}});
  r.setHeader("Cache-Control", "no-store");
  return r;
}

class ClassConfigs final : public ServiceModule {
 public:
  explicit ClassConfigs(ModuleContext& c)
      : accounts_(c.accounts()), configs_(c.database(), c.clock(), c.random()) {}

  void addRoutes(Router& router) override {
    router.add("GET", "/class-config", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      return configAnswer(configs_.find(session.userId));
    });
    router.add("PUT", "/class-config", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const ClassConfigEdit edit = parseClassConfigEdit(BodyFields(ctx));
      return configAnswer(configs_.save(session.userId, edit));
    });
  }

 private:
  AccountService& accounts_;
  ClassConfigStore configs_;
};

}  // namespace

ModuleDefinition classConfigModule() {
  return {"class_config", kMigrations, nullptr,
          [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<ClassConfigs>(c);
          }};
}

}  // namespace tessaly::service
