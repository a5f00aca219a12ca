// The real program, started as a user would start it, on the virtual display.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "linux/test_support.h"

namespace tessaly::test_paths {
// The program's executable path. It is used for both the background instance and the second start.
extern const char* const kProgram;
}

namespace tessaly::host::linux_backend {
namespace {

using namespace testing;

// The program in the background, its standard error collected, its end observed.
class RunningProgram {
 public:
  // Starts the program without blocking. Its standard error and its exit are observed only through
  // main-context sources. Both `err` and `status` therefore change only while something like
  // waitUntil iterates the loop.
  RunningProgram() {
    char* argv[] = {const_cast<char*>(tessaly::test_paths::kProgram), nullptr};
    GError* error = nullptr;
    gint errFd = -1;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child unreaped, so g_child_watch_add can collect its
    // wait status.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, nullptr, &errFd, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    GIOChannel* channel = g_io_channel_unix_new(errFd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    // A null encoding makes the channel binary, so bytes that are not UTF-8 cannot make the read
    // fail.
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    watchErr_ = g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel* source, GIOCondition, gpointer self) -> gboolean {
          char buffer[4096];
          gsize read = 0;
          const GIOStatus outcome =
              g_io_channel_read_chars(source, buffer, sizeof buffer, &read, nullptr);
          static_cast<RunningProgram*>(self)->err.append(buffer, read);
          // On EOF or error, watchErr_ is zeroed so the destructor does not remove a source that
          // has already gone.
          if (outcome == G_IO_STATUS_EOF || outcome == G_IO_STATUS_ERROR) {
            static_cast<RunningProgram*>(self)->watchErr_ = 0;
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        this);
    // The watch holds its own channel reference. Dropping this one lets the pipe close, through
    // close_on_unref, once the watch ends.
    g_io_channel_unref(channel);
    g_child_watch_add(
        pid_,
        [](GPid, gint wait, gpointer self) {
          auto* p = static_cast<RunningProgram*>(self);
          // Mirrors the shell's convention: a normal exit gives its code, a signal gives 128 plus
          // its number (SIGKILL, 9, gives 137).
          p->status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
          g_spawn_close_pid(p->pid_);
          // A zero pid tells the destructor that the child has already been reaped and must not be
          // killed.
          p->pid_ = 0;
        },
        this);
  }
  // A program still running when the test ends is killed and waited for, so the test run leaves no
  // child behind.
  ~RunningProgram() {
    if (watchErr_ != 0) g_source_remove(watchErr_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Stays empty while the program runs. waitUntil polls it.
  std::optional<int> status;
  std::string err;

 private:
  GPid pid_ = 0;
  guint watchErr_ = 0;
};

bool windowListed() {
  return run({"wmctrl", "-l"}).out.find(" Tessaly") != std::string::npos;
}

// Returns the first field of the wmctrl line that contains the title, which is the window id. From
// "0x03a00003  0 box Tessaly" it returns "0x03a00003". It returns an empty string when no such
// line exists.
std::string listedWindow() {
  const std::string out = run({"wmctrl", "-l"}).out;
  const std::size_t at = out.find(" Tessaly");
  if (at == std::string::npos) return {};
  const std::size_t line = out.rfind('\n', at);
  const std::size_t start = line == std::string::npos ? 0 : line + 1;
  return out.substr(start, out.find(' ', start) - start);
}

// The id of the tray menu's entry labelled `label`, as a panel sees it over D-Bus.
std::optional<int> trayItem(GDBusConnection* bus, const std::string& label) {
  // GetLayout asks for the whole tree (parent 0, depth -1, no property filter). The reply has the
  // shape (revision, (id, properties, children)).
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "com.tessaly.app", "/org/ayatana/NotificationItem/main_tray/Menu",
      "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  std::optional<int> found;
  // Child 1 of the reply is the root layout, and child 2 of the root is its array of boxed child
  // layouts.
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children) && !found; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* item = g_variant_get_variant(boxed);
    gint id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(item, 0, "i", &id);
    props = g_variant_get_child_value(item, 1);
    const gchar* text = nullptr;
    // "&s" borrows the string from props, so the comparison must happen before props is
    // unreferenced.
    if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
    g_variant_unref(props);
    g_variant_unref(item);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return found;
}

TEST(Program, OneInstanceHidesOnCloseComesBackOnRelaunchAndQuitsFromTheTray) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run through run_display_test.sh";
  RunningProgram program;
  ASSERT_TRUE(waitUntil(windowListed)) << program.err;

  // Closing hides the window; the program runs on.
  ASSERT_EQ(run({"wmctrl", "-i", "-c", listedWindow()}).status, 0);
  // The window drops out of the list while `status` stays empty, which shows the program outlived
  // the close.
  ASSERT_TRUE(waitUntil([] { return !windowListed(); }));
  EXPECT_FALSE(program.status.has_value());

  // Starting it again shows the running one's window and ends at once.
  const ProgramRun second = run({tessaly::test_paths::kProgram});
  // The second start must exit with status 0 and make the first instance list its window again.
  EXPECT_EQ(second.status, 0) << second.err;
  ASSERT_TRUE(waitUntil(windowListed));
  EXPECT_FALSE(program.status.has_value());

  // The tray's quit entry, clicked the way a panel clicks it.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  std::optional<int> quit;
  // Polled because the tray menu may reach the session bus later than the window appears.
  ASSERT_TRUE(waitUntil([&] { return (quit = trayItem(bus, "退出Tessaly")).has_value(); }));
  // The dbusmenu Event call: item id, event "clicked", an int32 data value and a zero timestamp,
  // as a panel would send them.
  GVariant* clicked = g_dbus_connection_call_sync(
      bus, "com.tessaly.app", "/org/ayatana/NotificationItem/main_tray/Menu",
      "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", *quit, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (clicked != nullptr) g_variant_unref(clicked);
  g_object_unref(bus);
  // Quitting from the tray must end the program with status 0, and its standard error must hold
  // neither start-up failure text.
  ASSERT_TRUE(waitUntil([&] { return program.status.has_value(); }));
  EXPECT_EQ(*program.status, 0);
  EXPECT_EQ(program.err.find("托盘初始化失败"), std::string::npos) << program.err;
  EXPECT_EQ(program.err.find("默认全局热键注册失败"), std::string::npos) << program.err;
}

}  // namespace
}  // namespace tessaly::host::linux_backend
