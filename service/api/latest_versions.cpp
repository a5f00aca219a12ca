/*
 * Validates the app-latest setting and rebuilds each platform entry in a fixed field order, with
 * defaults filled in. LatestVersions keeps only the setting text. Each problem() or current() call
 * runs load(), which parses inline JSON when the text starts with '{' and otherwise reads the file
 * anew, so edits to the file show on the next call. Errors travel as the string alternative of the
 * variant; current() logs them and answers an empty object instead.
 */
#include "api/latest_versions.h"

#include <fstream>
#include <sstream>

#include "shell/log.h"

namespace tessaly::service {
namespace {

// Accepts exactly three digit runs joined by single dots: "1.20.3" passes. "1.0" has one dot,
// "1..0" fails when a dot follows no digit, "1.0.x" fails on the letter, and a trailing dot or
// empty text ends with digits at 0.
bool isVersion(const std::string& v) {
  int parts = 0;
  std::size_t digits = 0;
  for (const char c : v) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 2;
}

}  // namespace

std::variant<Json, std::string> parseLatestVersions(const std::string& text) {
  // Parsing without exceptions marks bad text as discarded, so "{" and "[]" both get "not a JSON
  // object".
  const Json in = Json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return std::string("not a JSON object");
  Json out = Json::object();
  // The first problem found returns at once, and the entries already built in out are dropped.
  for (const auto& [platform, entry] : in.items()) {
    if (platform != "windows" && platform != "macos" && platform != "android")
      return "unknown platform \"" + platform + "\" (windows, macos, android)";
    if (!entry.is_object()) return platform + ": not an object";
    // Unknown fields are refused before the required ones are checked, so a misspelt "forced" is
    // reported rather than ignored.
    for (const auto& [field, value] : entry.items()) {
      (void)value;
      if (field != "version" && field != "url" && field != "notes" && field != "force")
        return platform + ": unknown field \"" + field + "\"";
    }
    const auto version = entry.find("version");
    if (version == entry.end() || !version->is_string() || !isVersion(version->get<std::string>()))
      return platform + ": version must be three dot-separated numbers";
    const auto url = entry.find("url");
    if (url == entry.end() || !url->is_string() ||
        (url->get<std::string>().rfind("https://", 0) != 0 &&
         url->get<std::string>().rfind("http://", 0) != 0))
      return platform + ": url must be an http or https address";
    const auto notes = entry.find("notes");
    if (notes != entry.end() && !notes->is_string()) return platform + ": notes must be text";
    const auto force = entry.find("force");
    if (force != entry.end() && !force->is_boolean())
      return platform + ": force must be true or false";
    // Building the entry anew fixes the key order as version, url, notes, force, whatever order
    // the input used. Notes defaults to "" and force to false when absent.
    out[platform] = Json{{"version", *version},
                         {"url", *url},
                         {"notes", notes == entry.end() ? Json("") : *notes},
                         {"force", force == entry.end() ? Json(false) : *force}};
  }
  return out;
}

LatestVersions::LatestVersions(std::string setting) : setting_(std::move(setting)) {}

std::variant<Json, std::string> LatestVersions::load() const {
  // An empty setting means no entries and is never an error.
  if (setting_.empty()) return Json::object();
  // Text starting with '{' is taken as inline JSON and anything else as a path.
  if (setting_.front() == '{') return parseLatestVersions(setting_);
  std::ifstream in(setting_);
  if (!in) return "cannot read " + setting_;
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parseLatestVersions(text.str());
  // File errors are prefixed with the path, giving for example "PATH: macos: not an object".
  if (auto* error = std::get_if<std::string>(&parsed)) *error = setting_ + ": " + *error;
  return parsed;
}

std::optional<std::string> LatestVersions::problem() const {
  auto loaded = load();
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  return std::nullopt;
}

Json LatestVersions::current() const {
  auto loaded = load();
  if (auto* error = std::get_if<std::string>(&loaded)) {
    logLine("latest versions unavailable: " + *error);
    return Json::object();
  }
  return std::get<Json>(std::move(loaded));
}

}  // namespace tessaly::service
