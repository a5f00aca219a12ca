#include "core/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaly::host {
namespace {

using nlohmann::json;

struct Snapshot {
  bool closeToQuit;
  bool windowPinned;
  std::optional<int> savedLevel;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const HostState& state) {
  return {state.closeToQuit(), state.windowPinned(), state.savedLevel()};
}

void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{closeToQuit " << s.closeToQuit << ", pinned " << s.windowPinned << ", level "
      << (s.savedLevel ? std::to_string(*s.savedLevel) : "none") << "}";
}

struct Case {
  std::string_view name;
  json args;
  std::optional<json> value;         // set when the command succeeds
  std::optional<std::string> error;  // set when it fails
};

// Runs each case from both values of CLOSE_TO_QUIT, with the rest of the state set, and checks
// the answer and that nothing but what the command owns changed.
void runCases(std::initializer_list<Case> cases,
              bool (*closeToQuitAfter)(const Case&, bool before)) {
  for (const Case& c : cases) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " " + c.args.dump() + " from closeToQuit " +
                   (before ? "true" : "false"));
      HostState state;
      state.setCloseToQuit(before);
      state.setWindowPinned(true);
      state.saveLevel(3);
      Snapshot want = snapshot(state);
      want.closeToQuit = closeToQuitAfter(c, before);

      const CommandResult result = dispatch(state, c.name, c.args);
      if (c.value) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value(), *c.value);
      } else {
        ASSERT_FALSE(result.ok()) << result.value().dump();
        EXPECT_EQ(result.error(), *c.error);
      }
      EXPECT_EQ(snapshot(state), want);
    }
  }
}

bool unchanged(const Case&, bool before) {
  return before;
}

TEST(Commands, SetCloseToQuitStoresTheFlag) {
  runCases(
      {
          {"set_close_to_quit", {{"enabled", true}}, json(nullptr), {}},
          {"set_close_to_quit", {{"enabled", false}}, json(nullptr), {}},
          {"set_close_to_quit", {{"enabled", true}, {"extra", "ignored"}}, json(nullptr), {}},
      },
      [](const Case& c, bool) { return c.args.at("enabled").get<bool>(); });
}

TEST(Commands, BadArgumentsFailBeforeTheCommandRuns) {
  const std::string enabledType =
      "invalid args `enabled` for command `set_close_to_quit`: expected a boolean";
  runCases(
      {
          {"set_close_to_quit", {{"enabled", "yes"}}, {}, enabledType},
          {"set_close_to_quit", {{"enabled", "true"}}, {}, enabledType},
          {"set_close_to_quit", {{"enabled", 1}}, {}, enabledType},
          {"set_close_to_quit", {{"enabled", nullptr}}, {}, enabledType},
          {"set_close_to_quit", {{"enabled", json::array({true})}}, {}, enabledType},
          {"set_close_to_quit",
           {{"Enabled", true}},
           {},
           "invalid args `enabled` for command `set_close_to_quit`: missing required argument"},
          {"set_close_to_quit",
           json::object(),
           {},
           "invalid args `enabled` for command `set_close_to_quit`: missing required argument"},
          {"set_close_to_quit",
           json(nullptr),
           {},
           "invalid args `enabled` for command `set_close_to_quit`: missing required argument"},
          {"set_close_to_quit",
           json::array({true}),
           {},
           "invalid args for command `set_close_to_quit`: expected an object of named arguments"},
          {"set_close_to_quit",
           json(true),
           {},
           "invalid args for command `set_close_to_quit`: expected an object of named arguments"},
          {"sync_reminders",
           json::object(),
           {},
           "invalid args `payload` for command `sync_reminders`: missing required argument"},
          {"sync_reminders",
           {{"payload", {{"reminders", json::array()}}}},
           {},
           "invalid args `payload` for command `sync_reminders`: expected a string"},
          {"update_widget",
           {{"payload", 42}},
           {},
           "invalid args `payload` for command `update_widget`: expected a string"},
          {"update_widget",
           json::object(),
           {},
           "invalid args `payload` for command `update_widget`: missing required argument"},
          {"download_update_apk",
           json::object(),
           {},
           "invalid args `url` for command `download_update_apk`: missing required argument"},
          {"download_update_apk",
           {{"url", false}},
           {},
           "invalid args `url` for command `download_update_apk`: expected a string"},
          {"install_update_apk",
           {{"url", "/tmp/tessaly.apk"}},
           {},
           "invalid args `path` for command `install_update_apk`: missing required argument"},
          {"install_update_apk",
           {{"path", 7.5}},
           {},
           "invalid args `path` for command `install_update_apk`: expected a string"},
      },
      &unchanged);
}

TEST(Commands, PayloadCommandsDiscardAnyText) {
  runCases(
      {
          {"sync_reminders", {{"payload", R"({"reminders":[]})"}}, json(nullptr), {}},
          {"sync_reminders", {{"payload", ""}}, json(nullptr), {}},
          {"sync_reminders", {{"payload", "not json {"}}, json(nullptr), {}},
          {"update_widget", {{"payload", R"({"today":[]})"}}, json(nullptr), {}},
          {"update_widget", {{"payload", ""}}, json(nullptr), {}},
          {"update_widget", {{"payload", "not json {"}}, json(nullptr), {}},
      },
      &unchanged);
}

TEST(Commands, UpdatePackageCommandsAlwaysRefuse) {
  runCases(
      {
          {"download_update_apk",
           {{"url", "https://example.com/tessaly-0.2.8.apk"}},
           {},
           "应用内下载仅 Android 支持"},
          {"download_update_apk", {{"url", ""}}, {}, "应用内下载仅 Android 支持"},
          {"install_update_apk",
           {{"path", "/sdcard/tessaly.apk"}},
           {},
           "应用内安装仅 Android 支持"},
          {"install_update_apk", {{"path", ""}}, {}, "应用内安装仅 Android 支持"},
      },
      &unchanged);
}

TEST(Commands, UnknownNamesAreRejected) {
  runCases(
      {
          {"xyz", {{"enabled", true}}, {}, "command xyz not found"},
          {"", json::object(), {}, "command  not found"},
          {"Set_Close_To_Quit", {{"enabled", true}}, {}, "command Set_Close_To_Quit not found"},
          {"set_close_to_quit ", {{"enabled", true}}, {}, "command set_close_to_quit  not found"},
          {"set-close-to-quit", {{"enabled", true}}, {}, "command set-close-to-quit not found"},
      },
      &unchanged);
}

}  // namespace
}  // namespace tessaly::host
