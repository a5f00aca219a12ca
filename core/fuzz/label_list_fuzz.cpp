// The grid's label list is written by the interface, but whatever bytes arrive must give a list or
// a refusal, never a crash; a list that is read writes back to the very same text (so nothing in
// it was read loosely), and the grid's answers over it are well-formed JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "countdowns/countdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = countdowns::readLabelList(text);
  const auto summary = countdowns::monthSummaryJson(text, "2025-02-24", 42);
  const auto labels = countdowns::dayLabelsJson(text, "2025-03-01");
  if (list.has_value() != summary.has_value() || list.has_value() != labels.has_value())
    std::abort();
  if (!list) return 0;
  if (countdowns::labelListText(*list) != text) std::abort();
  // Labels are the core's own texts; the parse is strict about UTF-8.
  for (const std::string* json : {&*summary, &*labels}) {
    const auto parsed = nlohmann::json::parse(*json, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) std::abort();
  }
  return 0;
}
