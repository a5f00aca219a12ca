// The message protocol of the command channel between the page and the host, the same for every
// backend. The page posts one object per call and receives one reply object:
//
//   {"id": 7, "method": "set_close_to_quit", "params": {"enabled": true}}
//     -> {"id": 7, "ok": true, "value": null}
//   {"id": 8, "method": "set_close_to_quit", "params": {"enabled": "yes"}}
//     -> {"id": 8, "ok": false, "error": "invalid args `enabled` for command ..."}
//
// `method` names an entry of the command table: one of the host's commands (commands.h) or a
// platform service (services.h). A message that is not of this form is answered with ok false
// and a text saying what is wrong (with the id when it has a numeric one, otherwise null); nothing
// runs then.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "core/command_table.h"

namespace tessaly::host {

// Answers `message` through `send`, exactly once, on the main thread: at once for a malformed
// message or a command that answers at once, later for one that waits for a worker or the user.
void answerCommandMessage(const CommandTable& table, const nlohmann::json& message,
                          std::function<void(nlohmann::json reply)> send);

}  // namespace tessaly::host
