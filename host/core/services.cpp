#include "core/services.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/app_info.h"
#include "core/opener.h"

namespace tessaly::host {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxFilters = 32;
constexpr std::size_t kMaxFileNameBytes = 255;

std::string optionalText(const json& args, const char* name) {
  const auto found = args.find(name);
  return found == args.end() || found->is_null() ? std::string() : found->get<std::string>();
}

bool optionalFlag(const json& args, const char* name) {
  const auto found = args.find(name);
  return found != args.end() && !found->is_null() && found->get<bool>();
}

CommandResult result(const std::optional<std::string>& failure) {
  return failure ? CommandResult::failure(*failure) : CommandResult::success(nullptr);
}

bool isExtensionChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '+';
}

// The filters of a dialog, or the argument error.
Outcome<std::vector<FileFilter>> readFilters(std::string_view command, const json& args) {
  using Filters = Outcome<std::vector<FileFilter>>;
  std::vector<FileFilter> filters;
  const auto given = args.find("filters");
  if (given == args.end() || given->is_null()) return Filters::success(std::move(filters));
  const std::string shape =
      "expected at most 32 {name, extensions} with extensions such as \"json\"";
  if (given->size() > kMaxFilters) return Filters::failure(invalidArg(command, "filters", shape));
  for (const json& entry : *given) {
    if (!entry.is_object()) return Filters::failure(invalidArg(command, "filters", shape));
    const auto name = entry.find("name");
    const auto extensions = entry.find("extensions");
    if (name == entry.end() || !name->is_string() || extensions == entry.end() ||
        !extensions->is_array() || extensions->empty()) {
      return Filters::failure(invalidArg(command, "filters", shape));
    }
    FileFilter filter{name->get<std::string>(), {}};
    for (const json& extension : *extensions) {
      if (!extension.is_string()) return Filters::failure(invalidArg(command, "filters", shape));
      const std::string& text = extension.get_ref<const std::string&>();
      if (text.empty() || text.size() > 16 ||
          !std::all_of(text.begin(), text.end(), isExtensionChar)) {
        return Filters::failure(invalidArg(command, "filters", shape));
      }
      filter.extensions.push_back(text);
    }
    filters.push_back(std::move(filter));
  }
  return Filters::success(std::move(filters));
}

std::optional<std::string> checkFileName(std::string_view name) {
  if (name.size() > kMaxFileNameBytes || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      !isValidUtf8(name)) {
    return invalidArg("dialog_save", "defaultName", "expected a file name without a folder");
  }
  return std::nullopt;
}

enum class Encoding { Utf8, Base64 };

Outcome<Encoding> readEncoding(std::string_view command, const json& args) {
  const std::string encoding = optionalText(args, "encoding");
  if (encoding.empty() || encoding == "utf8") return Outcome<Encoding>::success(Encoding::Utf8);
  if (encoding == "base64") return Outcome<Encoding>::success(Encoding::Base64);
  return Outcome<Encoding>::failure(
      invalidArg(command, "encoding", "expected \"utf8\" or \"base64\""));
}

// Runs a dialog so that at most one is open; the state's flag is cleared when it is answered.
template <typename Show>
void oneDialogAtATime(ServiceState& state, const Reply& reply, Show show) {
  if (state.dialogOpen) {
    reply(CommandResult::failure("另一个对话框尚未关闭"));
    return;
  }
  state.dialogOpen = true;
  show();
}

void addNotifications(CommandTable& table, PlatformServices& platform) {
  table.addMain("notification_is_permission_granted", {}, [&platform](const json&) {
    const std::optional<bool> granted = platform.notificationPermission();
    return CommandResult::success(granted ? json(*granted) : json(nullptr));
  });
  table.addMain("notification_request_permission", {}, [&platform](const json&) {
    const std::optional<bool> granted = platform.requestNotificationPermission();
    return CommandResult::success(!granted ? "prompt" : *granted ? "granted" : "denied");
  });
  table.addMain("notification_notify",
                {{"title", ArgType::String}, {"body", ArgType::String, false}},
                [&platform](const json& args) {
                  return result(platform.notify(args.at("title").get<std::string>(),
                                                optionalText(args, "body")));
                });
}

