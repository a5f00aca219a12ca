/*
 * Runs the host's commands through a CommandTable with a scripted backend and a queued executor,
 * and checks each answer together with every piece of state a command could touch: close-to-quit,
 * the pin flag and saved level, the fake window's level and flags, the registered hotkey, and the
 * HTTP requests made. Each call drains the queue and expects exactly one answer. The cases cover
 * argument checks that must leave all state as it was, the payload and package commands, the
 * worker-to-main-thread hop, pinning sequences, hotkey parsing and replacement, and reading the IP
 * location answer.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/close_policy.h"
#include "core/ip_locate.h"
#include "core/test_support.h"

namespace tessaly::host {
namespace {

using nlohmann::json;
using namespace testing;

// Scripted backend: a set windowError makes nativeWindow fail with that text, otherwise it hands
// out the fake window; quickAdds counts hotkey presses; http records requests and answers with its
// set outcome.
class Backend : public CommandBackend {
 public:
  NativeWindow nativeWindow() override {
    if (windowError) return NativeWindow::failure(*windowError);
    return NativeWindow::success(&window);
  }
  HotkeyRegistry& hotkeyRegistry() override { return hotkeys; }
  void quickAdd() override { ++quickAdds; }
  HttpTransport& transport() override { return http; }
  std::string ipLocationUrl() const override { return "http://127.0.0.1:9/ignored/path?q=1"; }
  // Never stopping, so the IP request always runs to its answer.
  bool stopping() const override { return false; }

  FakeWindow window;
  std::optional<std::string> windowError;
  FakeHotkeys hotkeys;
  int quickAdds = 0;
  FakeTransport http;
};

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() { addHostCommands(table_, state_, backend_); }

  // Calls a command and runs every queued task, as the main loop and the workers would.
  CommandResult call(std::string_view name, const json& args) {
    Answer answer;
    table_.call(name, args, answer.reply());
    executor_.drain();
    EXPECT_EQ(answer.calls, 1) << name;
    return answer.result.value_or(CommandResult::failure("<no answer>"));
  }

  QueueExecutor executor_;
  CommandTable table_{executor_};
  HostState state_;
  Backend backend_;
};

// Every observable field in one value, with defaulted ==, so a single comparison catches a change
// anywhere.
struct Snapshot {
  bool closeToQuit;
  bool windowPinned;
  std::optional<int> savedLevel;
  int level;
  unsigned flags;
  std::optional<Hotkey> hotkey;
  bool operator==(const Snapshot&) const = default;
};

// gtest finds PrintTo through argument-dependent lookup and prints each field on a mismatch; the
// hotkey shows as its key character or '-'.
void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{closeToQuit " << s.closeToQuit << ", pinned " << s.windowPinned << ", saved "
      << (s.savedLevel ? std::to_string(*s.savedLevel) : "none") << ", level " << s.level
      << ", flags " << s.flags << ", hotkey " << (s.hotkey ? s.hotkey->key : '-') << "}";
}

// Exactly one of value and error is set per case.
struct Case {
  std::string_view name;
  json args;
  std::optional<json> value;         // set when the command succeeds
  std::optional<std::string> error;  // set when it fails
};

TEST_F(CommandsTest, BadArgumentsFailBeforeAnythingChanges) {
  const std::string enabledType =
      "invalid args `enabled` for command `set_close_to_quit`: expected a boolean";
  const auto missing = [](std::string_view command, std::string_view arg) {
    return invalidArg(command, arg, "missing required argument");
  };
  // Notable cases: a required null and a text "true" fail as the wrong type, not as missing;
  // "Enabled" is missing because names are case-sensitive; {"btn": null} reports pinned as
  // missing, since a null optional counts as absent. A btn array fails the table's object check,
  // while a text width or a missing height fails the command's own check of the rectangle.
  const Case cases[] = {
      {"set_close_to_quit", {{"enabled", "yes"}}, {}, enabledType},
      {"set_close_to_quit", {{"enabled", "true"}}, {}, enabledType},
      {"set_close_to_quit", {{"enabled", 1}}, {}, enabledType},
      {"set_close_to_quit", {{"enabled", nullptr}}, {}, enabledType},
      {"set_close_to_quit", {{"enabled", json::array({true})}}, {}, enabledType},
      {"set_close_to_quit", {{"Enabled", true}}, {}, missing("set_close_to_quit", "enabled")},
      {"set_close_to_quit", json::object(), {}, missing("set_close_to_quit", "enabled")},
      {"set_close_to_quit", json(nullptr), {}, missing("set_close_to_quit", "enabled")},
      {"set_close_to_quit",
       json::array({true}),
       {},
       "invalid args for command `set_close_to_quit`: expected an object of named arguments"},
      {"pin_to_desktop",
       {{"pinned", "true"}},
       {},
       "invalid args `pinned` for command `pin_to_desktop`: expected a boolean"},
      {"pin_to_desktop", {{"btn", nullptr}}, {}, missing("pin_to_desktop", "pinned")},
      {"pin_to_desktop",
       {{"pinned", true}, {"btn", json::array({1, 2, 3, 4})}},
       {},
       "invalid args `btn` for command `pin_to_desktop`: expected an object"},
      {"pin_to_desktop",
       {{"pinned", true}, {"btn", {{"x", 1}, {"y", 2}, {"width", "30"}, {"height", 40}}}},
       {},
       "invalid args `btn` for command `pin_to_desktop`: expected numbers x, y, width and height"},
      {"pin_to_desktop",
       {{"pinned", true}, {"btn", {{"x", 1}, {"y", 2}, {"width", 30}}}},
       {},
       "invalid args `btn` for command `pin_to_desktop`: expected numbers x, y, width and height"},
      {"set_quick_add_hotkey",
       {{"hotkey", "alt+shift+d"}},
       {},
       missing("set_quick_add_hotkey", "hotkeyId")},
      {"set_quick_add_hotkey",
       {{"hotkeyId", nullptr}},
       {},
       "invalid args `hotkeyId` for command `set_quick_add_hotkey`: expected a string"},
      {"sync_reminders", json::object(), {}, missing("sync_reminders", "payload")},
      {"sync_reminders",
       {{"payload", {{"entries", json::array()}}}},
       {},
       "invalid args `payload` for command `sync_reminders`: expected a string"},
      {"update_widget",
       {{"payload", 42}},
       {},
       "invalid args `payload` for command `update_widget`: expected a string"},
      {"update_widget", json::object(), {}, missing("update_widget", "payload")},
      {"download_update_apk", json::object(), {}, missing("download_update_apk", "url")},
      {"download_update_apk",
       {{"url", false}},
       {},
       "invalid args `url` for command `download_update_apk`: expected a string"},
      {"install_update_apk", {{"url", "/tmp/t.apk"}}, {}, missing("install_update_apk", "path")},
      {"install_update_apk",
       {{"path", 7.5}},
       {},
       "invalid args `path` for command `install_update_apk`: expected a string"},
      {"ip_locate_direct",
       json::array(),
       {},
       "invalid args for command `ip_locate_direct`: expected an object of named arguments"},
      // Names are compared exactly.
      {"xyz", {{"enabled", true}}, {}, "command xyz not found"},
      {"", json::object(), {}, "command  not found"},
      {"Set_Close_To_Quit", {{"enabled", true}}, {}, "command Set_Close_To_Quit not found"},
      {"set_close_to_quit ", {{"enabled", true}}, {}, "command set_close_to_quit  not found"},
      {"set-close-to-quit", {{"enabled", true}}, {}, "command set-close-to-quit not found"},
  };
  // A hotkey is registered beforehand so the snapshot can show that a refused set_quick_add_hotkey
  // kept it.
  backend_.hotkeys.registered = parseHotkeyCandidate("alt+shift+c");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    // Every field is set away from its default before each case, so a change in any direction
    // shows in the comparison.
    state_.setCloseToQuit(true);
    state_.setWindowPinned(true);
    state_.saveLevel(3);
    backend_.window.level_ = -1;
    backend_.window.flags_ = 17;
    const Snapshot before{true, true, 3, -1, 17, backend_.hotkeys.registered};
    const CommandResult result = call(c.name, c.args);
    // On an unexpected success the streamed value shows what was answered.
    ASSERT_FALSE(result.ok()) << result.value().dump();
    EXPECT_EQ(result.error(), *c.error);
    EXPECT_EQ(
        (Snapshot{state_.closeToQuit(), state_.windowPinned(), state_.savedLevel(),
                  backend_.window.level_, backend_.window.flags_, backend_.hotkeys.registered}),
        before);
    // No request at all: the refused ip_locate_direct call never got as far as the transport.
    EXPECT_TRUE(backend_.http.requests.empty());
  }
}

TEST_F(CommandsTest, CloseToQuitFollowsTheCommandAndDecidesWhatClosingDoes) {
  // Starting state: close-to-quit off and not pinned, so closing hides.
  EXPECT_EQ(closeAction(state_.closeToQuit(), state_.windowPinned()), CloseAction::Hide);
  for (const bool enabled : {true, false, true}) {
    // The undeclared "extra" argument is ignored. After the last value, true, closing closes.
    const CommandResult result =
        call("set_close_to_quit", {{"enabled", enabled}, {"extra", "ignored"}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), json(nullptr));
    EXPECT_EQ(state_.closeToQuit(), enabled);
  }
  EXPECT_EQ(closeAction(state_.closeToQuit(), state_.windowPinned()), CloseAction::Close);
}

// The payload commands answer null for any text, even empty or invalid JSON. The package commands
// fail with a fixed text whatever url or path they get, and neither kind touches the flags.
TEST_F(CommandsTest, PayloadCommandsAnswerNullForAnyTextAndPackagesAreRefused) {
  const Case cases[] = {
      {"sync_reminders", {{"payload", R"({"entries":[{"id":1,"at":0,"body":"x"}]})"}}, nullptr, {}},
      {"sync_reminders", {{"payload", R"({"entries":[]})"}}, nullptr, {}},
      {"sync_reminders", {{"payload", ""}}, nullptr, {}},
      {"sync_reminders", {{"payload", "not json {"}}, nullptr, {}},
      {"update_widget", {{"payload", R"({"date":"2025-01-01"})"}}, nullptr, {}},
      {"update_widget", {{"payload", "not json {"}}, nullptr, {}},
      {"download_update_apk",
       {{"url", "https://example.com/t.apk"}},
       {},
       "应用内下载仅 Android 支持"},
      {"download_update_apk", {{"url", ""}}, {}, "应用内下载仅 Android 支持"},
      {"install_update_apk", {{"path", "/sdcard/t.apk"}}, {}, "应用内安装仅 Android 支持"},
      {"install_update_apk", {{"path", ""}}, {}, "应用内安装仅 Android 支持"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const CommandResult result = call(c.name, c.args);
    if (c.value) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    }
    EXPECT_FALSE(state_.closeToQuit());
    EXPECT_FALSE(state_.windowPinned());
  }
}

// Steps the queue by hand: right after the call there is no answer, one worker task and no main
// task. Running the worker queues one main-thread task and still answers nothing; only the drain
// delivers the answer.
TEST_F(CommandsTest, DownloadAndIpLocateAnswerFromAWorkerThroughTheMainThread) {
  for (const auto& [name, args] :
       {std::pair<std::string, json>{"download_update_apk", {{"url", "https://x/a.apk"}}},
        {"ip_locate_direct", json::object()}}) {
    SCOPED_TRACE(name);
    // Gives ip_locate_direct a body to read; download_update_apk ignores it.
    backend_.http.outcome = jsonBody(R"({"latitude": 1, "longitude": 2, "country_code": "cn"})");
    Answer answer;
    table_.call(name, args, answer.reply());
    EXPECT_EQ(answer.calls, 0);
    ASSERT_EQ(executor_.workers.size(), 1u);
    EXPECT_TRUE(executor_.main.empty());
    auto work = std::move(executor_.workers.front());
    executor_.workers.pop_front();
    work();
    EXPECT_EQ(answer.calls, 0) << "answered from the worker";
    ASSERT_EQ(executor_.main.size(), 1u);
    executor_.drain();
    EXPECT_EQ(answer.calls, 1);
  }
}

// Traced from level 3 and flags 4: pinning saves level 3, sets level -1 and flags 4|17 = 21;
// unpinning restores level 3, clears flags to 0 and forgets the saved level. An unpin while not
// pinned changes nothing and succeeds.
TEST_F(CommandsTest, PinningFollowsTheWindowModelAndUnpinningRestoresExactly) {
  struct Step {
    std::string_view what;
    json args;
    std::optional<std::string> windowError;  // the window system cannot give the window
    std::optional<std::string> error;        // the command's answer
    Snapshot after;
  };
  const auto pin = [](bool pinned) { return json{{"pinned", pinned}}; };
  const json withBtn = {{"pinned", true},
                        {"btn", {{"x", 8}, {"y", 4}, {"width", 24.5}, {"height", 24}}}};
  const Step steps[] = {
      // Flags set before pinning are kept while pinned and cleared by unpinning; a level above
      // normal comes back as it was.
      {"pin from a raised window", withBtn, {}, {}, {false, true, 3, -1, 4 | 17, {}}},
      {"unpin", pin(false), {}, {}, {false, false, {}, 3, 0, {}}},
      {"unpin again", pin(false), {}, {}, {false, false, {}, 3, 0, {}}},
      {"pin without a window: the window system's text",
       pin(true),
       "BadWindow",
       "BadWindow",
       {false, false, {}, 3, 0, {}}},
      {"pin without any reason given",
       pin(true),
       "",
       std::string(kNoNativeWindow),
       {false, false, {}, 3, 0, {}}},
      {"pin", pin(true), {}, {}, {false, true, 3, -1, 17, {}}},
      // Pinning twice saves the pinned level over the first one.
      {"pin again", pin(true), {}, {}, {false, true, -1, -1, 17, {}}},
      {"unpin without a window: only the flag",
       pin(false),
       "gone",
       {},
       {false, false, -1, -1, 17, {}}},
      {"unpin", pin(false), {}, {}, {false, false, {}, -1, 0, {}}},
  };
  // Starting window before the first step: level 3, flags 4.
  backend_.window.level_ = 3;
  backend_.window.flags_ = 4;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    backend_.windowError = step.windowError;
    const CommandResult result = call("pin_to_desktop", step.args);
    if (step.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *step.error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), json(nullptr));
    }
    EXPECT_EQ((Snapshot{state_.closeToQuit(),
                        state_.windowPinned(),
                        state_.savedLevel(),
                        backend_.window.level_,
                        backend_.window.flags_,
                        {}}),
              step.after);
    // Whatever close-to-quit says, a pinned window ignores the close; unpinned, the flag alone
    // chooses between Hide and Close.
    EXPECT_EQ(closeAction(false, state_.windowPinned()),
              step.after.windowPinned ? CloseAction::Ignore : CloseAction::Hide);
    EXPECT_EQ(closeAction(true, state_.windowPinned()),
              step.after.windowPinned ? CloseAction::Ignore : CloseAction::Close);
  }
}

// Only the four exact lowercase texts parse. Spaces, upper case, another order, another key or
// modifier, extra characters and an empty text are all refused.
TEST(HotkeyCandidates, ExactlyTheFourTextsParse) {
  const struct {
    std::string_view text;
    std::optional<Hotkey> keys;
  } cases[] = {
      {"alt+shift+c", Hotkey{false, true, true, 'c'}},
      {"alt+shift+d", Hotkey{false, true, true, 'd'}},
      {"ctrl+shift+c", Hotkey{true, false, true, 'c'}},
      {"ctrl+shift+d", Hotkey{true, false, true, 'd'}},
      {"Alt + Shift + C", {}},
      {"ALT+SHIFT+C", {}},
      {"alt+shift+C", {}},
      {"shift+alt+c", {}},
      {"alt+shift+e", {}},
      {"ctrl+alt+c", {}},
      {"cmd+shift+c", {}},
      {"alt+shift+c ", {}},
      {" alt+shift+c", {}},
      {"alt+shift+", {}},
      {"alt+shift+cc", {}},
      {"", {}},
      {std::string_view("alt+shift+c\0", 12), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHotkeyCandidate(c.text), c.keys);
  }
  EXPECT_EQ(kDefaultHotkey, "alt+shift+c");
}

// Each accepted candidate unregisters the old hotkey first, so unregisterCalls grows by one per
// step except the refused label. A failed unregister keeps the old hotkey (ctrlD), while a failed
// register leaves none; both errors carry the window system's text after a fixed prefix.
TEST_F(CommandsTest, HotkeysAreReplacedAndFailuresSayWhereTheyStopped) {
  const Hotkey altC{false, true, true, 'c'};
  const Hotkey ctrlD{true, false, true, 'd'};
  struct Step {
    std::string_view candidate;
    std::optional<std::string> unregisterError;
    std::optional<std::string> registerError;
    std::optional<std::string> error;
    std::optional<Hotkey> registered;  // afterwards
    int unregisterCalls;               // in total
  };
  const Step steps[] = {
      {"alt+shift+c", {}, {}, {}, altC, 1},
      // A label is not a candidate: nothing is removed, the hotkey stays.
      {"Alt + Shift + C", {}, {}, "不支持的热键候选：Alt + Shift + C", altC, 1},
      {"ctrl+shift+d", {}, {}, {}, ctrlD, 2},
      {"alt+shift+c", "X error", {}, "注销旧热键失败：X error", ctrlD, 3},
      // Taken by another program: the old one is gone and no hotkey is left.
      {"alt+shift+c", {}, "BadAccess", "注册热键失败（可能被其它应用占用）：BadAccess", {}, 4},
      {"alt+shift+c", {}, {}, {}, altC, 5},
      // Applying the registered one again removes and registers it again.
      {"alt+shift+c", {}, {}, {}, altC, 6},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.candidate);
    backend_.hotkeys.unregisterError = step.unregisterError;
    backend_.hotkeys.registerError = step.registerError;
    const CommandResult result = call("set_quick_add_hotkey", {{"hotkeyId", step.candidate}});
    if (step.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *step.error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), json(nullptr));
    }
    EXPECT_EQ(backend_.hotkeys.registered, step.registered);
    EXPECT_EQ(backend_.hotkeys.unregisterCalls, step.unregisterCalls);
  }
  // The last registration's press handler calls backend quickAdd, so two presses count 2.
  ASSERT_TRUE(backend_.hotkeys.onPress);
  backend_.hotkeys.onPress();
  backend_.hotkeys.onPress();
  EXPECT_EQ(backend_.quickAdds, 2);
}

// Traced rules: the country code is upper-cased ("Us" becomes "US"), whole numbers come back as
// doubles (40 becomes 40.0), a non-boolean success is ignored, and the status code is not
// consulted (503 still answers). success false fails even with coordinates, and any member of the
// wrong type fails with the malformed text.
TEST_F(CommandsTest, IpLocateReadsTheServicesAnswer) {
  const std::string malformed(kIpLocateMalformed);
  const struct {
    std::string_view what;
    HttpOutcome outcome;
    std::optional<json> value;
    // Failures are matched as prefixes because JSON parse and overflow texts continue past the
    // part compared here.
    std::string error;  // a prefix when value is not set
  } cases[] = {
      {"whole answer",
       jsonBody(R"({"success": true, "latitude": 31.2304, "longitude": 121.4737,
                    "country_code": "cn", "city": "Shanghai"})"),
       json{{"latitude", 31.2304}, {"longitude", 121.4737}, {"country_code", "CN"}},
       {}},
      {"whole numbers, no success member",
       jsonBody(R"({"latitude": 40, "longitude": -74, "country_code": "Us"})"),
       json{{"latitude", 40.0}, {"longitude", -74.0}, {"country_code", "US"}},
       {}},
      {"success that is not a boolean is ignored",
       jsonBody(R"({"success": "false", "latitude": 1.5, "longitude": 2.5, "country_code": ""})"),
       json{{"latitude", 1.5}, {"longitude", 2.5}, {"country_code", ""}},
       {}},
      {"an error status with a good body still answers",
       HttpOutcome::success(
           HttpResponse{503, "", {}, R"({"latitude": 1, "longitude": 2, "country_code": "jp"})"}),
       json{{"latitude", 1.0}, {"longitude", 2.0}, {"country_code", "JP"}},
       {}},
      {"success false",
       jsonBody(R"({"success": false, "message": "reserved range"})"),
       {},
       malformed},
      {"success false with coordinates",
       jsonBody(R"({"success": false, "latitude": 1, "longitude": 2, "country_code": "CN"})"),
       {},
       malformed},
      {"coordinates as texts",
       jsonBody(R"({"latitude": "31.2", "longitude": "121.4", "country_code": "CN"})"),
       {},
       malformed},
      {"no country", jsonBody(R"({"latitude": 31.2, "longitude": 121.4})"), {}, malformed},
      {"country as a number",
       jsonBody(R"({"latitude": 1, "longitude": 2, "country_code": 86})"),
       {},
       malformed},
      {"coordinate out of range of a double",
       jsonBody(R"({"latitude": 1e999, "longitude": 2, "country_code": "CN"})"),
       {},
       "[json.exception.out_of_range.406] number overflow"},
      {"null coordinate",
       jsonBody(R"({"latitude": null, "longitude": 2, "country_code": "CN"})"),
       {},
       malformed},
      {"an array", jsonBody("[31.2, 121.4]"), {}, malformed},
      {"not JSON", jsonBody("<html>rate limited</html>"), {}, "[json.exception.parse_error.101]"},
      {"empty body", jsonBody(""), {}, "[json.exception.parse_error.101]"},
      {"transport failure",
       HttpOutcome::failure("Couldn't connect to server"),
       {},
       "Couldn't connect to server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.http.outcome = c.outcome;
    backend_.http.requests.clear();
    // The undeclared "ignored" argument has no effect on the request.
    const CommandResult result = call("ip_locate_direct", {{"ignored", 1}});
    if (c.value) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result.ok()) << result.value().dump();
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
    // Every case makes exactly one request: a GET to the origin only, with no proxy, an 8 second
    // timeout and no body, whatever the answer turns out to be.
    ASSERT_EQ(backend_.http.requests.size(), 1u);
    const HttpRequest& request = backend_.http.requests.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.text(), "http://127.0.0.1:9/");
    EXPECT_FALSE(request.useProxy);
    EXPECT_EQ(request.timeout, std::chrono::seconds(8));
    EXPECT_FALSE(request.body.has_value());
  }
}

}  // namespace
}  // namespace tessaly::host
