/*
 * Tests that the platform services, reached only through the command table, check their arguments
 * before touching the platform, carry HTTP requests on the executor and cancel them by id, and let
 * the page read or write only the paths that a matching dialog returned. The fixture registers the
 * services once in its constructor. `call` runs a command and drains the executor so its single
 * answer exists before it is checked. `start` leaves a dialog pending until the test invokes the
 * callback that FakePlatform captured. Separate tests cover the opener's scheme rules and the
 * base64 and UTF-8 helpers.
 */
#include "core/services.h"

#include <gtest/gtest.h>

#include <map>

#include "core/opener.h"
#include "core/test_support.h"

namespace tessaly::host {
namespace {

using nlohmann::json;
using namespace testing;

// A platform that records what it was asked and keeps dialogs open until the test answers them.
class FakePlatform : public PlatformServices {
 public:
  // Both permission methods return the same field, so a test sets `permission` once and the
  // is-granted and request commands see the same decision. Asking does not change it; nullopt is
  // the undecided case.
  std::optional<bool> notificationPermission() override { return permission; }
  std::optional<bool> requestNotificationPermission() override { return permission; }
  // Records the notification before returning `notifyError`, so a failing delivery still shows up
  // in `shown`; the last test relies on this to see all three notifications.
  std::optional<std::string> notify(const std::string& title, const std::string& body) override {
    shown.push_back({title, body});
    return notifyError;
  }
  // Always succeeds. The recorded uri shows whether a call got past validation and reached the
  // platform.
  std::optional<std::string> openExternally(const std::string& uri) override {
    opened.push_back(uri);
    return std::nullopt;
  }
  // Reads the flag that setLaunchAtLogin writes, so enable, disable and is-enabled round trip
  // through one bool starting at false.
  Outcome<bool> launchAtLogin() override { return Outcome<bool>::success(autostart); }
  std::optional<std::string> setLaunchAtLogin(bool enabled) override {
    autostart = enabled;
    return std::nullopt;
  }
  // Each dialog stores `done` instead of calling it, so the dialog stays open until the test calls
  // answerMessage, answerOpen or answerSave. A later dialog of the same kind replaces the stored
  // callback.
  void showMessageDialog(const MessageDialogRequest& request,
                         std::function<void(bool)> done) override {
    messages.push_back(request);
    answerMessage = std::move(done);
  }
  void showOpenDialog(const OpenDialogRequest& request,
                      std::function<void(std::vector<std::string>)> done) override {
    opens.push_back(request);
    answerOpen = std::move(done);
  }
  void showSaveDialog(const SaveDialogRequest& request,
                      std::function<void(std::optional<std::string>)> done) override {
    saves.push_back(request);
    answerSave = std::move(done);
  }
  // Assigning the map entry replaces any earlier contents, as the interface requires, so each
  // write in the write table sees only the bytes it wrote.
  std::optional<std::string> writeFile(const std::string& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return std::nullopt;
  }
  // Fails the test if the services ever pass a limit other than kMaxReadBytes. A path absent from
  // `files` fails with "no such file", which fs_read_file passes to the page unchanged.
  Outcome<std::string> readFile(const std::string& path, std::size_t maxBytes) override {
    EXPECT_EQ(maxBytes, kMaxReadBytes);
    const auto found = files.find(path);
    if (found == files.end()) return Outcome<std::string>::failure("no such file");
    return Outcome<std::string>::success(found->second);
  }
  // IsMaximized answers true and IsFullscreen false so the two commands can be told apart. Every
  // operation is appended in call order, which the window test compares against.
  Outcome<json> window(WindowOperation operation) override {
    windowCalls.push_back(operation);
    if (operation == WindowOperation::IsMaximized) return Outcome<json>::success(true);
    if (operation == WindowOperation::IsFullscreen) return Outcome<json>::success(false);
    return Outcome<json>::success(nullptr);
  }

