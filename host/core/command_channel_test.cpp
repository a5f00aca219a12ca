/*
 * Drives answerCommandMessage with the real host commands over a windowless backend and a queued
 * executor. It compares the exact reply objects and whether the close-to-quit flag changed. After
 * each message the queue is drained, so commands that answer from a worker have replied before the
 * list of replies is compared.
 */
#include "core/command_channel.h"

#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/test_support.h"

namespace tessaly::host {
namespace {

using nlohmann::json;
using namespace testing;

class CommandChannelTest : public ::testing::Test {
 protected:
  // Registration happens in the constructor body, after every member below is built, so the
  // commands bind to a live state_ and backend_.
  CommandChannelTest() { addHostCommands(table_, state_, backend_); }

  // The replies sent, after every queued task ran.
  std::vector<json> answer(const json& message) {
    std::vector<json> sent;
    answerCommandMessage(table_, message,
                         [&sent](json reply) { sent.push_back(std::move(reply)); });
    // Runs queued worker tasks and the main-thread tasks they post; without it download_update_apk
    // would have sent nothing yet.
    executor_.drain();
    return sent;
  }

  QueueExecutor executor_;
  // Declared after executor_ because the table binds a reference to it during construction.
  CommandTable table_{executor_};
  HostState state_;
  WindowlessBackend backend_;
};

TEST_F(CommandChannelTest, WellFormedMessagesRunTheirCommand) {
  const struct {
    json message;
    json reply;
    bool closeToQuit;
  } cases[] = {
      {json::parse(R"({"id": 7, "method": "set_close_to_quit", "params": {"enabled": true}})"),
       json::parse(R"({"id": 7, "ok": true, "value": null})"), true},
      {json::parse(R"({"id": 0.5, "method": "update_widget", "params": {"payload": ""}})"),
       json::parse(R"({"id": 0.5, "ok": true, "value": null})"), false},
      {json::parse(R"({"id": 8, "method": "set_close_to_quit", "params": {"enabled": "yes"}})"),
       json::parse(R"({"id": 8, "ok": false, "error": "invalid args `enabled` for command )"
                   R"(`set_close_to_quit`: expected a boolean"})"),
       false},
      // No params at all is the same as an empty object.
      {json::parse(R"({"id": 9, "method": "sync_reminders"})"),
       json::parse(R"({"id": 9, "ok": false, "error": "invalid args `payload` for command )"
                   R"(`sync_reminders`: missing required argument"})"),
       false},
      {json::parse(R"({"id": 10, "method": "download_update_apk", "params": {"url": "a"}})"),
       json::parse(R"({"id": 10, "ok": false, "error": "应用内下载仅 Android 支持"})"), false},
      {json::parse(R"({"id": 11, "method": "pin_to_desktop", "params": {"pinned": true}})"),
       json::parse(R"({"id": 11, "ok": false, "error": "no window here"})"), false},
      {json::parse(R"({"id": 12, "method": "xyz", "params": {}})"),
       json::parse(R"({"id": 12, "ok": false, "error": "command xyz not found"})"), false},
  };
  // The flag is reset before each case so a case expecting false can show that it stayed false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    state_.setCloseToQuit(false);
    // Exactly one reply per message: the vector must hold only the expected object.
    EXPECT_EQ(answer(c.message), std::vector<json>{c.reply});
    EXPECT_EQ(state_.closeToQuit(), c.closeToQuit);
  }
}

// The envelope cases get null or the given id with a fixed text. The last case passes the envelope
// and is refused by the table's own check, which still echoes id 6.
TEST_F(CommandChannelTest, MalformedMessagesRunNothing) {
  const std::string notObject =
      "malformed command message: expected an object {id, method, params}";
  const std::string badId = "malformed command message: `id` must be a number";
  const std::string badMethod = "malformed command message: `method` must be a string";
  const struct {
    json message;
    json id;
    std::string error;
  } cases[] = {
      {json("set_close_to_quit"), nullptr, notObject},
      {json(nullptr), nullptr, notObject},
      {json::array({1, "set_close_to_quit", {{"enabled", true}}}), nullptr, notObject},
      {json::parse(R"({"method": "set_close_to_quit", "params": {"enabled": true}})"), nullptr,
       badId},
      {json::parse(R"({"id": "1", "method": "set_close_to_quit", "params": {"enabled": true}})"),
       nullptr, badId},
      {json::parse(R"({"id": 3, "params": {"enabled": true}})"), 3, badMethod},
      {json::parse(R"({"id": 4, "method": null, "params": {"enabled": true}})"), 4, badMethod},
      {json::parse(R"({"id": 5, "method": ["set_close_to_quit"], "params": {"enabled": true}})"), 5,
       badMethod},
      {json::parse(R"({"id": 6, "method": "set_close_to_quit", "params": [true]})"), 6,
       "invalid args for command `set_close_to_quit`: expected an object of named arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    EXPECT_EQ(answer(c.message),
              std::vector<json>{(json{{"id", c.id}, {"ok", false}, {"error", c.error}})});
    // No malformed message reaches set_close_to_quit, so the flag keeps its fixture value of
    // false.
    EXPECT_FALSE(state_.closeToQuit());
  }
}

}  // namespace
}  // namespace tessaly::host
