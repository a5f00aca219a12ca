// The commands the interface sends to the host. A command is called by name with a JSON object of
// named arguments and answers with a JSON value or with a failure text.
//
// Every argument a command declares is checked (present, of its JSON type) before the command
// runs, so a failed check changes nothing:
//   set_close_to_quit {"enabled": true}   -> null, CLOSE_TO_QUIT becomes true
//   set_close_to_quit {"enabled": "yes"}  -> "invalid args `enabled` for command
//                                             `set_close_to_quit`: expected a boolean"
//   sync_reminders {}                     -> "invalid args `payload` for command
//                                             `sync_reminders`: missing required argument"
//   xyz {}                                -> "command xyz not found"
// Arguments a command does not declare are ignored.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "core/host_state.h"

namespace tessaly::host {

class CommandResult {
 public:
  static CommandResult success(nlohmann::json value);
  static CommandResult failure(std::string message);

  bool ok() const { return outcome_.index() == 0; }
  const nlohmann::json& value() const { return std::get<0>(outcome_); }  // only when ok()
  const std::string& error() const { return std::get<1>(outcome_); }     // only when !ok()

 private:
  explicit CommandResult(std::variant<nlohmann::json, std::string> outcome)
      : outcome_(std::move(outcome)) {}
  std::variant<nlohmann::json, std::string> outcome_;
};

// Runs the command `name` with `args` (an object; null counts as no arguments).
CommandResult dispatch(HostState& state, std::string_view name, const nlohmann::json& args);

}  // namespace tessaly::host