void addHttpRoute(CommandTable& table, HttpTransport& transport, const RouteAllowList& allowList,
                  ServiceState& state) {
  table.addWorker("http_fetch",
                  {{"url", ArgType::String},
                   {"method", ArgType::String, false},
                   {"headers", ArgType::Object, false},
                   {"body", ArgType::String, false},
                   {"timeoutMs", ArgType::Number, false},
                   {"requestId", ArgType::String, false}},
                  [&transport, &allowList, &state](const json& args) {
                    const Outcome<HttpRequest> request = routeRequest(args, allowList);
                    if (!request.ok()) return CommandResult::failure(request.error());
                    const std::optional<std::string> id =
                        args.contains("requestId") && args["requestId"].is_string()
                            ? std::optional<std::string>(args["requestId"].get<std::string>())
                            : std::nullopt;
                    RunningRequests& running = state.requests;
                    const RunningRequests::Flag flag = running.start(id);
                    const HttpOutcome outcome = transport.perform(
                        request.value(), [&running, &flag] { return running.cancelled(flag); });
                    running.finish(id, flag);
                    if (!outcome.ok()) return CommandResult::failure(outcome.error());
                    return CommandResult::success(responseJson(outcome.value()));
                  });
  table.addMain("http_cancel", {{"requestId", ArgType::String}}, [&state](const json& args) {
    return CommandResult::success(state.requests.cancel(args.at("requestId").get<std::string>()));
  });
}

void addDialogs(CommandTable& table, PlatformServices& platform, ServiceState& state) {
  table.addDeferred(
      "dialog_message",
      {{"message", ArgType::String},
       {"title", ArgType::String, false},
       {"kind", ArgType::String, false},
       {"buttons", ArgType::String, false},
       {"okLabel", ArgType::String, false},
       {"cancelLabel", ArgType::String, false}},
      [&platform, &state](const json& args, Reply reply) {
        MessageDialogRequest request;
        request.message = args.at("message").get<std::string>();
        request.title = optionalText(args, "title");
        request.okLabel = optionalText(args, "okLabel");
        request.cancelLabel = optionalText(args, "cancelLabel");
        const std::string kind = optionalText(args, "kind");
        if (kind == "warning") {
          request.kind = MessageKind::Warning;
        } else if (kind == "error") {
          request.kind = MessageKind::Error;
        } else if (!kind.empty() && kind != "info") {
          reply(CommandResult::failure(
              invalidArg("dialog_message", "kind", "expected \"info\", \"warning\" or \"error\"")));
          return;
        }
        const std::string buttons = optionalText(args, "buttons");
        if (buttons == "okCancel") {
          request.buttons = MessageButtons::OkCancel;
        } else if (buttons == "yesNo") {
          request.buttons = MessageButtons::YesNo;
        } else if (!buttons.empty() && buttons != "ok") {
          reply(CommandResult::failure(invalidArg("dialog_message", "buttons",
                                                  "expected \"ok\", \"okCancel\" or \"yesNo\"")));
          return;
        }
        oneDialogAtATime(state, reply, [&] {
          platform.showMessageDialog(request, [&state, reply](bool confirmed) {
            state.dialogOpen = false;
            reply(CommandResult::success(confirmed));
          });
        });
      });

  table.addDeferred("dialog_open",
                    {{"title", ArgType::String, false},
                     {"filters", ArgType::Array, false},
                     {"multiple", ArgType::Boolean, false}},
                    [&platform, &state](const json& args, Reply reply) {
                      auto filters = readFilters("dialog_open", args);
                      if (!filters.ok()) {
                        reply(CommandResult::failure(filters.error()));
                        return;
                      }
                      OpenDialogRequest request{optionalText(args, "title"),
                                                std::move(filters).value(),
                                                optionalFlag(args, "multiple")};
                      const bool multiple = request.multiple;
                      oneDialogAtATime(state, reply, [&] {
                        platform.showOpenDialog(
                            request, [&state, reply, multiple](std::vector<std::string> paths) {
                              state.dialogOpen = false;
                              for (const std::string& path : paths) state.grants.grantRead(path);
                              if (paths.empty()) {
                                reply(CommandResult::success(nullptr));
                              } else if (multiple) {
                                reply(CommandResult::success(paths));
                              } else {
                                reply(CommandResult::success(paths.front()));
                              }
                            });
                      });
                    });

  table.addDeferred(
      "dialog_save",
      {{"title", ArgType::String, false},
       {"defaultName", ArgType::String, false},
       {"filters", ArgType::Array, false}},
      [&platform, &state](const json& args, Reply reply) {
        auto filters = readFilters("dialog_save", args);
        if (!filters.ok()) {
          reply(CommandResult::failure(filters.error()));
          return;
        }
        SaveDialogRequest request{optionalText(args, "title"), optionalText(args, "defaultName"),
                                  std::move(filters).value()};
        if (auto error = checkFileName(request.defaultName)) {
          reply(CommandResult::failure(*error));
          return;
        }
        oneDialogAtATime(state, reply, [&] {
          platform.showSaveDialog(request, [&state, reply](std::optional<std::string> path) {
            state.dialogOpen = false;
            if (!path) {
              reply(CommandResult::success(nullptr));
              return;
            }
            state.grants.grantWrite(*path);
            reply(CommandResult::success(*path));
          });
        });
      });
}

