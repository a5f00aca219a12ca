#include "core/commands.h"

#include <array>
#include <span>
#include <utility>

namespace tessaly::host {
namespace {

enum class ArgType { Boolean, String };

struct Parameter {
  std::string_view name;
  ArgType type;
};

struct CommandEntry {
  std::string_view name;
  std::span<const Parameter> args;
  CommandResult (*run)(HostState& state, const nlohmann::json& args);
};

bool hasType(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::String:
      return value.is_string();
  }
  return false;
}

std::string_view typeName(ArgType type) {
  switch (type) {
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::String:
      return "a string";
  }
  return "a value";
}

std::string invalidArg(std::string_view command, std::string_view arg, std::string_view why) {
  std::string text = "invalid args `";
  text.append(arg).append("` for command `").append(command).append("`: ").append(why);
  return text;
}

CommandResult setCloseToQuit(HostState& state, const nlohmann::json& args) {
  state.setCloseToQuit(args.at("enabled").get<bool>());
  return CommandResult::success(nullptr);
}

// The interface hands the same reminder and widget payloads to every host so that it need not tell
// them apart; a desktop keeps neither native reminders nor a home-screen widget.
CommandResult discardPayload(HostState&, const nlohmann::json&) {
  return CommandResult::success(nullptr);
}

CommandResult downloadUpdateApk(HostState&, const nlohmann::json&) {
  return CommandResult::failure("应用内下载仅 Android 支持");
}

CommandResult installUpdateApk(HostState&, const nlohmann::json&) {
  return CommandResult::failure("应用内安装仅 Android 支持");
}

constexpr std::array<Parameter, 1> kEnabled{{{"enabled", ArgType::Boolean}}};
constexpr std::array<Parameter, 1> kPayload{{{"payload", ArgType::String}}};
constexpr std::array<Parameter, 1> kUrl{{{"url", ArgType::String}}};
constexpr std::array<Parameter, 1> kPath{{{"path", ArgType::String}}};

// The host's own commands. Those that act on the window system (pin_to_desktop,
// set_quick_add_hotkey) or on the network (ip_locate_direct) belong here as well; their handlers
// reach the backend, and ip_locate_direct answers from a worker thread.
constexpr std::array<CommandEntry, 5> kCommands{{
    {"set_close_to_quit", kEnabled, &setCloseToQuit},
    {"sync_reminders", kPayload, &discardPayload},
    {"update_widget", kPayload, &discardPayload},
    {"download_update_apk", kUrl, &downloadUpdateApk},
    {"install_update_apk", kPath, &installUpdateApk},
}};

}  // namespace

CommandResult CommandResult::success(nlohmann::json value) {
  return CommandResult(
      std::variant<nlohmann::json, std::string>(std::in_place_index<0>, std::move(value)));
}

CommandResult CommandResult::failure(std::string message) {
  return CommandResult(
      std::variant<nlohmann::json, std::string>(std::in_place_index<1>, std::move(message)));
}

CommandResult dispatch(HostState& state, std::string_view name, const nlohmann::json& args) {
  const CommandEntry* command = nullptr;
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) command = &entry;
  }
  if (command == nullptr) {
    return CommandResult::failure("command " + std::string(name) + " not found");
  }
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  const nlohmann::json& given = args.is_null() ? kNoArgs : args;
  if (!given.is_object()) {
    return CommandResult::failure("invalid args for command `" + std::string(name) +
                                  "`: expected an object of named arguments");
  }
  for (const Parameter& arg : command->args) {
    const auto found = given.find(arg.name);
    if (found == given.end()) {
      return CommandResult::failure(invalidArg(name, arg.name, "missing required argument"));
    }
    if (!hasType(*found, arg.type)) {
      return CommandResult::failure(
          invalidArg(name, arg.name, "expected " + std::string(typeName(arg.type))));
    }
  }
  return command->run(state, given);
}

}  // namespace tessaly::host
