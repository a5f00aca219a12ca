/*
 * Builds and reads the login autostart entry: autostartEntry writes a [Desktop Entry] text with
 * the executable quoted by desktopExecArgument, and autostartEntryEnabled reads such a text back
 * to tell whether it still launches the program.
 */
#include "core/autostart.h"

#include "core/app_info.h"

namespace tessaly::host {
namespace {

// Strips spaces and tabs at both ends, and a carriage return only at the end, so lines ending in
// CRLF compare like plain ones.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string autostartFileName() {
  return std::string(kAppIdentifier) + ".desktop";
}

std::string desktopExecArgument(std::string_view argument) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted too, giving a pair of double quotes rather than nothing; /opt/my
  // app/tessaly holds a space, so it comes out wrapped in double quotes.
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    // Doubled whether quoted or not, since Exec reads a lone % as a field code.
    if (c == '%') {
      out += "%%";
    } else if (quote && c == '\\') {
      out += "\\\\\\\\";  // \ escaped for the Exec quoting, then again for the file's strings
    } else if (quote && (c == '"' || c == '`' || c == '$')) {
      out += "\\\\";  // one backslash for the Exec quoting, doubled by the file's strings
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

Outcome<std::string> autostartEntry(std::string_view executable) {
  for (const char c : executable) {
    // A newline or other control byte would break the line-based file, so such a path is refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Outcome<std::string>::failure("程序路径含有控制字符，无法写入开机自启项");
    }
  }
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + std::string(kProductName) + "\n";
  text += "Exec=" + desktopExecArgument(executable) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return Outcome<std::string>::success(std::move(text));
}

bool autostartEntryEnabled(std::string_view text) {
  bool inMainGroup = false;
  bool isApplication = false;
  bool hasExec = false;
  bool enabled = true;
  // Only keys of the [Desktop Entry] group count, and lines before any group header are skipped; a
  // later Type or Exec overrides an earlier one, while one Hidden=true or
  // X-GNOME-Autostart-enabled=false disables the entry for good.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Type") isApplication = value == "Application";
    if (key == "Exec") hasExec = !value.empty();
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return isApplication && hasExec && enabled;
}

}  // namespace tessaly::host
