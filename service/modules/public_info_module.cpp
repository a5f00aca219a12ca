// What any interface may read before signing in, and the installation's own record:
//   GET /settings/public    {"data": {"sync_interval_seconds": 10, "holiday_table_version": 10507}}
//   GET /settings/holidays  the statutory holiday table in its text form (calendar/holidays.h);
//                           a device fetches it when the version above is newer than its own
//   GET /app/latest         {"data": {"windows": {"version", "url", "notes", "force"}, …}}
#include <fstream>
#include <sstream>

#include "api/latest_versions.h"
#include "calendar/holidays.h"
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

struct HolidayTableText {
  std::string text;
  std::int64_t version = 0;
};

// The table named by --holiday-table, or the built-in one; a message when the file cannot be
// read or is no valid table.
std::variant<HolidayTableText, std::string> holidayTableText(const Settings& settings) {
  std::string text(calendar::builtInHolidayTableText());
  if (!settings.holidayTableFile.empty()) {
    std::ifstream in(settings.holidayTableFile, std::ios::binary);
    if (!in) return "cannot read " + settings.holidayTableFile;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  }
  const auto read = calendar::readHolidayTable(text);
  if (const auto* bad = std::get_if<calendar::HolidayTableError>(&read))
    return "line " + std::to_string(bad->line) + ": " + bad->message;
  return HolidayTableText{std::move(text), std::get<calendar::HolidayTable>(read).version};
}

class PublicInfo final : public ServiceModule {
 public:
  explicit PublicInfo(const Settings& settings)
      : settings_(settings),
        latest_(settings.appLatest),
        holidays_(std::get<HolidayTableText>(holidayTableText(settings))) {
    // The service's own rules (working days of the timetable and the feed) use the same table.
    (void)calendar::installHolidayTable(holidays_.text);
  }

  void addRoutes(Router& router) override {
    router.add("GET", "/settings/public", [this](const RouteContext&) {
      return jsonData(Json{{"sync_interval_seconds", settings_.syncIntervalSeconds},
                           {"holiday_table_version", holidays_.version}});
    });
    router.add("GET", "/settings/holidays", [this](const RouteContext& c) {
      const std::string etag = "\"holidays-" + std::to_string(holidays_.version) + "\"";
      HttpResponse r;
      if (c.request.header("if-none-match") == etag) {
        r.status = 304;
      } else {
        r.body = holidays_.text;
        r.setHeader("Content-Type", "text/plain; charset=utf-8");
      }
      r.setHeader("ETag", etag);
      r.setHeader("Cache-Control", "no-cache");
      return r;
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
  const HolidayTableText holidays_;
};

}  // namespace

ModuleDefinition publicInfoModule() {
  return {"public", kMigrations,
          [](const Settings& settings) -> std::optional<std::string> {
            if (auto problem = LatestVersions(settings.appLatest).problem())
              return "--app-latest: " + *problem;
            const auto holidays = holidayTableText(settings);
            if (const auto* problem = std::get_if<std::string>(&holidays))
              return "--holiday-table: " + *problem;
            return std::nullopt;
          },
          [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<PublicInfo>(c.settings());
          }};
}

}  // namespace tessaly::service
