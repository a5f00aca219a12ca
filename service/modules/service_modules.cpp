#include <algorithm>
#include <stdexcept>

#include "modules/service_module.h"

namespace tessaly::service {

// Each defined in its own file under modules/.
ModuleDefinition publicInfoModule();
ModuleDefinition accountsModule();
ModuleDefinition workspacesModule();
ModuleDefinition searchModule();
ModuleDefinition liveModule();
ModuleDefinition syncModule();
ModuleDefinition classConfigModule();
ModuleDefinition assistantModule();
ModuleDefinition feedModule();

std::span<const ModuleDefinition> serviceModules() {
  // Built in this order: a module may use what one before it published (the accounts module
  // publishes who a token belongs to, the workspaces module which scopes an account may use, the
  // search module the index that synchronisation keeps current, the live module the notifier
  // that synchronisation tells of every committed push).
  static const ModuleDefinition modules[] = {
      publicInfoModule(), accountsModule(),    workspacesModule(), searchModule(), liveModule(),
      syncModule(),       classConfigModule(), assistantModule(),  feedModule(),
  };
  return modules;
}

const ModuleDefinition& serviceModule(std::string_view name) {
  for (const ModuleDefinition& m : serviceModules())
    if (m.name == name) return m;
  throw std::logic_error("no service module named " + std::string(name));
}

std::vector<Migration> collectMigrations(std::span<const ModuleDefinition> modules) {
  std::vector<Migration> all;
  for (const ModuleDefinition& m : modules)
    all.insert(all.end(), m.migrations.begin(), m.migrations.end());
  std::sort(all.begin(), all.end(),
            [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int expected = static_cast<int>(i) + 1;
    if (all[i].version == expected) continue;
    throw std::logic_error(all[i].version < expected
                               ? "two migrations are numbered " + std::to_string(all[i].version)
                               : "no migration is numbered " + std::to_string(expected));
  }
  return all;
}

std::vector<Migration> serviceMigrations() {
  return collectMigrations(serviceModules());
}

std::vector<std::unique_ptr<ServiceModule>> buildModules(std::span<const ModuleDefinition> modules,
                                                         ModuleContext& context) {
  std::vector<std::unique_ptr<ServiceModule>> built;
  for (const ModuleDefinition& m : modules) built.push_back(m.build(context));
  return built;
}

namespace {

template <class T>
T& required(T* part, const char* name) {
  if (!part)
    throw std::logic_error(std::string("a module needs the ") + name + ", which is not given");
  return *part;
}

}  // namespace

Database& ModuleContext::database() const {
  return required(parts_.database, "database");
}

const Clock& ModuleContext::clock() const {
  return required(parts_.clock, "clock");
}

Random& ModuleContext::random() const {
  return required(parts_.random, "randomness");
}

Mailer& ModuleContext::mailer() const {
  return required(parts_.mailer, "mailer");
}

AccountService& ModuleContext::accounts() const {
  if (!accounts_) throw std::logic_error("a module needs the accounts module listed before it");
  return *accounts_;
}

const WorkspaceAccess& ModuleContext::workspaces() const {
  if (!workspaces_) throw std::logic_error("a module needs the workspaces module listed before it");
  return *workspaces_;
}

}  // namespace tessaly::service
