// The task table is written by this program and read back after a spreadsheet has had it. Any
// bytes must parse without a crash; every table read back and written again has nine cells in
// every row and reads back the same rows (writing is a fixed point after one pass).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/task_csv.h"

namespace {

using tessaly::transfer::Json;
using tessaly::transfer::TaskCsvRow;

Json recordsOf(const std::vector<TaskCsvRow>& rows) {
  Json tasks = Json::array();
  for (const auto& row : rows) {
    Json subtasks = Json::array();
    for (const auto& s : row.subtasks) subtasks.push_back({{"text", s}, {"done", false}});
    tasks.push_back({{"date", row.date},
                     {"time", row.time},
                     {"content", row.content},
                     {"completed", row.completed},
                     {"priority", row.priority},
                     {"recurrence", row.recurrence},
                     {"subtasks", subtasks},
                     {"tags", row.tags},
                     {"sub_account_id", row.subAccountId}});
  }
  return tasks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly::transfer;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const auto& row : parseCsv(text))
    if (row.cells.empty()) std::abort();

  // Any text as the table's header and rows.
  const std::string table =
      "\xEF\xBB\xBF" + std::string(kTaskCsvHeader) + "\r\n" + std::string(text);
  const auto rows = readTaskCsv(table);
  if (!rows) std::abort();
  const std::string once = writeTaskCsv(recordsOf(*rows));
  const auto parsed = parseCsv(std::string_view(once).substr(3));
  for (const auto& row : parsed)
    if (row.cells.size() != 9) std::abort();
  const auto again = readTaskCsv(once);
  if (!again) std::abort();
  if (writeTaskCsv(recordsOf(*again)) != once) std::abort();
  return 0;
}
