// tessaly-server: the account service. See --help for its settings.
#include <filesystem>
#include <iostream>
#include <variant>

#include "api/app.h"
#include "config/settings.h"
#include "http/server.h"
#include "store/sqlite.h"

using namespace tessaly::service;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = parseSettings(args, processEnvironment());
  if (const auto* help = std::get_if<SettingsHelp>(&parsed)) {
    std::cout << help->text;
    return 0;
  }
  if (const auto* error = std::get_if<SettingsError>(&parsed)) {
    std::cerr << "tessaly-server: " << error->message << '\n';
    return 2;
  }
  const Settings& settings = std::get<Settings>(parsed);
  try {
    const std::string url = settings.effectiveDatabaseUrl();
    if (url.rfind("sqlite:", 0) != 0) {
      std::cerr << "tessaly-server: this build serves only sqlite: databases\n";
      return 2;
    }
    SqliteDatabase db(sqlitePathFromUrl(url));
    db.migrate(sqliteMigrations());

    StaticFiles files(settings.webDir);
    if (!settings.webDir.empty() && !files.enabled())
      std::cerr << "tessaly-server: no interface build at " << settings.webDir
                << "; serving the API only\n";
    const App app(settings, std::move(files));
    HttpServer server(
        [&app](const HttpRequest& r) { return app.handleRequest(r); },
        ServerLimits{settings.bodyLimitBytes, std::chrono::seconds(settings.readTimeoutSeconds),
                     settings.threads});
    const auto port = server.start(settings.listenHost, settings.listenPort);
    const bool v6 = settings.listenHost.find(':') != std::string::npos;
    std::cout << "tessaly-server: listening on http://"
              << (v6 ? "[" + settings.listenHost + "]" : settings.listenHost) << ':' << port
              << "/ (database " << url << ", schema " << db.schemaVersion() << ")" << std::endl;
    server.runUntilSignal();
    std::cout << "tessaly-server: stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaly-server: " << e.what() << '\n';
    return 1;
  }
}
