// The timetable configuration endpoints (token required):
//   GET /class-config  → `class_config`: the account's configuration, or null
//   PUT /class-config  `term_start`, `term_weeks`, `periods`, `updated_at` (the version the edit
//                      started from) → `class_config` as stored; 409 with the stored one in
//                      `data.class_config` when another save came first
#include "api/app.h"
#include "api/fields.h"

namespace tessaly::service {
namespace {

// One account's data: never kept by caches on the way.
HttpResponse configAnswer(const Json& config) {
  HttpResponse r = jsonData(Json{{"class_config", config}});
  r.setHeader("Cache-Control", "no-store");
  return r;
}

}  // namespace

void addClassConfigRoutes(Router& router, AccountService& accounts, ClassConfigStore& configs) {
  router.add("GET", "/class-config", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    return configAnswer(configs.find(session.userId));
  });
  router.add("PUT", "/class-config", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    const ClassConfigEdit edit = parseClassConfigEdit(BodyFields(ctx));
    return configAnswer(configs.save(session.userId, edit));
  });
}

}  // namespace tessaly::service
