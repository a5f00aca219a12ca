#include "shell/service_root.h"

#include <stdexcept>

namespace tessaly::service {

ServiceRoot::ServiceRoot(const Settings& settings, ServiceOverrides overrides)
    : settings_(settings),
      ownRandom_(overrides.random ? nullptr : std::make_unique<SodiumRandom>()),
      clock_(overrides.clock ? *overrides.clock : systemClock_),
      random_(overrides.random ? *overrides.random : *ownRandom_) {
  const auto modules = serviceModules();
  for (const ModuleDefinition& m : modules) {
    if (!m.checkSettings) continue;
    if (const auto problem = m.checkSettings(settings_)) throw std::runtime_error(*problem);
  }
  workers_ = std::make_unique<WorkerPool>(settings_.effectiveWorkers());
  database_ = Database::open(settings_.effectiveDatabaseUrl(), settings_.effectiveDbConnections());
  database_->migrate(collectMigrations(modules));

  Mailer* mailer = overrides.mailer;
  if (!mailer) {
    if (settings_.smtpHost.empty()) {
      ownMailer_ = std::make_unique<OutboxMailer>(settings_.outboxDir(), settings_.mailFrom, clock_,
                                                  random_);
    } else {
      SmtpSettings smtp{settings_.smtpHost,     settings_.smtpPort, settings_.smtpUser,
                        settings_.smtpPassword, settings_.mailFrom, settings_.smtpSecurity};
      smtp.timeoutSeconds = settings_.smtpTimeoutSeconds;
      smtp.abandon = workers_->stopToken();
      ownMailer_ = std::make_unique<SmtpMailer>(std::move(smtp), clock_, random_);
    }
    mailer = ownMailer_.get();
  }
  context_ = std::make_unique<ModuleContext>(
      settings_, ModuleParts{database_.get(), &clock_, &random_, mailer,
                             overrides.accountPolicy.value_or(AccountPolicy{})});
  app_ = std::make_unique<App>(StaticFiles(settings_.webDir), buildModules(modules, *context_));
}

ServiceRoot::~ServiceRoot() {
  workers_->stop();
}

}  // namespace tessaly::service
