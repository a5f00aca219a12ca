#include "core/commands.h"

#include "core/ip_locate.h"

namespace tessaly::host {
namespace {

// The interface hands the same reminder and widget payloads to every host so that it need not tell
// them apart; a desktop keeps neither native reminders nor a home-screen widget.
CommandResult discardPayload(const nlohmann::json&) {
  return CommandResult::success(nullptr);
}

CommandResult result(const std::optional<std::string>& failure) {
  return failure ? CommandResult::failure(*failure) : CommandResult::success(nullptr);
}

}  // namespace

void addHostCommands(CommandTable& table, HostState& state, CommandBackend& backend) {
  table.addMain(
      "pin_to_desktop", {{"pinned", ArgType::Boolean}, {"btn", ArgType::Object, false}},
      [&state, &backend](const nlohmann::json& args) {
        if (const auto btn = args.find("btn"); btn != args.end() && !btn->is_null()) {
          for (const char* side : {"x", "y", "width", "height"}) {
            const auto value = btn->find(side);
            if (value == btn->end() || !value->is_number()) {
              return CommandResult::failure(
                  invalidArg("pin_to_desktop", "btn", "expected numbers x, y, width and height"));
            }
          }
        }
        return result(pinToDesktop(state, backend.nativeWindow(), args.at("pinned").get<bool>()));
      });

  table.addMain("set_close_to_quit", {{"enabled", ArgType::Boolean}},
                [&state](const nlohmann::json& args) {
                  state.setCloseToQuit(args.at("enabled").get<bool>());
                  return CommandResult::success(nullptr);
                });

  table.addMain(
      "set_quick_add_hotkey", {{"hotkeyId", ArgType::String}},
      [&backend](const nlohmann::json& args) {
        return result(applyHotkey(backend.hotkeyRegistry(), args.at("hotkeyId").get<std::string>(),
                                  [&backend] { backend.quickAdd(); }));
      });

  table.addMain("sync_reminders", {{"payload", ArgType::String}}, &discardPayload);
  table.addMain("update_widget", {{"payload", ArgType::String}}, &discardPayload);

  table.addWorker("ip_locate_direct", {}, [&backend](const nlohmann::json&) {
    const Outcome<IpLocation> located = ipLocateDirect(backend.transport(), backend.ipLocationUrl(),
                                                       [&backend] { return backend.stopping(); });
    if (!located.ok()) return CommandResult::failure(located.error());
    return CommandResult::success(ipLocationJson(located.value()));
  });

  // Installing update packages is a phone host's business; the desktop refuses whatever it is
  // given, from the same threads a phone host would use.
  table.addWorker("download_update_apk", {{"url", ArgType::String}}, [](const nlohmann::json&) {
    return CommandResult::failure("应用内下载仅 Android 支持");
  });
  table.addMain("install_update_apk", {{"path", ArgType::String}}, [](const nlohmann::json&) {
    return CommandResult::failure("应用内安装仅 Android 支持");
  });
}

}  // namespace tessaly::host
