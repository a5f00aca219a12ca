// GET /settings/public: what any interface may read before signing in.
//   {"data": {"sync_interval_seconds": 10}}
#include "api/app.h"

namespace tessaly::service {

void addPublicSettingsRoutes(Router& router, const Settings& settings) {
  router.add("GET", "/settings/public", [&settings](const RouteContext&) {
    return jsonData(Json{{"sync_interval_seconds", settings.syncIntervalSeconds}});
  });
}

}  // namespace tessaly::service
