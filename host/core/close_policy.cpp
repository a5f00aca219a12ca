/*
 * Maps the close-to-quit choice and pin state to a CloseAction; pinning wins.
 */
#include "core/close_policy.h"

namespace tessaly::host {

CloseAction closeAction(bool closeToQuit, bool pinned) {
  if (pinned) return CloseAction::Ignore;
  return closeToQuit ? CloseAction::Close : CloseAction::Hide;
}

}  // namespace tessaly::host
