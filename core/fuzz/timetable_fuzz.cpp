// The timetable's JSON entry points take whatever the interface hands them (records written by
// older versions, other devices, a hand-edited backup). Any text split into their arguments must
// give an answer or a refusal, never a crash, and the week table must place every course it
// lists in exactly one row of the grid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modules/timetable.h"

namespace {

// The input as up to three arguments, separated by NUL bytes.
std::string_view part(std::string_view text, int index) {
  for (int i = 0; i < index; ++i) {
    const auto cut = text.find('\0');
    if (cut == std::string_view::npos) return {};
    text.remove_prefix(cut + 1);
  }
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::modules;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto a = part(text, 0), b = part(text, 1), c = part(text, 2);

  (void)coursesOnDaysJson(a, b, c);
  (void)clashesJson(a, b);
  (void)validPeriodsJson(a);
  (void)periodsJson(a);
  (void)termWeeksFromInput(a);
  (void)weekNumber(a, b);

  if (const auto table = weekTableJson(a, b, c)) {
    const auto t = nlohmann::json::parse(*table);
    std::size_t inDays = 0, inGrid = 0;
    for (const auto& day : t["days"]) inDays += day.size();
    for (const auto& row : t["grid"])
      for (const auto& cell : row) inGrid += cell.size();
    if (inDays != inGrid || t["grid"].size() != t["rows"].size()) std::abort();
  }
  return 0;
}
