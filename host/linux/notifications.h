// Desktop notifications through libnotify, which speaks the freedesktop notification protocol to
// whatever notification server the session runs.
//
// Permission: the freedesktop protocol has no per-application permission for the user to grant
// or deny. The host counts notifications as permitted when a notification server is running on the
// session bus or can be started by it, and as denied otherwise; it never reports "undecided", so
// the page never waits for a decision that no one will be asked for.
#pragma once

#include <optional>
#include <string>

namespace tessaly::host::linux_backend {

class Notifier {
 public:
  Notifier();  // registers the application with libnotify
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  bool serviceAvailable() const;
  // Shows `title` and `body` at once as a notification of this application; no sound, image or
  // action is set. The failure text when the server cannot be reached or refuses.
  std::optional<std::string> notify(const std::string& title, const std::string& body);
};

}  // namespace tessaly::host::linux_backend
