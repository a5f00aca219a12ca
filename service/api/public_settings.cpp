// What any interface may read before signing in:
//   GET /settings/public  {"data": {"sync_interval_seconds": 10}}
//   GET /app/latest       {"data": {"windows": {"version", "url", "notes", "force"}, …}}
#include "api/app.h"

namespace tessaly::service {

void addPublicSettingsRoutes(Router& router, const Settings& settings,
                             const LatestVersions& latest) {
  router.add("GET", "/settings/public", [&settings](const RouteContext&) {
    return jsonData(Json{{"sync_interval_seconds", settings.syncIntervalSeconds}});
  });
  router.add("GET", "/app/latest", [&latest](const RouteContext&) {
    HttpResponse r = jsonData(latest.current());
    r.setHeader("Cache-Control", "no-cache");
    return r;
  });
}

}  // namespace tessaly::service
