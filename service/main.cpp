// tessaly-server: the account service. See --help for its settings.
#include <filesystem>
#include <iostream>
#include <variant>

#include "config/settings.h"
#include "http/server.h"
#include "shell/service_root.h"

using namespace tessaly::service;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = parseSettings(args, processEnvironment());
  // Help text goes to stdout with status 0, and a settings error goes to stderr with status 2,
  // before any database or socket is opened.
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
    ServiceRoot root(settings);
    // A configured web directory without a usable build is only warned about, and the API is
    // served regardless.
    if (!settings.webDir.empty() && !StaticFiles(settings.webDir).enabled())
      std::cerr << "tessaly-server: no interface build at " << settings.webDir
                << "; serving the API only\n";
    // The slow-request predicate comes from the app, so those routes run on root's worker pool
    // instead of the connection threads.
    HttpServer server(
        [&root](const HttpRequest& r) { return root.app().handleRequest(r); },
        ServerLimits{settings.bodyLimitBytes, std::chrono::seconds(settings.readTimeoutSeconds),
                     settings.effectiveThreads()},
        SlowRequests{&root.workers(),
                     [&root](const HttpRequest& r) { return root.app().isSlow(r); }});
    const auto port = server.start(settings.listenHost, settings.listenPort);
    // An IPv6 literal contains a colon and is bracketed in the printed URL, for example "::1"
    // becomes "[::1]".
    const bool v6 = settings.listenHost.find(':') != std::string::npos;
    std::cout << "tessaly-server: listening on http://"
              << (v6 ? "[" + settings.listenHost + "]" : settings.listenHost) << ':' << port
              << "/ (database " << redactDatabaseUrl(settings.effectiveDatabaseUrl()) << ", schema "
              << root.database().schemaVersion() << ", mail "
              << (settings.smtpHost.empty() ? "to " + settings.outboxDir()
                                            : "via " + settings.smtpHost)
              << ")" << std::endl;
    // Blocks until a signal arrives. Server and root are then destroyed in reverse order, the
    // server first.
    server.runUntilSignal();
    std::cout << "tessaly-server: stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    // Any exception during startup or running ends the process with status 1, apart from the
    // settings errors above.
    std::cerr << "tessaly-server: " << e.what() << '\n';
    return 1;
  }
}
