// Everything one running service is made of, built from the settings in dependency order: the
// database (migrated), the mailer, the rate limiter, the captcha, the accounts and the App that
// answers requests. main() and the tests build the service the same way; tests swap in their
// own clock, randomness, mailer or account policy.
#pragma once

#include <memory>
#include <optional>

#include "accounts/account_service.h"
#include "accounts/captcha.h"
#include "accounts/mailer.h"
#include "accounts/rate_limiter.h"
#include "api/app.h"
#include "config/settings.h"
#include "modules/class_config.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"
#include "sync/access.h"
#include "sync/history.h"
#include "sync/record_store.h"

namespace tessaly::service {

struct ServiceOverrides {
  const Clock* clock = nullptr;
  Random* random = nullptr;
  Mailer* mailer = nullptr;
  std::optional<AccountPolicy> accountPolicy;
};

class ServiceRoot {
 public:
  // Opens and migrates the database; throws with a reason when a setting cannot work.
  explicit ServiceRoot(const Settings& settings, ServiceOverrides overrides = {});
  ~ServiceRoot();

  const Settings& settings() const { return settings_; }
  Database& database() { return *database_; }
  AccountService& accounts() { return *accounts_; }
  CaptchaService& captcha() { return *captcha_; }
  RecordStore& records() { return *records_; }
  HistoryStore& history() { return *history_; }
  ClassConfigStore& classConfigs() { return *classConfigs_; }
  const App& app() const { return *app_; }

 private:
  const Settings settings_;
  SystemClock systemClock_;
  std::unique_ptr<Random> ownRandom_;
  const Clock& clock_;
  Random& random_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<Mailer> ownMailer_;
  std::unique_ptr<RateLimiter> limiter_;
  std::unique_ptr<CaptchaService> captcha_;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<WorkspaceAccess> workspaces_;
  std::unique_ptr<RecordStore> records_;
  std::unique_ptr<HistoryStore> history_;
  std::unique_ptr<ClassConfigStore> classConfigs_;
  std::unique_ptr<App> app_;
};

}  // namespace tessaly::service
