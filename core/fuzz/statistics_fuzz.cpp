// The statistics page's task and focus lists are read or refused without crashing, and the
// figures of whatever is read are computed without crashing either. The input's first byte picks
// the list.
#include <cstdint>
#include <string_view>

#include "modules/statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::statistics;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    if (const auto tasks = readTaskList(text)) (void)yearCompletions(*tasks, 2025);
  } else {
    (void)readFocusList(text);
  }
  return 0;
}
