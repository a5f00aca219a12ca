// The host's table against core/commands.json, the list the interface's typed command map
// (web/src/platform/hostCommands.ts) is checked against as well: a command added, renamed or given
// other arguments on one side only fails here or there.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/command_table.h"
#include "core/commands.h"
#include "core/services.h"
#include "core/test_support.h"

namespace tessaly::test_paths {
// Path of the shared command list that the test reads.
extern const char* const kCommandsJson;  // core/commands.json
}

namespace tessaly::host {
namespace {

using nlohmann::json;
using namespace testing;

// Platform services that do nothing. They exist only so addPlatformServices can register its
// entries; the test reads names and parameters and calls no entry.
class IdlePlatform : public PlatformServices {
 public:
  std::optional<bool> notificationPermission() override { return std::nullopt; }
  std::optional<bool> requestNotificationPermission() override { return std::nullopt; }
  std::optional<std::string> notify(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> openExternally(const std::string&) override { return std::nullopt; }
  Outcome<bool> launchAtLogin() override { return Outcome<bool>::success(false); }
  std::optional<std::string> setLaunchAtLogin(bool) override { return std::nullopt; }
  void showMessageDialog(const MessageDialogRequest&, std::function<void(bool)>) override {}
  void showOpenDialog(const OpenDialogRequest&,
                      std::function<void(std::vector<std::string>)>) override {}
  void showSaveDialog(const SaveDialogRequest&,
                      std::function<void(std::optional<std::string>)>) override {}
  std::optional<std::string> writeFile(const std::string&, std::string_view) override {
    return std::nullopt;
  }
  Outcome<std::string> readFile(const std::string&, std::size_t) override {
    return Outcome<std::string>::failure("idle");
  }
  Outcome<json> window(WindowOperation) override { return Outcome<json>::success(nullptr); }
};

// Renders a parameter in the form commands.json uses: a required string gives "string", an
// optional object gives "object?".
std::string argType(const Parameter& param) {
  std::string text;
  switch (param.type) {
    case ArgType::Boolean:
      text = "boolean";
      break;
    case ArgType::Number:
      text = "number";
      break;
    case ArgType::String:
      text = "string";
      break;
    case ArgType::Object:
      text = "object";
      break;
    case ArgType::Array:
      text = "array";
      break;
  }
  return param.required ? text : text + "?";
}

TEST(CommandMap, TheHostsTableIsTheSharedList) {
  std::ifstream file(test_paths::kCommandsJson);
  ASSERT_TRUE(file) << "cannot read " << test_paths::kCommandsJson;
  std::stringstream text;
  text << file.rdbuf();
  // Parsing with exceptions off yields a discarded value on bad JSON, which is not an object, so
  // the assertion below reports the file instead of throwing.
  const json listed = json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(listed.is_object()) << test_paths::kCommandsJson << " is not a JSON object";

  QueueExecutor executor;
  CommandTable table(executor);
  HostState state;
  WindowlessBackend backend;
  IdlePlatform platform;
  FakeTransport transport;
  // The transport, allow list and service state are needed only to register the services.
  const RouteAllowList allowList("http://127.0.0.1:8787/api/v1");
  ServiceState services;
  addHostCommands(table, state, backend);
  addPlatformServices(table, platform, transport, allowList, services);

  // Builds {name: {arg: type}} from the table, for example "pin_to_desktop" maps to {"pinned":
  // "boolean", "btn": "object?"}.
  json declared = json::object();
  table.forEachEntry([&](std::string_view name, const std::vector<Parameter>& params) {
    // find returns the first entry with a name, so a second one with the same name could never be
    // called; it is reported here rather than silently overwriting the first in the map.
    EXPECT_FALSE(declared.contains(name)) << "two entries named " << name;
    json args = json::object();
    for (const Parameter& param : params) args[std::string(param.name)] = argType(param);
    declared[std::string(name)] = std::move(args);
  });

  // Both directions are checked: this loop catches entries missing from the file and differing
  // arguments, and the next one catches names listed only in the file.
  for (const auto& [name, args] : declared.items()) {
    if (!listed.contains(name)) {
      ADD_FAILURE() << name << " is in the host's table but not in commands.json";
    } else {
      EXPECT_EQ(args, listed[name]) << "the arguments of " << name << " differ";
    }
  }
  for (const auto& [name, args] : listed.items()) {
    EXPECT_TRUE(declared.contains(name)) << name << " is in commands.json but not in the table";
  }
}

}  // namespace
}  // namespace tessaly::host
