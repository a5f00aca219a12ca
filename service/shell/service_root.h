// Everything one running service is made of, built from the settings in dependency order: the
// worker pool for slow requests, the database (migrated with every module's migrations), the
// mailer, the modules of modules/service_modules.cpp and the App that answers with their
// endpoints. main() and the tests build the service the same way; tests swap in their own clock,
// randomness, mailer or account policy.
#pragma once

#include <memory>
#include <optional>

#include "accounts/account_service.h"
#include "accounts/mailer.h"
#include "api/app.h"
#include "config/settings.h"
#include "modules/service_module.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "shell/worker_pool.h"
#include "store/database.h"

namespace tessaly::service {

struct ServiceOverrides {
  const Clock* clock = nullptr;
  Random* random = nullptr;
  Mailer* mailer = nullptr;
  std::optional<AccountPolicy> accountPolicy;
};

class ServiceRoot {
 public:
  // Checks the settings, opens and migrates the database and builds the modules; throws with a
  // reason when a setting cannot work.
  explicit ServiceRoot(const Settings& settings, ServiceOverrides overrides = {});
  // Stops the worker pool before the modules its jobs use go.
  ~ServiceRoot();

  const Settings& settings() const { return settings_; }
  Database& database() { return *database_; }
  AccountService& accounts() { return context_->accounts(); }
  // Where the server runs slow requests; stopping it also abandons mail that is still being sent.
  WorkerPool& workers() { return *workers_; }
  const App& app() const { return *app_; }

 private:
  const Settings settings_;
  SystemClock systemClock_;
  std::unique_ptr<Random> ownRandom_;
  const Clock& clock_;
  Random& random_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<Mailer> ownMailer_;
  std::unique_ptr<ModuleContext> context_;
  std::unique_ptr<App> app_;
};

}  // namespace tessaly::service
