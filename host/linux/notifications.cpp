/*
 * Checks for a freedesktop notification server on the session bus and sends notifications through
 * libnotify. serviceAvailable opens the session bus and asks the bus daemon, through busKnows,
 * whether the notifications name has an owner now or is among the names the bus can activate. The
 * constructor and notify both initialise libnotify under the product name when it is not yet
 * initialised, and the destructor uninitialises it. notify returns nothing on success and a
 * failure text otherwise.
 */
#include "linux/notifications.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <string_view>

#include "core/app_info.h"

namespace tessaly::host::linux_backend {
namespace {

constexpr char kNotificationsName[] = "org.freedesktop.Notifications";
// Each bus call waits at most 2000 ms, so a stalled bus daemon makes the check answer false after
// two seconds instead of hanging.
constexpr int kBusTimeoutMs = 2000;

// Asks the bus itself, so that checking never starts a notification server.
bool busKnows(GDBusConnection* bus, const char* method, const char* name) {
  // With a name, the call sends "(s)" and expects a "(b)" reply; with a null name it sends no
  // parameters and expects the "(as)" list that is scanned below. A failed or timed-out call
  // returns null.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      name != nullptr ? g_variant_new("(s)", name) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kBusTimeoutMs, nullptr, nullptr);
  // A failed call counts as not known, so availability errs toward false.
  if (reply == nullptr) return false;
  bool known = false;
  if (name != nullptr) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    known = owned == TRUE;
  } else {
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* each = nullptr;
    // "&s" borrows each string from the reply, so nothing is freed per item; the loop scans the
    // whole list even after a match.
    while (g_variant_iter_next(names, "&s", &each)) {
      if (std::string_view(each) == kNotificationsName) known = true;
    }
    g_variant_iter_free(names);
  }
  // The reply is released only after the iterator is freed, because the borrowed strings point
  // into it.
  g_variant_unref(reply);
  return known;
}

}  // namespace

Notifier::Notifier() {
  if (!notify_is_initted()) notify_init(std::string(kProductName).c_str());
}

Notifier::~Notifier() {
  if (notify_is_initted()) notify_uninit();
}

bool Notifier::serviceAvailable() const {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  // The operands short-circuit: the activatable list is fetched only when nobody owns the name
  // now, so a running server costs one call.
  const bool available = busKnows(bus, "NameHasOwner", kNotificationsName) ||
                         busKnows(bus, "ListActivatableNames", nullptr);
  g_object_unref(bus);
  return available;
}

std::optional<std::string> Notifier::notify(const std::string& title, const std::string& body) {
  // Initialisation is retried here because the constructor does not check the result of
  // notify_init.
  if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) {
    return std::string("通知服务不可用");
  }
  NotifyNotification* notification =
      notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  // The desktop-entry hint ties the notification to the application identifier.
  notify_notification_set_hint_string(notification, "desktop-entry",
                                      std::string(kAppIdentifier).c_str());
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (shown) return std::nullopt;
  std::string text = "通知发送失败：";
  // When show fails without setting an error, a fixed fallback text follows the prefix.
  text += error != nullptr ? error->message : "未知错误";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace tessaly::host::linux_backend
