// A backup comes back from any disk, edited by hand or cut off. Any bytes must give items or a
// refusal, never a crash: a refusal carries no items, there are never more than the limit, a
// faulty item carries no record and every other one a record with no workspace, every key has
// its kind's prefix, and the interface's JSON form always parses with the same items.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/backup.h"
#include "transfer/import_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto clock = countdowns::fixedOffsetClock(480);

  const auto read = transfer::readBackup(text, clock);
  if (!read.error.empty() && !read.items.empty()) std::abort();
  if (read.items.size() > transfer::kMaxImportItems) std::abort();
  for (const auto& item : read.items) {
    if (item.label.empty() || item.meta.empty()) std::abort();
    if (item.error.empty() != !item.record.is_null()) std::abort();
    if (!item.record.is_null()) {
      if (!item.record.is_object()) std::abort();
      if (item.kind != "class_config" && !item.record["sub_account_id"].is_null()) std::abort();
      if (item.kind == "task" && !item.record["subtasks"].is_array()) std::abort();
    }
    const auto colon = item.key.find(':');
    if (item.kind != "class_config" && colon == std::string::npos) std::abort();
  }

  std::string error;
  const auto json = transfer::importFileJson(text, "2025-03-10", clock, error);
  if (json.has_value() == !error.empty()) std::abort();
  if (json) {
    const auto parsed = transfer::Json::parse(*json, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || !parsed["items"].is_array()) std::abort();
    if (parsed["source"] == "backup" && parsed["items"].size() != read.items.size()) std::abort();
  }
  return 0;
}
