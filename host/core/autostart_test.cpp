/*
 * Checks the autostart helpers by their outputs: the exact entry text built for a plain path, the
 * failure for a path holding a newline, how desktopExecArgument quotes and escapes one Exec
 * argument, and which existing entry texts autostartEntryEnabled counts as starting the program at
 * login. The built entry is fed back into the enabled check, so the entry this code writes is one
 * it also reads as enabled.
 */
#include "core/autostart.h"

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

TEST(Autostart, TheEntryStartsTheProgramWithoutArguments) {
  const auto entry = autostartEntry("/usr/bin/tessaly");
  ASSERT_TRUE(entry.ok()) << entry.error();
  // The whole text is compared, trailing newline included, so any added, dropped or reordered key
  // fails here.
  EXPECT_EQ(entry.value(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tessaly\n"
            "Exec=/usr/bin/tessaly\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(autostartEntryEnabled(entry.value()));
  EXPECT_EQ(autostartFileName(), "com.tessaly.app.desktop");

  // The newline inside the path is a control character, so no entry is built and the failure text
  // is compared exactly.
  const auto broken = autostartEntry("/opt/tessaly\n/tessaly");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "程序路径含有控制字符，无法写入开机自启项");
}

// Worked case: in "/opt/a$b/tessaly" the $ forces double quotes and gets a backslash, and that
// backslash is doubled for the file's string escapes; the file holds two backslashes, written as
// four in the C++ literal. A space or an apostrophe only adds quotes, % is doubled without quotes,
// and non-ASCII letters pass unchanged.
TEST(Autostart, ExecArgumentsAreQuotedAsDesktopEntriesRequire) {
  const struct {
    std::string_view path;
    std::string_view exec;
  } cases[] = {
      {"/usr/bin/tessaly", "/usr/bin/tessaly"},
      {"/home/王/应用/tessaly", "/home/王/应用/tessaly"},
      {"/opt/my apps/tessaly", "\"/opt/my apps/tessaly\""},
      {"/opt/100%/tessaly", "/opt/100%%/tessaly"},
      {"/opt/a$b/tessaly", "\"/opt/a\\\\$b/tessaly\""},
      {"/opt/\"q\"/t", "\"/opt/\\\\\"q\\\\\"/t\""},
      {"/opt/back\\slash/t", "\"/opt/back\\\\\\\\slash/t\""},
      {"/opt/`x`/t", "\"/opt/\\\\`x\\\\`/t\""},
      {"/opt/it's/t", "\"/opt/it's/t\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktopExecArgument(c.path), c.exec);
  }
}

// Only the [Desktop Entry] group is read: Hidden=true under [Desktop Action x] leaves the entry
// enabled, and a lone [Other] group is not enabled. CRLF line ends, spaces around = and a leading
// comment are accepted. A missing or empty Exec, Type=Link and empty text all count as disabled.
TEST(Autostart, EntriesMarkedOffDoNotCount) {
  const struct {
    std::string_view text;
    bool enabled;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=/usr/bin/tessaly\n", true},
      {"# comment\n[Desktop Entry]\r\nType = Application\r\nExec = tessaly\r\n", true},
      {"[Desktop Entry]\nType=Application\nExec=t\nHidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nExec=t\nHidden=false\n", true},
      {"[Desktop Entry]\nType=Application\nExec=t\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nType=Link\nExec=t\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nType=Application\nExec=\n", false},
      {"[Other]\nType=Application\nExec=t\n", false},
      {"[Desktop Entry]\nType=Application\nExec=t\n[Desktop Action x]\nHidden=true\n", true},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(autostartEntryEnabled(c.text), c.enabled);
  }
}

}  // namespace
}  // namespace tessaly::host
