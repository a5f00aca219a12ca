// The whole of what the service answers, as one function of the request: the API under
// /api/v1, cross-origin rules, and the interface's files at /. The network server only moves
// bytes; every decision is here and is tested without a socket.
#pragma once

#include "accounts/account_service.h"
#include "accounts/captcha.h"
#include "api/latest_versions.h"
#include "api/router.h"
#include "api/static_files.h"
#include "config/settings.h"
#include "http/message.h"
#include "modules/class_config.h"
#include "sync/history.h"
#include "sync/record_store.h"

namespace tessaly::service {

inline constexpr std::string_view kApiBase = "/api/v1";

// The services the endpoints answer from. Without accounts (transport tests) only the public
// endpoints and the files are served.
struct AppParts {
  AccountService* accounts = nullptr;
  CaptchaService* captcha = nullptr;
  RecordStore* records = nullptr;
  HistoryStore* history = nullptr;
  ClassConfigStore* classConfigs = nullptr;
};

class App {
 public:
  App(const Settings& settings, StaticFiles files, AppParts parts = {});

  HttpResponse handleRequest(const HttpRequest& request) const;

 private:
  HttpResponse route(const HttpRequest& request) const;

  const Settings& settings_;
  StaticFiles files_;
  LatestVersions latest_;
  Router router_;
};

// Endpoint groups; each adds its routes to the router.
void addPublicSettingsRoutes(Router& router, const Settings& settings,
                             const LatestVersions& latest);
void addAccountRoutes(Router& router, AccountService& accounts, CaptchaService& captcha);
void addSyncRoutes(Router& router, AccountService& accounts, RecordStore& records,
                   HistoryStore& history);
void addClassConfigRoutes(Router& router, AccountService& accounts, ClassConfigStore& configs);

}  // namespace tessaly::service
