/*
 * Turns any imported file into one JSON document for the interface. importFileJson removes a
 * byte-order mark and uses the first non-blank character to choose the backup reader or a CSV
 * reader; among CSVs, a parsed header that names every task table column picks the own table,
 * anything else the 滴答清单 reader. Items from both paths get the same shape: backup items carry a
 * record and a null create, CSV items a create and a null record. A reader's refusal goes into
 * `error` and no JSON is returned.
 */
#include "transfer/import_file.h"

#include "calendar/date_key.h"
#include "transfer/backup.h"
#include "transfer/task_csv.h"
#include "transfer/ticktick_csv.h"

namespace tessaly::transfer {

namespace {

// Json is ordered, so this listing fixes the member order of each dumped create object.
Json createJson(const TaskCreate& c) {
  return Json{{"date", c.date},
              {"content", c.content},
              {"time", c.time},
              {"priority", c.priority},
              {"recurrence", c.recurrence},
              {"completed", c.completed},
              {"subtasks", c.subtasks},
              {"tags", c.tags}};
}

// This program's own task table, as create items.
CsvRead readOwnTable(std::string_view text, std::string_view today) {
  CsvRead read;
  const auto rows = readTaskCsv(text);
  // No rows means no task table header, an empty list means only the header; both get the same
  // refusal.
  if (!rows || rows->empty()) {
    read.error = "CSV 里没有可识别的数据行";
    return read;
  }
  for (const auto& row : *rows) {
    const auto content = trimmed(row.content);
    // A row with blank content makes no item; later rows keep their parse numbers, so keys can
    // skip numbers.
    if (content.empty()) continue;
    CsvItem item;
    item.key = "csv:" + std::to_string(row.number);
    item.label = std::string(content);
    const bool dated = calendar::isValidDateKey(row.date);
    if (!dated) item.error = "日期无法识别：" + std::string(trimmed(row.date));
    TaskCreate& c = item.create;
    // An undated row still gets a create, dated today, so the fault is shown next to what would be
    // made.
    c.date = dated ? row.date : std::string(today);
    c.content = item.label;
    const auto time = trimmed(row.time);
    if (isClockTime(time)) c.time = std::string(time);
    if (row.priority == "low" || row.priority == "medium" || row.priority == "high")
      c.priority = row.priority;
    c.recurrence = std::string(trimmed(row.recurrence));
    c.completed = row.completed;
    c.subtasks = row.subtasks;
    c.tags = row.tags;
    // Date "2024-05-01" with time "09:30" gives "2024-05-01 09:30"; an empty time adds nothing.
    item.meta = (dated ? row.date : "日期异常") + (c.time.empty() ? "" : " " + c.time);
    read.items.push_back(std::move(item));
  }
  if (read.items.empty())
    read.error = "CSV 里没有带标题的数据行";
  else if (read.items.size() > kMaxImportItems) {
    read.error = limitMessage(read.items.size());
    read.items.clear();
  }
  return read;
}

}  // namespace

std::optional<std::string> importFileJson(std::string_view text, std::string_view today,
                                          const countdowns::LocalClock& clock, std::string& error) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const auto start = text.find_first_not_of(" \t\r\n");
  // "[" also counts as a backup, so a JSON array reaches readBackup and is refused there instead
  // of being read as CSV.
  const bool backup = start != std::string_view::npos && (text[start] == '{' || text[start] == '[');
  Json items = Json::array();
  if (backup) {
    const BackupRead read = readBackup(text, clock);
    if (!read.error.empty()) {
      error = read.error;
      return std::nullopt;
    }
    for (const auto& item : read.items)
      items.push_back(Json{{"key", item.key},
                           {"kind", item.kind},
                           {"label", item.label},
                           {"meta", item.meta},
                           {"error", item.error},
                           {"id", item.id},
                           {"record", item.record},
                           {"create", nullptr}});
  } else {
    // Text that fails the UTF-8 check gives no rows here, which sends it to the 滴答清单 reader.
    const auto rows = isCleanUtf8(text) ? parseCsv(text) : std::vector<CsvRow>{};
    const CsvRead read = !rows.empty() && isTaskCsvHeader(rows.front().cells)
                             ? readOwnTable(text, today)
                             : readTickTickCsv(text, today);
    if (!read.error.empty()) {
      error = read.error;
      return std::nullopt;
    }
    for (const auto& item : read.items)
      items.push_back(Json{{"key", item.key},
                           {"kind", "task"},
                           {"label", item.label},
                           {"meta", item.meta},
                           {"error", item.error},
                           {"id", ""},
                           {"record", nullptr},
                           {"create", createJson(item.create)}});
  }
  // error_handler_t::replace makes dump replace invalid UTF-8 in strings instead of throwing.
  return Json{{"source", backup ? "backup" : "csv"}, {"items", std::move(items)}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tessaly::transfer