  std::optional<bool> permission;
  std::optional<std::string> notifyError;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<std::string> opened;
  bool autostart = false;
  std::vector<MessageDialogRequest> messages;
  std::vector<OpenDialogRequest> opens;
  std::vector<SaveDialogRequest> saves;
  std::function<void(bool)> answerMessage;
  std::function<void(std::vector<std::string>)> answerOpen;
  std::function<void(std::optional<std::string>)> answerSave;
  std::map<std::string, std::string> files;
  std::vector<WindowOperation> windowCalls;
};

// The services are registered in the constructor body, which runs after every member is built, so
// the platform, transport, allow list and state exist by then. `table_` must stay declared after
// `executor_` because it is constructed from it.
class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() { addPlatformServices(table_, platform_, http_, allowList_, state_); }

  // Draining runs whatever the table queued on the executor, such as the http_fetch worker, before
  // the answer is read. Expecting exactly one reply catches a command that answers twice or never.
  // A missing answer becomes the failure "<no answer>", so later checks compare error text instead
  // of reading an empty optional.
  CommandResult call(std::string_view name, const json& args = json::object()) {
    Answer answer;
    table_.call(name, args, answer.reply());
    executor_.drain();
    EXPECT_EQ(answer.calls, 1) << name;
    return answer.result.value_or(CommandResult::failure("<no answer>"));
  }

  // Starts a call that waits for the user; the answer arrives when the test answers the dialog.
  Answer& start(std::string_view name, const json& args) {
    // `pending_` is a deque so the reference returned for an earlier pending call stays valid when
    // later calls are added. The Answer must outlive the reply, because the dialog's callback
    // answers into it after start returns.
    pending_.emplace_back();
    table_.call(name, args, pending_.back().reply());
    return pending_.back();
  }

