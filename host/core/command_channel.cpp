/*
 * Checks the envelope of one page message and hands its method and params to the command table,
 * turning the table's CommandResult into an {id, ok, value} or {id, ok, error} reply. Envelope
 * failures are answered at once and never reach the table. Argument checks and unknown methods are
 * answered through the table's reply, with the id echoed.
 */
#include "core/command_channel.h"

#include <string>
#include <utility>

namespace tessaly::host {
namespace {

nlohmann::json failed(nlohmann::json id, std::string error) {
  return {{"id", std::move(id)}, {"ok", false}, {"error", std::move(error)}};
}

}  // namespace

void answerCommandMessage(const CommandTable& table, const nlohmann::json& message,
                          std::function<void(nlohmann::json reply)> send) {
  if (!message.is_object()) {
    send(failed(nullptr, "malformed command message: expected an object {id, method, params}"));
    return;
  }
  const auto id = message.find("id");
  // Without a numeric id there is nothing to echo, so the reply carries null.
  if (id == message.end() || !id->is_number()) {
    send(failed(nullptr, "malformed command message: `id` must be a number"));
    return;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    send(failed(*id, "malformed command message: `method` must be a string"));
    return;
  }
  const auto params = message.find("params");
  // Absent params become JSON null, which the table treats as an empty argument object.
  static const nlohmann::json kNoParams = nullptr;
  table.call(method->get_ref<const std::string&>(), params == message.end() ? kNoParams : *params,
             [id = *id, send = std::move(send)](CommandResult result) {
               if (!result.ok()) {
                 send(failed(id, result.error()));
                 return;
               }
               send({{"id", id}, {"ok", true}, {"value", result.value()}});
             });
}

}  // namespace tessaly::host
