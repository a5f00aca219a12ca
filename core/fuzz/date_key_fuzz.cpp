// Date-key parsing must accept or reject any text without crashing, and whatever it accepts as
// valid must print back to the same key.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/date_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::calendar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parseDateKey(text);
  if (isValidDateKey(text)) {
    if (!parsed || toDateKey(*parsed) != text) std::abort();
  }
  if (parsed) (void)addDays(text, 1);
  return 0;
}
