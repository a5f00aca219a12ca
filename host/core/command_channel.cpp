#include "core/command_channel.h"

#include <string>

#include "core/commands.h"

namespace tessaly::host {
namespace {

nlohmann::json failed(nlohmann::json id, std::string error) {
  return {{"id", std::move(id)}, {"ok", false}, {"error", std::move(error)}};
}

}  // namespace

nlohmann::json answerCommandMessage(HostState& state, const nlohmann::json& message) {
  if (!message.is_object()) {
    return failed(nullptr, "malformed command message: expected an object {id, method, params}");
  }
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number()) {
    return failed(nullptr, "malformed command message: `id` must be a number");
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    return failed(*id, "malformed command message: `method` must be a string");
  }
  const auto params = message.find("params");
  static const nlohmann::json kNoParams = nullptr;
  const CommandResult result = dispatch(state, method->get_ref<const std::string&>(),
                                        params == message.end() ? kNoParams : *params);
  if (!result.ok()) return failed(*id, result.error());
  return {{"id", *id}, {"ok", true}, {"value", result.value()}};
}

}  // namespace tessaly::host
