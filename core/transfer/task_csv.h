// The task table: every live task as one row of a CSV file a spreadsheet opens directly, and the
// CSV reading both table imports share (this table read back, and the to-do lists of other
// programs, ticktick_csv.h).
//
// Written exactly so:
//   U+FEFF, then the header "date,time,content,completed,priority,recurrence,subtasks,tags,
//   sub_account_id", then one row per task in the order given; rows are joined by CR LF and the
//   last row has no line break after it. A field holding a double quote, a comma, CR or LF is
//   enclosed in double quotes with each inner quote doubled. Subtasks are their texts joined by
//   ";" with every ";" inside a text written as the full-width "；" (so the cell splits back into
//   the same number of subtasks); tags are joined by ";".
//   A task {date "2024-05-01", time "", content "买菜, \"有机\"", completed true, priority "high",
//   subtasks [{"text":"a;b"},{"text":"c"}], tags ["家","周末"]} gives the row
//   2024-05-01,,"买菜, ""有机""",true,high,,a；b;c,家;周末,
//
// Field values come from the record the way the interface reads it (store/record_fields.h): a
// value of the wrong type is written as an empty cell, `completed` as "true" or "false" by its
// truthiness, a priority other than "low", "medium" and "high" as empty, subtasks that are not
// records with a text `text` and tags that are not texts are left out.
//
// CSV reading (parseCsv), for any table: fields separated by commas; a double quote at the start
// of a field opens a quoted field, inside which "" is one quote and commas, CR and LF are part of
// the text; a quote inside an unquoted field is an ordinary character, and text after a closing
// quote joins the field. A row ends at LF, CR or CR LF; a quoted field left open runs to the end
// of the text. Rows whose fields are all blank (spaces and tabs only) are dropped. No byte-order
// mark is removed here: the caller removes it once, before choosing a reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::transfer {

using Json = nlohmann::ordered_json;

// The most items one import takes: a longer file is refused with limitMessage.
inline constexpr std::size_t kMaxImportItems = 2000;

// "共 2001 条，超过单次 2000 条上限，请分批导出后再导入。"
std::string limitMessage(std::size_t count);

inline constexpr std::string_view kTaskCsvHeader =
    "date,time,content,completed,priority,recurrence,subtasks,tags,sub_account_id";

// A CSV row with its number: the header is row 1 and every row the parser keeps counts, so the
// number is the line a spreadsheet shows for it when no field spans lines.
struct CsvRow {
  int number = 0;
  std::vector<std::string> cells;
};

std::vector<CsvRow> parseCsv(std::string_view text);

// Text without leading and trailing spaces, tabs, CR and LF.
std::string_view trimmed(std::string_view text);

// The table of a task list (records as stored; anything but a list gives the header alone).
std::string writeTaskCsv(const Json& tasks);

// One row of the table, read back.
struct TaskCsvRow {
  int number = 0;
  std::string date;
  std::string time;
  std::string content;
  bool completed = false;
  std::string priority;
  std::string recurrence;
  std::vector<std::string> subtasks;
  std::vector<std::string> tags;
  std::string subAccountId;

  friend bool operator==(const TaskCsvRow&, const TaskCsvRow&) = default;
};

// True when the first row's trimmed cells are the nine columns of the table, in any order.
bool isTaskCsvHeader(const std::vector<std::string>& header);

// The rows of a task table, cells taken as written (a row shorter than the header has empty cells
// at its end, a longer one's extra cells are ignored; "true" alone reads as completed; an empty
// subtasks or tags cell is an empty list). Absent when the text has no task table header.
std::optional<std::vector<TaskCsvRow>> readTaskCsv(std::string_view text);

}  // namespace tessaly::transfer
