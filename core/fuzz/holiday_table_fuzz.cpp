// A holiday table text is read or refused without crashing; what is read writes back to a text
// that reads to the same table.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/holidays.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::calendar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = readHolidayTable(text);
  const auto* table = std::get_if<HolidayTable>(&read);
  if (!table) return 0;
  const auto again = readHolidayTable(holidayTableText(*table));
  const auto* second = std::get_if<HolidayTable>(&again);
  if (!second || second->rest != table->rest || second->work != table->work ||
      second->years != table->years || second->version != table->version)
    std::abort();
  return 0;
}
