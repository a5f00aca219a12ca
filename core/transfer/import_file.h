// The file an import reads, whatever it is: this program's backup, this program's task table or
// a 滴答清单 CSV. The text is the file read as UTF-8; a leading byte-order mark is removed. After
// leading blanks, "{" or "[" makes it a backup (backup.h); otherwise it is a CSV table: one whose
// header holds the nine columns of the task table (task_csv.h) is read as that table, every other
// one as a 滴答清单 list (ticktick_csv.h).
//
// A task table row becomes a task to create like a 滴答清单 row: key "csv:" + row number, label
// the trimmed content, and its date, time, content, completion, priority (when valid), repeat
// rule, subtasks and tags; the workspace column is not taken over. Rows with empty content are
// skipped; a date that is no date key is a fault "日期无法识别：" + the cell (the task would go
// on today). The refusals are the 滴答清单 ones: "CSV 里没有可识别的数据行" without rows,
// "CSV 里没有带标题的数据行" without a row with content, limitMessage past kMaxImportItems.
//
// As JSON (importFileJson) for the interface:
//   {"source": "backup" | "csv", "items": [{"key", "kind", "label", "meta", "error", "id",
//    "record" (object or null), "create" (object or null)}]}
// with `create` = {"date", "content", "time", "priority", "recurrence", "completed", "subtasks",
// "tags"}; absent when the file is refused, with the reason in `error`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "countdowns/reminder_schedule.h"

namespace tessaly::transfer {

std::optional<std::string> importFileJson(std::string_view text, std::string_view today,
                                          const countdowns::LocalClock& clock, std::string& error);

}  // namespace tessaly::transfer