  QueueExecutor executor_;
  CommandTable table_{executor_};
  FakePlatform platform_;
  FakeTransport http_;
  RouteAllowList allowList_{"http://127.0.0.1:8787/api/v1"};
  ServiceState state_;
  std::deque<Answer> pending_;
};

// Each case gives the exact error text. Most take the form "invalid args `name` for command `cmd`:
// reason". The opener's scheme refusal and the unknown command have their own wording.
TEST_F(ServicesTest, ArgumentsAreCheckedBeforeThePlatformIsAsked) {
  const struct {
    std::string_view name;
    json args;
    std::string error;
  } cases[] = {
      {"http_fetch", json::object(),
       "invalid args `url` for command `http_fetch`: missing required argument"},
      {"http_fetch",
       {{"url", 5}},
       "invalid args `url` for command `http_fetch`: expected a string"},
      {"http_fetch",
       {{"url", "http://127.0.0.1/"}, {"headers", json::array()}},
       "invalid args `headers` for command `http_fetch`: expected an object"},
      {"http_fetch",
       {{"url", "http://127.0.0.1/"}, {"timeoutMs", "1000"}},
       "invalid args `timeoutMs` for command `http_fetch`: expected a number"},
      {"http_cancel", json::object(),
       "invalid args `requestId` for command `http_cancel`: missing required argument"},
      {"notification_notify",
       {{"body", "x"}},
       "invalid args `title` for command `notification_notify`: missing required argument"},
      {"notification_notify",
       {{"title", "t"}, {"body", 1}},
       "invalid args `body` for command `notification_notify`: expected a string"},
      {"opener_open_url",
       {{"url", json::object()}},
       "invalid args `url` for command `opener_open_url`: expected a string"},
      {"opener_open_url",
       {{"url", "file:///etc/passwd"}},
       "only http and https addresses open in the browser: file:///etc/passwd"},
      {"opener_open_url",
       {{"url", "mailto:a@b.example"}},
       "only http and https addresses open in the browser: mailto:a@b.example"},
      {"dialog_message",
       {{"title", "t"}},
       "invalid args `message` for command `dialog_message`: missing required argument"},
      {"dialog_message",
       {{"message", "m"}, {"kind", "fatal"}},
       "invalid args `kind` for command `dialog_message`: expected \"info\", \"warning\" or "
       "\"error\""},
      {"dialog_message",
       {{"message", "m"}, {"buttons", "yes"}},
       "invalid args `buttons` for command `dialog_message`: expected \"ok\", \"okCancel\" or "
       "\"yesNo\""},
      {"dialog_save",
       {{"defaultName", "../.bashrc"}},
       "invalid args `defaultName` for command `dialog_save`: expected a file name without a "
       "folder"},
      {"dialog_save",
       {{"defaultName", "/etc/x"}},
       "invalid args `defaultName` for command `dialog_save`: expected a file name without a "
       "folder"},
      {"dialog_save",
       {{"defaultName", ".."}},
       "invalid args `defaultName` for command `dialog_save`: expected a file name without a "
       "folder"},
      {"dialog_save",
       {{"filters", {{{"name", "JSON"}, {"extensions", {"*.json"}}}}}},
       "invalid args `filters` for command `dialog_save`: expected at most 32 {name, extensions} "
       "with extensions such as \"json\""},
      {"dialog_open",
       {{"filters", {{{"name", "JSON"}, {"extensions", json::array()}}}}},
       "invalid args `filters` for command `dialog_open`: expected at most 32 {name, extensions} "
       "with extensions such as \"json\""},
      {"dialog_open",
       {{"filters", {"json"}}},
       "invalid args `filters` for command `dialog_open`: expected at most 32 {name, extensions} "
       "with extensions such as \"json\""},
      {"dialog_open",
       {{"multiple", "yes"}},
       "invalid args `multiple` for command `dialog_open`: expected a boolean"},
      {"fs_write_file",
       {{"path", "/tmp/x"}},
       "invalid args `contents` for command `fs_write_file`: missing required argument"},
      {"fs_write_file",
       {{"path", "/tmp/x"}, {"contents", "x"}, {"encoding", "latin1"}},
       "invalid args `encoding` for command `fs_write_file`: expected \"utf8\" or \"base64\""},
      {"fs_read_file",
       {{"path", 1}},
       "invalid args `path` for command `fs_read_file`: expected a string"},
      {"window_set_fullscreen", json::object(),
       "invalid args `fullscreen` for command `window_set_fullscreen`: missing required argument"},
      {"window_fly", json::object(), "command window_fly not found"},
  };
  // The trace labels a failure with the command and its arguments, since every case runs through
  // the same assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const CommandResult result = call(c.name, c.args);
    // Printing the value shows what came back when a case was wrongly accepted.
    ASSERT_FALSE(result.ok()) << result.value().dump();
    EXPECT_EQ(result.error(), c.error);
  }
  // Nothing reached the transport or the platform, which shows that every case was refused by
  // validation before any platform call.
  EXPECT_TRUE(http_.requests.empty());
  EXPECT_TRUE(platform_.shown.empty());
  EXPECT_TRUE(platform_.opened.empty());
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.saves.empty());
  EXPECT_TRUE(platform_.opens.empty());
  EXPECT_TRUE(platform_.windowCalls.empty());
  // A dialog command refused by validation must not leave the flag set, or every later dialog
  // would be refused as if one were still open.
  EXPECT_FALSE(state_.dialogOpen);
}

