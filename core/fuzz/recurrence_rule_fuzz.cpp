// A rule text is parsed, labelled and advanced without crashing. A custom rule prints back to a
// text of the same rule, and a next occurrence always lies later than where it started.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/date_math.h"
#include "calendar/recurrence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::calendar;
  const std::string_view rule(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = parseCustomRule(rule)) {
    if (parseCustomRule(customRuleText(*parsed)) != parsed) std::abort();
    if (recurrenceLabel(rule).empty()) std::abort();
  }
  for (const CivilDateTime from :
       {CivilDateTime{{2025, 1, 28}, 23, 59, 59, 999}, CivilDateTime{{2199, 12, 31}, 0, 0, 0, 0}}) {
    const auto next = nextOccurrence(from, rule);
    // Both texts have four-digit years, so they compare in time order.
    if (next && formatDateTime(*next) <= formatDateTime(from)) std::abort();
  }
  return 0;
}
