// The tray icon's menu, the same on every backend: its entries in order, and what each does.
// The menu opens on the secondary click only; the primary click shows the main window.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaly::host {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTooltip = "Tessaly";

enum class TrayAction {
  ShowMainWindow,
  QuickAdd,
  Quit,  // ends the application with status 0, also while pinned and whatever CLOSE_TO_QUIT says
};

struct TrayItem {
  std::string_view id;
  std::string_view label;
  TrayAction action;
};

inline constexpr std::array<TrayItem, 3> kTrayItems{{
    {"show", "显示主窗口", TrayAction::ShowMainWindow},
    {"quick-add", "快速添加今日任务", TrayAction::QuickAdd},
    {"quit", "退出Tessaly", TrayAction::Quit},
}};

// The action of a menu item by its id; other ids do nothing.
constexpr std::optional<TrayAction> trayAction(std::string_view id) {
  for (const TrayItem& item : kTrayItems) {
    if (item.id == id) return item.action;
  }
  return std::nullopt;
}

}  // namespace tessaly::host
