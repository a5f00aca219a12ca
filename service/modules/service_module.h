// The service as a list of feature modules. A module is one file under modules/ that declares
// everything its feature adds to the service: its schema changes (numbered migrations), its
// endpoints (quick or slow, api/router.h), what it checks in the settings before the service
// starts, and how it is built from the service's shared parts. The one list of modules is
// serviceModules() in modules/service_modules.cpp; the composition root (shell/service_root.h)
// migrates the database with collectMigrations() of that list and builds each module in order.
//
//   ModuleDefinition notesModule() {
//     static const Migration migrations[] = {{5, "CREATE TABLE notes (…)"}};
//     return {"notes", migrations, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule>
//     {
//       return std::make_unique<NotesModule>(c.database(), c.accounts());
//     }};
//   }
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_service.h"
#include "accounts/mailer.h"
#include "api/router.h"
#include "config/settings.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"
#include "sync/access.h"
#include "sync/record_index.h"

namespace tessaly::service {

class ChangeNotifier;

// The shared parts a module may be built from; each may be absent.
struct ModuleParts {
  Database* database = nullptr;
  const Clock* clock = nullptr;
  Random* random = nullptr;
  Mailer* mailer = nullptr;
  AccountPolicy accountPolicy;
};

// What modules are built from. Parts a module asks for and the service does not have (the
// transport tests build the public module alone, without a database) are a programming error:
// the accessor throws std::logic_error naming the part.
class ModuleContext {
 public:
  explicit ModuleContext(const Settings& settings, ModuleParts parts = {})
      : settings_(settings), parts_(std::move(parts)) {}

  const Settings& settings() const { return settings_; }
  Database& database() const;
  const Clock& clock() const;
  Random& random() const;
  Mailer& mailer() const;
  const AccountPolicy& accountPolicy() const { return parts_.accountPolicy; }

  // Who a bearer token belongs to: published by the accounts module for the modules listed after
  // it.
  AccountService& accounts() const;
  void publishAccounts(AccountService& accounts) { accounts_ = &accounts; }
  bool hasAccounts() const { return accounts_ != nullptr; }

  // Which scopes of synchronised records an account may use: published by the workspaces module
  // for the synchronisation module listed after it.
  const WorkspaceAccess& workspaces() const;
  void publishWorkspaces(const WorkspaceAccess& access) { workspaces_ = &access; }

  // The index every written record version is handed to (sync/record_index.h): published by the
  // search module for the synchronisation module listed after it; null when none is.
  const RecordIndex* recordIndex() const { return recordIndex_; }
  void publishRecordIndex(const RecordIndex& index) { recordIndex_ = &index; }

  // Whom a committed push is announced to (live/notifier.h): published by the live module for the
  // synchronisation module listed after it; null when none is.
  const ChangeNotifier* changeNotifier() const { return changeNotifier_; }
  void publishChangeNotifier(const ChangeNotifier& notifier) { changeNotifier_ = &notifier; }

 private:
  const Settings& settings_;
  ModuleParts parts_;
  AccountService* accounts_ = nullptr;
  const WorkspaceAccess* workspaces_ = nullptr;
  const RecordIndex* recordIndex_ = nullptr;
  const ChangeNotifier* changeNotifier_ = nullptr;
};

// A built module: it owns its stores and answers its endpoints.
class ServiceModule {
 public:
  virtual ~ServiceModule() = default;
  virtual void addRoutes(Router& router) = 0;
};

struct ModuleDefinition {
  std::string_view name;
  // The schema changes of the module. Versions are one sequence shared by all modules (1, 2, 3, …
  // without gaps) in the order they were written: a new migration takes the next free number,
  // whichever module it belongs to. A migration never changes once it has shipped.
  std::span<const Migration> migrations;
  // Checks the settings the module reads before the database is opened; the reason when one
  // cannot work. May be null.
  std::optional<std::string> (*checkSettings)(const Settings&) = nullptr;
  // Builds the module after the database is migrated.
  std::function<std::unique_ptr<ServiceModule>(ModuleContext&)> build;
};

// The service's modules, in the order they are built.
std::span<const ModuleDefinition> serviceModules();
// The module of that name in serviceModules(); throws std::logic_error when there is none.
const ModuleDefinition& serviceModule(std::string_view name);

// Every migration of the modules in version order, whatever the order of the modules. Throws
// std::logic_error when two migrations share a version or a version is missing, so a numbering
// mistake stops the start instead of leaving a migration unapplied.
std::vector<Migration> collectMigrations(std::span<const ModuleDefinition> modules);
// collectMigrations(serviceModules()).
std::vector<Migration> serviceMigrations();

// Builds the modules in order.
std::vector<std::unique_ptr<ServiceModule>> buildModules(std::span<const ModuleDefinition> modules,
                                                         ModuleContext& context);

}  // namespace tessaly::service