void addFiles(CommandTable& table, PlatformServices& platform, ServiceState& state) {
  table.addMain("fs_write_file",
                {{"path", ArgType::String},
                 {"contents", ArgType::String},
                 {"encoding", ArgType::String, false}},
                [&platform, &state](const json& args) {
                  const auto encoding = readEncoding("fs_write_file", args);
                  if (!encoding.ok()) return CommandResult::failure(encoding.error());
                  const std::string& path = args.at("path").get_ref<const std::string&>();
                  if (!state.grants.mayWrite(path)) {
                    return CommandResult::failure(
                        "the page may write only a file the user chose in a save dialog: " + path);
                  }
                  const std::string& contents = args.at("contents").get_ref<const std::string&>();
                  if (encoding.value() == Encoding::Utf8) {
                    return result(platform.writeFile(path, contents));
                  }
                  const std::optional<std::string> bytes = decodeBase64(contents);
                  if (!bytes) {
                    return CommandResult::failure(
                        invalidArg("fs_write_file", "contents", "expected base64 text"));
                  }
                  return result(platform.writeFile(path, *bytes));
                });

  table.addMain("fs_read_file", {{"path", ArgType::String}, {"encoding", ArgType::String, false}},
                [&platform, &state](const json& args) {
                  const auto encoding = readEncoding("fs_read_file", args);
                  if (!encoding.ok()) return CommandResult::failure(encoding.error());
                  const std::string& path = args.at("path").get_ref<const std::string&>();
                  if (!state.grants.mayRead(path)) {
                    return CommandResult::failure(
                        "the page may read only a file the user chose in an open dialog: " + path);
                  }
                  auto bytes = platform.readFile(path, kMaxReadBytes);
                  if (!bytes.ok()) return CommandResult::failure(bytes.error());
                  std::string& contents = bytes.value();
                  if (encoding.value() == Encoding::Base64) {
                    return CommandResult::success(encodeBase64(contents));
                  }
                  if (!isValidUtf8(contents)) {
                    return CommandResult::failure("the file is not UTF-8 text: " + path);
                  }
                  return CommandResult::success(std::move(contents));
                });
}

void addWindow(CommandTable& table, PlatformServices& platform) {
  const struct {
    const char* name;
    WindowOperation operation;
  } simple[] = {
      {"window_close", WindowOperation::Close},
      {"window_minimize", WindowOperation::Minimize},
      {"window_toggle_maximize", WindowOperation::ToggleMaximize},
      {"window_start_dragging", WindowOperation::StartDragging},
      {"window_is_maximized", WindowOperation::IsMaximized},
      {"window_is_fullscreen", WindowOperation::IsFullscreen},
  };
  for (const auto& entry : simple) {
    table.addMain(entry.name, {}, [&platform, operation = entry.operation](const json&) {
      return platform.window(operation);
    });
  }
  table.addMain(
      "window_set_fullscreen", {{"fullscreen", ArgType::Boolean}}, [&platform](const json& args) {
        auto answer =
            platform.window(args.at("fullscreen").get<bool>() ? WindowOperation::EnterFullscreen
                                                              : WindowOperation::LeaveFullscreen);
        if (!answer.ok()) return CommandResult::failure(answer.error());
        return CommandResult::success(nullptr);
      });
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
      point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      point = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xc0) != 0x80) return false;
      point = point << 6 | (next & 0x3f);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
        (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) {
      return false;
    }
    i += length;
  }
  return true;
}

void addPlatformServices(CommandTable& table, PlatformServices& platform, HttpTransport& transport,
                         const RouteAllowList& allowList, ServiceState& state) {
  table.addMain("app_name", {},
                [](const json&) { return CommandResult::success(std::string(kProductName)); });
  table.addMain("app_version", {},
                [](const json&) { return CommandResult::success(std::string(kAppVersion)); });
  table.addMain("app_identifier", {},
                [](const json&) { return CommandResult::success(std::string(kAppIdentifier)); });

  addHttpRoute(table, transport, allowList, state);
  addNotifications(table, platform);

  table.addMain("opener_open_url", {{"url", ArgType::String}}, [&platform](const json& args) {
    const std::string& url = args.at("url").get_ref<const std::string&>();
    if (!externalScheme(url, OpenSource::Command)) {
      return CommandResult::failure("only http and https addresses open in the browser: " + url);
    }
    return result(platform.openExternally(url));
  });

  table.addMain("autostart_enable", {},
                [&platform](const json&) { return result(platform.setLaunchAtLogin(true)); });
  table.addMain("autostart_disable", {},
                [&platform](const json&) { return result(platform.setLaunchAtLogin(false)); });
  table.addMain("autostart_is_enabled", {}, [&platform](const json&) {
    const Outcome<bool> enabled = platform.launchAtLogin();
    if (!enabled.ok()) return CommandResult::failure(enabled.error());
    return CommandResult::success(enabled.value());
  });

  addDialogs(table, platform, state);
  addFiles(table, platform, state);
  addWindow(table, platform);
}

}  // namespace tessaly::host
