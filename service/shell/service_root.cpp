#include "shell/service_root.h"

#include <stdexcept>

namespace tessaly::service {

ServiceRoot::ServiceRoot(const Settings& settings, ServiceOverrides overrides)
    : settings_(settings),
      ownRandom_(overrides.random ? nullptr : std::make_unique<SodiumRandom>()),
      clock_(overrides.clock ? *overrides.clock : systemClock_),
      random_(overrides.random ? *overrides.random : *ownRandom_) {
  if (const auto problem = LatestVersions(settings_.appLatest).problem())
    throw std::runtime_error("--app-latest: " + *problem);
  database_ = Database::open(settings_.effectiveDatabaseUrl(), settings_.effectiveDbConnections());
  database_->migrate(serviceMigrations());

  Mailer* mailer = overrides.mailer;
  if (!mailer) {
    if (settings_.smtpHost.empty()) {
      ownMailer_ = std::make_unique<OutboxMailer>(settings_.outboxDir(), settings_.mailFrom, clock_,
                                                  random_);
    } else {
      ownMailer_ = std::make_unique<SmtpMailer>(
          SmtpSettings{settings_.smtpHost, settings_.smtpPort, settings_.smtpUser,
                       settings_.smtpPassword, settings_.mailFrom, settings_.smtpSecurity},
          clock_, random_);
    }
    mailer = ownMailer_.get();
  }
  limiter_ = std::make_unique<RateLimiter>(*database_, clock_, settings_.rateLimitScale);
  captcha_ = std::make_unique<CaptchaService>(*database_, clock_, random_, *limiter_);
  accounts_ =
      std::make_unique<AccountService>(*database_, clock_, random_, *mailer, *limiter_, *captcha_,
                                       overrides.accountPolicy.value_or(AccountPolicy{}));
  workspaces_ = std::make_unique<NoWorkspaces>();
  const SyncContext sync{*database_, clock_, random_, *workspaces_};
  records_ = std::make_unique<RecordStore>(sync);
  history_ = std::make_unique<HistoryStore>(sync);
  classConfigs_ = std::make_unique<ClassConfigStore>(*database_, clock_, random_);
  app_ = std::make_unique<App>(settings_, StaticFiles(settings_.webDir),
                               AppParts{accounts_.get(), captcha_.get(), records_.get(),
                                        history_.get(), classConfigs_.get()});
}

ServiceRoot::~ServiceRoot() = default;

}  // namespace tessaly::service
