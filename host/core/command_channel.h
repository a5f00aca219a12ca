// The message protocol of the command channel between the page and the host, the same for every
// backend. The page posts one object per call and receives one reply object:
//
//   {"id": 7, "method": "set_close_to_quit", "params": {"enabled": true}}
//     -> {"id": 7, "ok": true, "value": null}
//   {"id": 8, "method": "set_close_to_quit", "params": {"enabled": "yes"}}
//     -> {"id": 8, "ok": false, "error": "invalid args `enabled` for command ..."}
//
// A message that is not of this form is answered with ok false and a text saying what is wrong
// (with the id when it has a numeric one, otherwise null); no command runs then.
#pragma once

#include <nlohmann/json.hpp>

#include "core/host_state.h"

namespace tessaly::host {

nlohmann::json answerCommandMessage(HostState& state, const nlohmann::json& message);

}  // namespace tessaly::host
