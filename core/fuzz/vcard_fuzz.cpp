// Contacts files come from any phone or program, and from people who pick the wrong file. Any
// bytes must give contacts or a refusal, never a crash; a refusal carries no contacts; every name
// that comes out is clean UTF-8 on one line, every birthday a real day; and the JSON form always
// parses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "countdowns/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto read = countdowns::readBirthdays(text);
  if (!read.error.empty() && !read.contacts.empty()) std::abort();
  for (const auto& c : read.contacts) {
    // The strict dump refuses bytes that are not UTF-8.
    try {
      (void)nlohmann::json(c.name).dump();
    } catch (const nlohmann::json::exception&) {
      std::abort();
    }
    for (const char ch : c.name)
      if (ch == '\n' || ch == '\r' || ch == '\0') std::abort();
    if (c.name.find("\xEF\xBF\xBD") != std::string::npos) std::abort();
    if (c.birthday) {
      const auto& b = *c.birthday;
      if (!calendar::isValidCivil(b.year.value_or(2000), b.month, b.day)) std::abort();
    }
    if (c.reason.empty() && (c.name.empty() || !c.birthday)) std::abort();
  }

  std::string error;
  const auto json = countdowns::readBirthdaysJson(text, error);
  if (json.has_value() == !error.empty()) std::abort();
  if (json) {
    const auto parsed = nlohmann::json::parse(*json, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || parsed["contacts"].size() != read.contacts.size()) std::abort();
  }
  return 0;
}
