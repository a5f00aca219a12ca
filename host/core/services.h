// The platform services the page may call besides the host's own commands, and only these. They
// share the commands' channel and naming (lower case with underscores, the family first):
//
//   app_name / app_version / app_identifier                       -> text
//   http_fetch {url, method?, headers?, body?, timeoutMs?, requestId?}
//                        -> {status, statusText, headers: [[name, value]…], body}   worker
//   http_cancel {requestId}                     -> boolean (whether such a request was running)
//   notification_is_permission_granted          -> true, false or null (undecided)
//   notification_request_permission             -> "granted", "denied" or "prompt"
//   notification_notify {title, body?}          -> null
//   opener_open_url {url}                       -> null; http and https only
//   autostart_enable / autostart_disable        -> null
//   autostart_is_enabled                        -> boolean
//   dialog_message {message, title?, kind?, buttons?, okLabel?, cancelLabel?} -> boolean
//   dialog_open {title?, filters?, multiple?}   -> null (cancelled), a path, or a list of paths
//   dialog_save {title?, defaultName?, filters?} -> null (cancelled) or the path
//   fs_write_file {path, contents, encoding?}   -> null
//   fs_read_file {path, encoding?}              -> the contents
//   window_close / window_minimize / window_toggle_maximize / window_start_dragging -> null
//   window_is_maximized / window_is_fullscreen  -> boolean
//   window_set_fullscreen {fullscreen}          -> null
//
// `kind` is "info" (default), "warning" or "error"; `buttons` is "ok" (default), "okCancel" or
// "yesNo", and the answer is true for OK or Yes. A filter is {name, extensions: ["json", …]}.
// `encoding` is "utf8" (default) or "base64". Only one dialog is open at a time.
//
// The page never names a file of its own: fs_write_file takes only a path that a save dialog
// returned, fs_read_file only one that an open dialog returned (file_grants.h).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_table.h"
#include "core/file_grants.h"
#include "core/http_route.h"
#include "core/outcome.h"

namespace tessaly::host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
  bool operator==(const FileFilter&) const = default;
};

struct OpenDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;
};

struct SaveDialogRequest {
  std::string title;
  std::string defaultName;  // a file name only: the folder is the user's choice
  std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialogRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::string okLabel;      // empty: the platform's own
  std::string cancelLabel;  // empty: the platform's own
};

enum class WindowOperation {
  Close,  // a close request like any other: the close policy decides
  Minimize,
  ToggleMaximize,
  StartDragging,
  IsMaximized,
  IsFullscreen,
  EnterFullscreen,
  LeaveFullscreen,
};

// What the services need from the backend. Main thread unless noted; a failure is a text.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The operating system's decision for this application: true, false, or nothing when the user
  // has not decided yet.
  virtual std::optional<bool> notificationPermission() = 0;
  virtual std::optional<bool> requestNotificationPermission() = 0;
  virtual std::optional<std::string> notify(const std::string& title, const std::string& body) = 0;

  virtual std::optional<std::string> openExternally(const std::string& uri) = 0;

  virtual Outcome<bool> launchAtLogin() = 0;
  virtual std::optional<std::string> setLaunchAtLogin(bool enabled) = 0;

  // Each calls `done` exactly once, on the main thread, when the user has answered. The paths
  // given to `done` are absolute.
  virtual void showMessageDialog(const MessageDialogRequest& request,
                                 std::function<void(bool confirmed)> done) = 0;
  virtual void showOpenDialog(const OpenDialogRequest& request,
                              std::function<void(std::vector<std::string> paths)> done) = 0;
  virtual void showSaveDialog(const SaveDialogRequest& request,
                              std::function<void(std::optional<std::string> path)> done) = 0;

  // Replaces the whole file.
  virtual std::optional<std::string> writeFile(const std::string& path, std::string_view bytes) = 0;
  virtual Outcome<std::string> readFile(const std::string& path, std::size_t maxBytes) = 0;

  // IsMaximized and IsFullscreen answer a boolean; the others null.
  virtual Outcome<nlohmann::json> window(WindowOperation operation) = 0;
};

// Everything the services share across calls.
struct ServiceState {
  FileGrants grants;
  RunningRequests requests;
  bool dialogOpen = false;  // main thread
};

void addPlatformServices(CommandTable& table, PlatformServices& platform, HttpTransport& transport,
                         const RouteAllowList& allowList, ServiceState& state);

// The largest file fs.readFile hands to the page.
inline constexpr std::size_t kMaxReadBytes = 64u << 20;

bool isValidUtf8(std::string_view text);

}  // namespace tessaly::host
