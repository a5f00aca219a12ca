// The module list against databases that already exist: migration numbers and texts never change,
// the order of application is the version order whatever the order of the modules, and a module
// added later brings only its own migrations.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/secrets.h"
#include "modules/service_module.h"
#include "testing/api_fixture.h"

namespace tessaly::service {
namespace {

using testing::TestBackend;

std::string fingerprint(const Migration& m) {
  std::string text = m.sql;
  text += '\0';
  if (m.postgres) text += m.postgres;
  return sha256Hex(text);
}

// Installed databases hold these versions in schema_migrations, applied from exactly these texts
// (SHA-256 of the SQLite text, a NUL and the PostgreSQL text). A changed number or text would
// leave existing databases behind or apply a change twice: amend with a new migration instead.
TEST(ServiceModules, ShippedMigrationsKeepTheirNumbersAndTexts) {
  const struct {
    int version;
    const char* module;
    const char* sha256;
  } shipped[] = {
      {1, "public", "499cf9251758a0e4290a9f462b10eea270f06a2bf4fbd722202eb715a00c64f5"},
      {2, "accounts", "15e3bef70c31c231c270145439fb07f343c1f1b7d8ed2d80a8703af7016533d9"},
      {3, "sync", "5441fd1edae789c0b5d4eab2cdfc8b70254516a2fe270fa40d0142cfad4fca26"},
      {4, "class_config", "6589a319a988b23eaaafbf064f89562f1fafcce5f99879ef3b12944a5970719b"},
      {5, "workspaces", "f3b305d786246edfeb230db4cdb3a68e1d27591a9593fe8037a6bd82c3ebea63"},
      {6, "sync", "c77bdb5a97cb89c1e1a0f4b374fa235beb87475b42fea6f1dea674db891eee14"},
      {7, "search", "a2dc0c236aab939ac80d7d851c05641ec34631db3446db40251e0f402d30df97"},
      {8, "assistant", "3c50fe14dfb7d8b08b81e620317dfffb42207177b9c88c0b56a1f078cbdc4cd7"},
      {9, "feed", "d17cd94f673d72b73a00813088ac8516b9e1efecaf5a05c97c65974ea2b5337a"},
  };
  const std::vector<Migration> all = serviceMigrations();
  ASSERT_GE(all.size(), std::size(shipped));
  for (const auto& s : shipped) {
    SCOPED_TRACE(s.version);
    const ModuleDefinition& module = serviceModule(s.module);
    const auto it = std::find_if(module.migrations.begin(), module.migrations.end(),
                                 [&](const Migration& m) { return m.version == s.version; });
    ASSERT_NE(it, module.migrations.end());
    EXPECT_EQ(fingerprint(*it), s.sha256);
    EXPECT_EQ(all[static_cast<std::size_t>(s.version - 1)].version, s.version);
  }
}

std::unique_ptr<ServiceModule> unused(ModuleContext&) {
  return nullptr;
}

TEST(ServiceModules, MigrationsRunInVersionOrderWhateverTheModuleOrder) {
  const Migration a[] = {{1, "CREATE TABLE a (x INTEGER)"}, {4, "CREATE TABLE d (x INTEGER)"}};
  const Migration b[] = {{3, "CREATE TABLE c (x INTEGER)"}, {2, "CREATE TABLE b (x INTEGER)"}};
  const ModuleDefinition forward[] = {{"a", a, nullptr, unused}, {"b", b, nullptr, unused}};
  const ModuleDefinition backward[] = {{"b", b, nullptr, unused}, {"a", a, nullptr, unused}};
  auto versions = [](std::span<const ModuleDefinition> modules) {
    std::vector<int> out;
    for (const Migration& m : collectMigrations(modules)) out.push_back(m.version);
    return out;
  };
  EXPECT_EQ(versions(forward), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(versions(backward), (std::vector<int>{1, 2, 3, 4}));

  // Numbering mistakes stop the start: a later migration would otherwise hide a missing one.
  const Migration twice[] = {{2, "CREATE TABLE e (x INTEGER)"}};
  const Migration gap[] = {{6, "CREATE TABLE f (x INTEGER)"}};
  const ModuleDefinition clash[] = {
      {"a", a, nullptr, unused}, {"b", b, nullptr, unused}, {"c", twice, nullptr, unused}};
  const ModuleDefinition hole[] = {
      {"a", a, nullptr, unused}, {"b", b, nullptr, unused}, {"c", gap, nullptr, unused}};
  EXPECT_THROW(collectMigrations(clash), std::logic_error);
  EXPECT_THROW(collectMigrations(hole), std::logic_error);
  EXPECT_NO_THROW(serviceMigrations());
}

TEST(ServiceModules, AModuleNeedingAnotherListedAfterItDoesNotBuild) {
  const Settings settings;
  ModuleContext context(settings);
  EXPECT_THROW(serviceModule("sync").build(context), std::logic_error);
  EXPECT_THROW(serviceModule("accounts").build(context), std::logic_error);  // no database
  EXPECT_NE(serviceModule("public").build(context), nullptr);
}

class ExistingDatabase : public ::testing::TestWithParam<TestBackend> {
 protected:
  testing::TempDir dir_;
};

// A database the service migrated before keeps what it has: nothing is applied twice, and a
// module added afterwards brings only its own migration.
TEST_P(ExistingDatabase, StartsCleanlyAndTakesOnlyNewMigrations) {
  const std::string url = testing::freshDatabaseUrl(GetParam(), dir_.path());
  const auto shipped = serviceMigrations();
  {
    auto db = Database::open(url);
    db->migrate(shipped);
    // Marks what a second application would destroy or duplicate.
    db->run("INSERT INTO service_meta (key, value) VALUES ('probe', 'kept')");
    db->run("UPDATE schema_migrations SET applied_at = 7");
  }
  {
    // The whole service starts on it.
    Settings settings;
    settings.dataDir = (dir_.path() / "data").string();
    settings.databaseUrl = url;
    settings.webDir.clear();
    ServiceRoot root(settings);
    EXPECT_EQ(root.database().schemaVersion(), shipped.back().version);
  }
  const int next = shipped.back().version + 1;
  const Migration added[] = {{next, "CREATE TABLE later_feature (id TEXT PRIMARY KEY)"}};
  std::vector<ModuleDefinition> modules(serviceModules().begin(), serviceModules().end());
  modules.push_back({"later", added, nullptr, unused});
  auto db = Database::open(url);
  db->migrate(collectMigrations(modules));
  EXPECT_EQ(db->schemaVersion(), next);
  EXPECT_EQ(db->run("SELECT value FROM service_meta WHERE key = 'probe'").first().text(0), "kept");
  EXPECT_EQ(db->run("SELECT COUNT(*) FROM service_meta").first().integer(0), 2);
  EXPECT_EQ(
      db->run("SELECT COUNT(*) FROM schema_migrations WHERE applied_at = 7").first().integer(0),
      static_cast<std::int64_t>(shipped.size()));
  EXPECT_EQ(db->run("SELECT COUNT(*) FROM later_feature").first().integer(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExistingDatabase,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         testing::backendTestName);

}  // namespace
}  // namespace tessaly::service
