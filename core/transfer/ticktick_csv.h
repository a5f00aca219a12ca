// The import of a CSV to-do list, as 滴答清单 exports it (and as a person writes one by hand in a
// spreadsheet): every row with a title becomes a task to create.
//
// The table is read as task_csv.h's parseCsv reads CSV. The first row is the header; a column is
// the first header cell (trimmed) that equals one of its names:
//   title     标题 任务名 title Title          (required)
//   date      日期 计划日期 date Date
//   time      时间 开始时间 time Time
//   priority  优先级 priority Priority
//   repeat    重复 重复规则 repeat
// A row shorter than the header has empty cells where it ends; cells past the header are ignored.
// Each later row whose trimmed title is not empty gives one task:
//   date      blank -> today. Otherwise the cell must begin with year, month and day joined by
//             "-", "/" or "." (four-digit year, one- or two-digit month and day: "2024/5/1",
//             "2024-05-01 09:30:00", "2024.5.1") or be "2024年5月1日" ("日" optional), naming a
//             real day. Anything else ("2023-02-30", "5/1/2024", "明天") is a fault:
//             "日期无法识别：" + the trimmed cell, and the task would go on today.
//   time      the trimmed cell when it is "HH:MM" with hours 00..23 and minutes 00..59, else none.
//   priority  "高"/high -> "high", "中"/medium -> "medium", "低"/low -> "low" (English in any
//             case), anything else none.
//   repeat    "每天"/"每日" -> "daily", "每周" -> "weekly", "每月" -> "monthly", "每年" ->
//             "yearly", anything else none.
// Label: the trimmed title. Meta: the date key (or "日期异常") and, when there is one, a blank and
// the time: "2024-05-01 09:30".
//
// Refusals (the whole file, no items): text that is not UTF-8 or holds U+FFFD (a file in another
// encoding that a reader decoded with replacement marks) -> "读取文件失败：文件不是 UTF-8 编码";
// fewer than two rows -> "CSV 里没有可识别的数据行"; no title column -> "找不到「标题」列——请确认
// 是滴答清单的 CSV 导出"; no row with a title -> "CSV 里没有带标题的数据行"; more than
// kMaxImportItems tasks -> limitMessage.
//
//   标题,日期,时间,优先级,重复          -> {key "csv:2", label "买菜", meta "2024-05-01 09:30",
//   买菜,2024/5/1,09:30,高,每周             create {date "2024-05-01", content "买菜",
//                                           time "09:30", priority "high", recurrence "weekly"}}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transfer/task_csv.h"

namespace tessaly::transfer {

// What a created task starts with.
struct TaskCreate {
  std::string date;  // date key
  std::string content;
  std::string time;        // "HH:MM" or ""
  std::string priority;    // "", "low", "medium", "high"
  std::string recurrence;  // "" or a repeat rule
  // Only from this program's own task table:
  bool completed = false;
  std::vector<std::string> subtasks;
  std::vector<std::string> tags;

  friend bool operator==(const TaskCreate&, const TaskCreate&) = default;
};

struct CsvItem {
  std::string key;  // "csv:" + row number
  std::string label;
  std::string meta;
  std::string error;  // empty, or why the row is faulty
  TaskCreate create;
};

struct CsvRead {
  std::vector<CsvItem> items;
  std::string error;  // the refusal; then there are no items
};

// Reads the table; `today` is the date key a row without a date goes on. The text has no
// byte-order mark (the caller removes it).
CsvRead readTickTickCsv(std::string_view text, std::string_view today);

// A date cell as the reader accepts it, as a date key; absent when unreadable.
std::optional<std::string> csvDate(std::string_view cell);

// True for "HH:MM" with hours 00..23 and minutes 00..59.
bool isClockTime(std::string_view text);

// True when every byte sequence is UTF-8 and no U+FFFD appears.
bool isCleanUtf8(std::string_view text);

}  // namespace tessaly::transfer
