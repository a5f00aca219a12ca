// A to-do list exported by another program, in any encoding, possibly cut off. Any bytes must give
// items or a refusal, never a crash: a refusal carries no items, there are never more than the
// limit, every item has a title, a real date to go on, a valid time or none, a priority and a
// repeat rule from their lists, and a fault only for an unreadable date.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calendar/date_key.h"
#include "transfer/ticktick_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto read = transfer::readTickTickCsv(text, "2025-03-10");
  if (!read.error.empty() && !read.items.empty()) std::abort();
  if (read.error.empty() && read.items.empty()) std::abort();
  if (read.items.size() > transfer::kMaxImportItems) std::abort();
  for (const auto& item : read.items) {
    const auto& c = item.create;
    if (item.label.empty() || item.label != transfer::trimmed(item.label)) std::abort();
    if (!transfer::isCleanUtf8(item.label)) std::abort();
    if (!calendar::isValidDateKey(c.date)) std::abort();
    if (!c.time.empty() && !transfer::isClockTime(c.time)) std::abort();
    if (c.priority != "" && c.priority != "low" && c.priority != "medium" && c.priority != "high")
      std::abort();
    if (c.recurrence != "" && c.recurrence != "daily" && c.recurrence != "weekly" &&
        c.recurrence != "monthly" && c.recurrence != "yearly")
      std::abort();
    if (!item.error.empty() && item.error.rfind("日期无法识别：", 0) != 0) std::abort();
    if (item.key.rfind("csv:", 0) != 0) std::abort();
  }
  return 0;
}
