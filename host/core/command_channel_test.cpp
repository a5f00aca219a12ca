#include "core/command_channel.h"

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

using nlohmann::json;

TEST(CommandChannel, WellFormedMessagesRunTheirCommand) {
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
      {json::parse(R"({"id": 10, "method": "install_update_apk", "params": {"path": "a.apk"}})"),
       json::parse(R"({"id": 10, "ok": false, "error": "应用内安装仅 Android 支持"})"), false},
      {json::parse(R"({"id": 11, "method": "xyz", "params": {}})"),
       json::parse(R"({"id": 11, "ok": false, "error": "command xyz not found"})"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    HostState state;
    EXPECT_EQ(answerCommandMessage(state, c.message), c.reply);
    EXPECT_EQ(state.closeToQuit(), c.closeToQuit);
  }
}

TEST(CommandChannel, MalformedMessagesRunNothing) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    HostState state;
    EXPECT_EQ(answerCommandMessage(state, c.message),
              (json{{"id", c.id}, {"ok", false}, {"error", c.error}}));
    EXPECT_FALSE(state.closeToQuit());
  }
  HostState state;
  EXPECT_EQ(
      answerCommandMessage(
          state, json::parse(R"({"id": 6, "method": "set_close_to_quit", "params": [true]})")),
      (json{{"id", 6},
            {"ok", false},
            {"error",
             "invalid args for command `set_close_to_quit`: expected an object of named "
             "arguments"}}));
}

}  // namespace
}  // namespace tessaly::host
