// Date-key parsing must accept or reject any text without crashing, and whatever it accepts as
// valid must print back to the same key. The split agrees with the validity check, and its three
// numbers build the same key again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/date_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::calendar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parseDateKey(text);
  const auto split = splitDateKey(text);
  if (isValidDateKey(text) != split.has_value()) std::abort();
  if (split) {
    if (!parsed || toDateKey(*parsed) != text) std::abort();
    if (dateKeyOf(split->year, split->month, split->day) != text) std::abort();
  }
  if (parsed) (void)addDays(text, 1);
  return 0;
}
