// What any interface may read before signing in, and the installation's own record:
//   GET /settings/public  {"data": {"sync_interval_seconds": 10}}
//   GET /app/latest       {"data": {"windows": {"version", "url", "notes", "force"}, …}}
#include "api/latest_versions.h"
#include "modules/service_module.h"

namespace tessaly::service {
namespace {

// Times are epoch milliseconds in BIGINT columns; ids, hashes and names are texts, so one
// statement text serves both backends.
const Migration kMigrations[] = {
    {1,
     "CREATE TABLE service_meta ("
     "  key TEXT PRIMARY KEY,"
     "  value TEXT NOT NULL"
     ");"
     "INSERT INTO service_meta (key, value) VALUES ('created_at', strftime('%s', 'now'));",
     "CREATE TABLE service_meta ("
     "  key TEXT PRIMARY KEY,"
     "  value TEXT NOT NULL"
     ");"
     "INSERT INTO service_meta (key, value)"
     "  VALUES ('created_at', EXTRACT(EPOCH FROM now())::bigint::text);"},
};

class PublicInfo final : public ServiceModule {
 public:
  explicit PublicInfo(const Settings& settings)
      : settings_(settings), latest_(settings.appLatest) {}

  void addRoutes(Router& router) override {
    router.add("GET", "/settings/public", [this](const RouteContext&) {
      return jsonData(Json{{"sync_interval_seconds", settings_.syncIntervalSeconds}});
    });
    router.add("GET", "/app/latest", [this](const RouteContext&) {
      HttpResponse r = jsonData(latest_.current());
      r.setHeader("Cache-Control", "no-cache");
      return r;
    });
  }

 private:
  const Settings& settings_;
  LatestVersions latest_;
};

}  // namespace

ModuleDefinition publicInfoModule() {
  return {"public", kMigrations,
          [](const Settings& settings) -> std::optional<std::string> {
            if (auto problem = LatestVersions(settings.appLatest).problem())
              return "--app-latest: " + *problem;
            return std::nullopt;
          },
          [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<PublicInfo>(c.settings());
          }};
}

}  // namespace tessaly::service
