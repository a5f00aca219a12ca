/*
 * Builds the tray's menu from kTrayItems, shows it through an AppIndicator, and turns a click on
 * an entry into a TrayAction for the owner's callback. Each menu item carries its entry id as
 * object data under kItemIdKey. item() and onActivate() both read that id back: the first to find
 * a widget, the second to map it through trayAction(). The menu is built before the indicator
 * because app_indicator_set_menu and the secondary-activation target both need it. The Tray owns
 * one sunk reference to the menu and one to the indicator, and releases both in its destructor.
 */
#include "linux/tray.h"

#include <libayatana-appindicator/app-indicator.h>

namespace tessaly::host::linux_backend {
namespace {

// Object-data key under which each menu item stores a pointer to its entry's id text. The pointer
// is taken from kTrayItems, not from a copy.
constexpr char kItemIdKey[] = "tessaly-tray-id";

}  // namespace

Outcome<std::unique_ptr<Tray>> Tray::create(const std::string& iconPath,
                                            std::function<void(TrayAction)> onAction) {
  using Created = Outcome<std::unique_ptr<Tray>>;
  std::unique_ptr<Tray> tray(new Tray());
  tray->onAction_ = std::move(onAction);

  tray->menu_ = GTK_MENU(gtk_menu_new());
  // Each early return drops the unique_ptr, so the destructor releases whatever was already
  // created.
  if (tray->menu_ == nullptr) return Created::failure("无法创建托盘菜单");
  // gtk_menu_new returns a floating reference. Sinking it gives the Tray a real reference, and the
  // destructor's g_object_unref balances it.
  g_object_ref_sink(tray->menu_);
  for (const TrayItem& entry : kTrayItems) {
    GtkWidget* item = gtk_menu_item_new_with_label(std::string(entry.label).c_str());
    if (item == nullptr) return Created::failure("无法创建托盘菜单项 " + std::string(entry.id));
    g_object_set_data(G_OBJECT(item), kItemIdKey, const_cast<char*>(entry.id.data()));
    // The raw Tray pointer is the signal's user data. It stays valid because the destructor
    // destroys the menu and its items together with the Tray.
    g_signal_connect(item, "activate", G_CALLBACK(&Tray::onActivate), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    gtk_widget_show(item);
  }

  // The image goes by its absolute path, not by a name in an icon folder: the older-tray fallback
  // of AppIndicator reads past the end of GTK's icon search path whenever a folder is given.
  const std::string id(kTrayId);
  tray->indicator_ =
      app_indicator_new(id.c_str(), iconPath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (tray->indicator_ == nullptr) return Created::failure("无法创建托盘图标");
  // Panels show the title as the icon's tooltip.
  app_indicator_set_title(tray->indicator_, std::string(kTrayTooltip).c_str());
  app_indicator_set_menu(tray->indicator_, tray->menu_);
  // The secondary activation (usually a middle click) activates the first entry directly, without
  // opening the menu.
  app_indicator_set_secondary_activate_target(tray->indicator_,
                                              GTK_WIDGET(tray->item(kTrayItems[0].id)));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return Created::success(std::move(tray));
}

Tray::~Tray() {
  if (indicator_ != nullptr) {
    // The icon is set passive before its reference is dropped.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    // Destroying the menu detaches its items and their handlers. The unref then releases the
    // reference sunk in create().
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
}

// Linear search over the menu's children by stored id. Returns null when no item carries `id`.
GtkMenuItem* Tray::item(std::string_view id) const {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
  GtkMenuItem* found = nullptr;
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
    const char* itemId =
        static_cast<const char*>(g_object_get_data(G_OBJECT(it->data), kItemIdKey));
    if (itemId != nullptr && id == itemId) found = GTK_MENU_ITEM(it->data);
  }
  g_list_free(children);
  return found;
}

void Tray::onActivate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id == nullptr) return;
  // An id that trayAction does not recognise is ignored, so onAction_ only ever receives known
  // actions.
  if (const std::optional<TrayAction> action = trayAction(id)) {
    static_cast<Tray*>(self)->onAction_(*action);
  }
}

}  // namespace tessaly::host::linux_backend
