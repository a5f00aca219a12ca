// Smart input must read any bytes without crashing or stalling, and what it gives back must keep
// its promises: nothing found leaves the text as it was; otherwise a real date key, a real time
// of day, and a remaining text with single blanks only between words.
//
// The first two bytes choose today (that many days after 2000-01-01); the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calendar/date_key.h"
#include "input/smart_input.h"
#include "input/text.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int offset = data[0] | (data[1] << 8);
  const auto today = calendar::civilFromDays(calendar::daysFromCivil(2000, 1, 1) + offset);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const input::SmartInput got = input::parseSmartInput(text, today);
  if (!got.found()) {
    if (got.text != text) std::abort();
  } else {
    if (got.date && !calendar::isValidDateKey(*got.date)) std::abort();
    if (got.time) {
      const std::string& t = *got.time;
      if (t.size() != 5 || t[2] != ':') std::abort();
      const int h = (t[0] - '0') * 10 + (t[1] - '0');
      const int m = (t[3] - '0') * 10 + (t[4] - '0');
      if (h < 0 || h > 23 || m < 0 || m > 59) std::abort();
    }
    if (got.text.size() >= text.size()) std::abort();
    if (input::collapseSpaces(got.text) != got.text) std::abort();
  }
  (void)input::smartInputJson(got);

  const auto n = input::parseChineseNumber(text);
  if (n && *n < 0) std::abort();
  return 0;
}