// The request goes through `call`, whose drain runs the worker. The response headers arrive as an
// array of [name, value] pairs.
TEST_F(ServicesTest, TheRouteCarriesCheckedRequestsOnAWorkerAndRefusesOthers) {
  http_.outcome = HttpOutcome::success(
      HttpResponse{201, "Created", {{"content-type", "application/json"}}, R"({"a":1})"});
  const CommandResult carried = call("http_fetch", {{"url", "http://LOCALHOST:3000/x#frag"},
                                                    {"method", "put"},
                                                    {"headers", {{"X-Trace", "1"}}},
                                                    {"body", "{}"},
                                                    {"timeoutMs", 2500}});
  ASSERT_TRUE(carried.ok()) << carried.error();
  EXPECT_EQ(carried.value(), (json{{"status", 201},
                                   {"statusText", "Created"},
                                   {"headers", json::array({{"content-type", "application/json"}})},
                                   {"body", R"({"a":1})"}}));
  ASSERT_EQ(http_.requests.size(), 1u);
  // The address reaches the transport normalised: the host lower-cased and the fragment dropped.
  // The method is upper-cased, and timeoutMs 2500 becomes 2500 ms.
  EXPECT_EQ(http_.requests[0].url.text(), "http://localhost:3000/x");
  EXPECT_EQ(http_.requests[0].method, "PUT");
  EXPECT_EQ(http_.requests[0].timeout, std::chrono::milliseconds(2500));

  // The refusal comes before the transport. The transport's own failure text is then passed
  // through unchanged.
  const CommandResult refused = call("http_fetch", {{"url", "https://example.com/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("the native HTTP route refuses https://example.com/"));
  http_.outcome = HttpOutcome::failure("Timeout was reached");
  const CommandResult failed = call("http_fetch", {{"url", "http://127.0.0.1:9/"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Timeout was reached");
  // Two requests, the carried one and the timed-out one; the refused address never reached the
  // transport.
  EXPECT_EQ(http_.requests.size(), 2u);
}

// The transport's `during` hook runs while the request is in flight and is given a probe that
// reports cancellation. Cancelling an unknown id (r2) answers false and leaves r1 running.
// Cancelling r1 answers true, and the probe then reports it.
TEST_F(ServicesTest, TheRouteCancelsARunningRequestByItsId) {
  bool sawCancel = false;
  http_.during = [&](const std::function<bool()>& cancelled) {
    EXPECT_FALSE(cancelled());
    Answer other;
    table_.call("http_cancel", {{"requestId", "r2"}}, other.reply());
    // The http_cancel results are read without draining, so the test expects http_cancel to answer
    // synchronously from inside the worker.
    EXPECT_EQ(other.result->value(), json(false));
    table_.call("http_cancel", {{"requestId", "r1"}}, other.reply());
    EXPECT_EQ(other.result->value(), json(true));
    sawCancel = cancelled();
  };
  // The transport reports a failure, and the fetch answers with that failure.
  http_.outcome = HttpOutcome::failure("Callback aborted");
  const CommandResult result =
      call("http_fetch", {{"url", "http://127.0.0.1:9/"}, {"requestId", "r1"}});
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(result.ok());
  // A finished request is no longer running, so cancelling r1 again answers false.
  EXPECT_EQ(call("http_cancel", {{"requestId", "r1"}}).value(), json(false));
}

// Before any save dialog the page cannot write, and the refusal names the path.
TEST_F(ServicesTest, FilesAreWrittenOnlyWhereTheUserSaid) {
  // Nothing was chosen yet.
  const CommandResult early =
      call("fs_write_file", {{"path", "/home/u/b.json"}, {"contents", "x"}});
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(),
            "the page may write only a file the user chose in a save dialog: /home/u/b.json");

  const json filters = {{{"name", "JSON 备份"}, {"extensions", {"json"}}}};
  // The save stays unanswered (calls == 0) until answerSave runs. The filter, including its
  // non-ASCII name, reaches the platform unchanged.
  Answer& save = start("dialog_save", {{"defaultName", "tessaly-export-20250101-0930.json"},
                                       {"title", "保存"},
                                       {"filters", filters}});
  EXPECT_EQ(save.calls, 0);
  ASSERT_EQ(platform_.saves.size(), 1u);
  EXPECT_EQ(platform_.saves[0].defaultName, "tessaly-export-20250101-0930.json");
  EXPECT_EQ(platform_.saves[0].filters, (std::vector<FileFilter>{{"JSON 备份", {"json"}}}));
  // A second dialog waits for the first.
  const CommandResult second = call("dialog_open", json::object());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "另一个对话框尚未关闭");
  EXPECT_TRUE(platform_.opens.empty());

  // Answering with a path completes the save call with that path and grants writing to it.
  platform_.answerSave("/home/u/b.json");
  ASSERT_EQ(save.calls, 1);
  EXPECT_EQ(save.result->value(), "/home/u/b.json");

  // `written` is what the fake file holds after the row runs. The bad base64 row fails, yet the
  // file still holds the previous row's bytes, so a failed decode does not touch the file. The
  // paths with "/../u/" and "//" name the same file as the granted one but differ in text, and
  // both are refused. So is another file in the same folder.
  const struct {
    json args;
    std::optional<std::string> written;  // the file's bytes afterwards, when it was written
    std::string error;
  } writes[] = {
      {{{"path", "/home/u/b.json"}, {"contents", "{\"tasks\":[]}"}}, "{\"tasks\":[]}", ""},
      {{{"path", "/home/u/b.json"}, {"contents", "AP8Q"}, {"encoding", "base64"}},
       std::string("\x00\xff\x10", 3),
       ""},
      {{{"path", "/home/u/b.json"}, {"contents", "AP8"}, {"encoding", "base64"}},
       std::string("\x00\xff\x10", 3),
       "invalid args `contents` for command `fs_write_file`: expected base64 text"},
      {{{"path", "/home/u/../u/b.json"}, {"contents", "x"}},
       {},
       "the page may write only a file the user chose in a save dialog: /home/u/../u/b.json"},
      {{{"path", "/home/u//b.json"}, {"contents", "x"}},
       {},
       "the page may write only a file the user chose in a save dialog: /home/u//b.json"},
      {{{"path", "/home/u/.bashrc"}, {"contents", "x"}},
       {},
       "the page may write only a file the user chose in a save dialog: /home/u/.bashrc"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.args.dump());
    const CommandResult result = call("fs_write_file", w.args);
    EXPECT_EQ(result.ok(), w.error.empty());
    if (!result.ok()) {
      EXPECT_EQ(result.error(), w.error);
    }
    const std::string path = w.args["path"];
    if (w.written) {
      EXPECT_EQ(platform_.files.at(path), *w.written);
    } else {
      EXPECT_FALSE(platform_.files.contains(path));
    }
  }

  // A cancelled dialog grants nothing and answers null.
  Answer& cancelled = start("dialog_save", json::object());
  // Cancelling answers null, clears dialogOpen, and grants nothing.
  platform_.answerSave(std::nullopt);
  EXPECT_EQ(cancelled.result->value(), json(nullptr));
  EXPECT_FALSE(state_.dialogOpen);
  // Reading needs an open dialog's answer, not a save dialog's.
  const CommandResult read = call("fs_read_file", {{"path", "/home/u/b.json"}});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            "the page may read only a file the user chose in an open dialog: /home/u/b.json");
}

// A single choice answers a string, a multiple choice a list, and an empty list null. Every
// returned path is granted for reading, even one the fake has no file for. Reading that one passes
// the grant check and fails at the platform with "no such file".
TEST_F(ServicesTest, OpenDialogsGrantReadingWhatWasChosen) {
  platform_.files["/d/a.csv"] = "\xef\xbb\xbf标题,日期\r\n";
  platform_.files["/d/b.bin"] = std::string("\xff\xfe\x00", 3);

  Answer& one =
      start("dialog_open", {{"filters", {{{"name", "备份"}, {"extensions", {"json", "csv"}}}}}});
  // `multiple` defaults to false when absent.
  EXPECT_FALSE(platform_.opens.back().multiple);
  platform_.answerOpen({"/d/a.csv"});
  EXPECT_EQ(one.result->value(), "/d/a.csv");

  Answer& many = start("dialog_open", {{"multiple", true}});
  EXPECT_TRUE(platform_.opens.back().multiple);
  platform_.answerOpen({"/d/b.bin", "/d/missing"});
  EXPECT_EQ(many.result->value(), json({"/d/b.bin", "/d/missing"}));

  Answer& none = start("dialog_open", {{"multiple", true}});
  platform_.answerOpen({});
  EXPECT_EQ(none.result->value(), json(nullptr));

  // The default utf8 encoding returns the contents byte for byte, line ending included.
  EXPECT_EQ(call("fs_read_file", {{"path", "/d/a.csv"}}).value(), "\xef\xbb\xbf标题,日期\r\n");
  // The same binary file, read as base64, succeeds as encoded text. Read as utf8 it is refused,
  // with the path in the error.
  EXPECT_EQ(call("fs_read_file", {{"path", "/d/b.bin"}, {"encoding", "base64"}}).value(), "//4A");
  EXPECT_EQ(call("fs_read_file", {{"path", "/d/b.bin"}}).error(),
            "the file is not UTF-8 text: /d/b.bin");
  EXPECT_EQ(call("fs_read_file", {{"path", "/d/missing"}}).error(), "no such file");
  EXPECT_EQ(call("fs_read_file", {{"path", "/d/other.csv"}}).error(),
            "the page may read only a file the user chose in an open dialog: /d/other.csv");
  // An open dialog grants reading only; writing the same path is still refused.
  EXPECT_FALSE(call("fs_write_file", {{"path", "/d/a.csv"}, {"contents", ""}}).ok())
      << "an open dialog does not grant writing";
}

// String arguments map onto MessageKind and MessageButtons, with buttons defaulting to Ok when
// absent. The bool passed to the callback becomes the command's answer.
TEST_F(ServicesTest, MessageDialogsAnswerWhetherTheUserConfirmed) {
  Answer& failed =
      start("dialog_message", {{"title", "操作失败"},
                               {"message", "切换桌面钉选失败：无法获取 macOS 窗口句柄"},
                               {"kind", "error"},
                               {"okLabel", "知道了"}});
  ASSERT_EQ(platform_.messages.size(), 1u);
  const MessageDialogRequest& shown = platform_.messages[0];
  EXPECT_EQ(shown.title, "操作失败");
  EXPECT_EQ(shown.kind, MessageKind::Error);
  EXPECT_EQ(shown.buttons, MessageButtons::Ok);
  EXPECT_EQ(shown.okLabel, "知道了");
  platform_.answerMessage(true);
  EXPECT_EQ(failed.result->value(), json(true));

  Answer& asked =
      start("dialog_message", {{"message", "继续？"}, {"buttons", "yesNo"}, {"kind", "warning"}});
  EXPECT_EQ(platform_.messages[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(platform_.messages[1].kind, MessageKind::Warning);
  platform_.answerMessage(false);
  EXPECT_EQ(asked.result->value(), json(false));
}

// A decision of true answers true and "granted", false answers false and "denied", and nullopt
// answers null and "prompt".
TEST_F(ServicesTest, NotificationPermissionAndDelivery) {
  const struct {
    std::optional<bool> decision;
    json granted;
    json requested;
  } cases[] = {
      {true, true, "granted"}, {false, false, "denied"}, {std::nullopt, nullptr, "prompt"}};
  for (const auto& c : cases) {
    platform_.permission = c.decision;
    EXPECT_EQ(call("notification_is_permission_granted").value(), c.granted);
    EXPECT_EQ(call("notification_request_permission").value(), c.requested);
  }
  EXPECT_EQ(call("notification_notify", {{"title", "Tessaly 提醒"}, {"body", "买菜"}}).value(),
            json(nullptr));
  // A missing body reaches the platform as an empty string, as the last check shows.
  EXPECT_EQ(call("notification_notify", {{"title", "Tessaly 提醒"}}).value(), json(nullptr));
  platform_.notifyError = "no notification service";
  // The platform's failure text becomes the command's error unchanged.
  EXPECT_EQ(call("notification_notify", {{"title", "t"}}).error(), "no notification service");
  EXPECT_EQ(platform_.shown, (std::vector<std::pair<std::string, std::string>>{
                                 {"Tessaly 提醒", "买菜"}, {"Tessaly 提醒", ""}, {"t", ""}}));
}

// The app commands answer fixed text. Autostart starts false and follows each enable and disable.
TEST_F(ServicesTest, AppLaunchAtLoginOpenerAndWindow) {
  EXPECT_EQ(call("app_version").value(), "0.2.7");
  EXPECT_EQ(call("app_name").value(), "Tessaly");
  EXPECT_EQ(call("app_identifier").value(), "com.tessaly.app");

  EXPECT_EQ(call("autostart_is_enabled").value(), json(false));
  EXPECT_TRUE(call("autostart_enable").ok());
  EXPECT_EQ(call("autostart_is_enabled").value(), json(true));
  EXPECT_TRUE(call("autostart_disable").ok());
  EXPECT_EQ(call("autostart_is_enabled").value(), json(false));

  // The opener hands the address to the platform unchanged, fragment included, unlike http_fetch,
  // which drops it.
  EXPECT_TRUE(call("opener_open_url", {{"url", "https://tessaly.example/download#mac"}}).ok());
  EXPECT_EQ(platform_.opened, std::vector<std::string>{"https://tessaly.example/download#mac"});

  EXPECT_EQ(call("window_is_maximized").value(), json(true));
  EXPECT_EQ(call("window_is_fullscreen").value(), json(false));
  // The fullscreen flag picks EnterFullscreen for true and LeaveFullscreen for false. Each window
  // command reaches the platform once, in call order.
  EXPECT_EQ(call("window_set_fullscreen", {{"fullscreen", true}}).value(), json(nullptr));
  EXPECT_EQ(call("window_set_fullscreen", {{"fullscreen", false}}).value(), json(nullptr));
  EXPECT_EQ(call("window_close").value(), json(nullptr));
  EXPECT_EQ(platform_.windowCalls, (std::vector<WindowOperation>{
                                       WindowOperation::IsMaximized, WindowOperation::IsFullscreen,
                                       WindowOperation::EnterFullscreen,
                                       WindowOperation::LeaveFullscreen, WindowOperation::Close}));
}

// A page command may open only http and https. A link click may also open mailto and tel. The
// scheme comes back lower-cased, and nullopt means refused. An address with nothing after the
// scheme, no "//", no host, whitespace or a control character, or a scheme starting with a digit
// is refused either way.
TEST(Opener, OnlyWebMailAndPhoneAddressesLeaveTheWebView) {
  const struct {
    std::string_view uri;
    std::optional<std::string> command;
    std::optional<std::string> click;
  } cases[] = {
      {"https://tessaly.example/a?b#c", "https", "https"},
      {"HTTP://tessaly.example", "http", "http"},
      {"mailto:help@tessaly.example", {}, "mailto"},
      {"tel:+86-10-1234", {}, "tel"},
      {"mailto:", {}, {}},
      {"https:tessaly.example", {}, {}},
      {"https:///etc/passwd", {}, {}},
      {"https://", {}, {}},
      {"file:///etc/passwd", {}, {}},
      {"javascript:alert(1)", {}, {}},
      {"tessaly://app/notes", {}, {}},
      {"sms:10086", {}, {}},
      {"https://a.example/\nb", {}, {}},
      {"https://a.example/ b", {}, {}},
      {"1http://a.example/", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(externalScheme(c.uri, OpenSource::Command), c.command);
    EXPECT_EQ(externalScheme(c.uri, OpenSource::LinkClick), c.click);
  }
}

// Padding is required, and canonical means the unused low bits of the last character must be zero,
// so "Zh==" and "Zm9=" are refused. Whitespace, '-', padding in the middle or at the start, and
// padding alone are refused as well.
TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {"日历", "5pel5Y6G"},
  };
  for (const auto& [bytes, text] : pairs) {
    EXPECT_EQ(encodeBase64(bytes), text);
    EXPECT_EQ(decodeBase64(text), bytes);
  }
  for (const std::string_view bad : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v\n",
                                     "Zh==", "Zm9=", "Zm 9v", "Zm9-", "====", "=Zg="}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decodeBase64(bad), std::nullopt);
  }
}

// The empty string and multi-byte text pass. The bad cases include a sequence cut short and a
// continuation byte after ASCII.
TEST(Utf8, OnlyWellFormedTextPasses) {
  for (const std::string_view good : {"", "abc", "标题", "\xf0\x9f\x93\x85", "\xef\xbb\xbf"}) {
    EXPECT_TRUE(isValidUtf8(good)) << good;
  }
  for (const std::string_view bad : {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                                     "\xf4\x90\x80\x80", "\xe6\x97", "a\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad));
  }
}

}  // namespace
}  // namespace tessaly::host
