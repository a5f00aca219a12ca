/*
 * Writes the task table and reads CSV back for both table imports. parseCsv is the shared
 * tokenizer. writeTaskCsv builds each row field by field through appendField, joining subtask
 * texts and tags with ";". readTaskCsv parses, checks the header with isTaskCsvHeader, maps each
 * column name to its position, and reads every later row through that map, splitting the list
 * cells again with splitList; because of the map, the columns may come in any order.
 */
#include "transfer/task_csv.h"

#include <algorithm>
#include <array>

#include "store/record_fields.h"

namespace tessaly::transfer {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kFullWidthSemicolon = "\xEF\xBC\x9B";  // ；

// The order of this list fixes the indices readTaskCsv uses: 0 is date, 3 completed, 6 subtasks, 8
// sub_account_id.
constexpr std::array<std::string_view, 9> kColumns = {"date",      "time",     "content",
                                                      "completed", "priority", "recurrence",
                                                      "subtasks",  "tags",     "sub_account_id"};

bool blank(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(),
                     [](const std::string& c) { return trimmed(c).empty(); });
}

void appendField(std::string& out, std::string_view value) {
  // Quotes only when needed: "买菜" stays bare, a,b becomes "a,b", and x"y becomes "x""y".
  if (value.find_first_of("\",\r\n") == std::string_view::npos) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  // Each pass copies the text up to the next match and then the replacement, and resumes after the
  // match; the text after the last match is appended at the end.
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

std::vector<std::string> splitList(std::string_view cell) {
  std::vector<std::string> out;
  // An empty cell gives no items, but separators are neither collapsed nor trimmed: "a;" gives "a"
  // and "", and "a;;b" gives three.
  if (cell.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = cell.find(';', start);
    // Without another separator, npos as the length takes the rest of the cell.
    out.emplace_back(cell.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace

std::string limitMessage(std::size_t count) {
  return "共 " + std::to_string(count) + " 条，超过单次 " + std::to_string(kMaxImportItems) +
         " 条上限，请分批导出后再导入。";
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // An input that is all blanks gives an empty view.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::vector<CsvRow> parseCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  std::vector<std::string> cells;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool rowHasData = false;  // anything read since the row began
  const auto endField = [&] {
    cells.push_back(std::move(field));
    field.clear();
  };
  const auto endRow = [&] {
    endField();
    // Numbers count only the rows kept, so a dropped blank row does not advance them.
    if (!blank(cells)) rows.push_back({static_cast<int>(rows.size()) + 1, std::move(cells)});
    cells.clear();
    rowHasData = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    rowHasData = true;
    // Only a quote at the start of a field opens quoting; after other characters it is kept as
    // text.
    if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      endField();
    } else if (c == '\n' || c == '\r') {
      // CR LF is taken as one break, so it does not end an extra empty row.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
    } else {
      field += c;
    }
  }
  // Ends a last row that has no line break after it; after a final break all four are false, so no
  // empty row is added.
  if (rowHasData || quoted || !field.empty() || !cells.empty()) endRow();
  return rows;
}

std::string writeTaskCsv(const Json& tasks) {
  std::string out(kBom);
  out += kTaskCsvHeader;
  // Anything but an array gives the byte-order mark and header alone.
  if (!tasks.is_array()) return out;
  for (const Json& task : tasks) {
    // The break comes before each row, so the last row has none after it.
    out += "\r\n";
    appendField(out, store::text(store::field(task, "date")));
    out += ',';
    appendField(out, store::text(store::field(task, "time")));
    out += ',';
    appendField(out, store::text(store::field(task, "content")));
    out += ',';
    out += store::truthy(store::field(task, "completed")) ? "true" : "false";
    out += ',';
    const std::string priority = store::text(store::field(task, "priority"));
    // The three accepted priorities contain no character that needs quoting, so they skip
    // appendField.
    if (priority == "low" || priority == "medium" || priority == "high") out += priority;
    out += ',';
    appendField(out, store::text(store::field(task, "recurrence")));
    out += ',';
    std::string joined;
    bool first = true;
    const Json& subtasks = store::field(task, "subtasks");
    if (subtasks.is_array()) {
      for (const Json& s : subtasks) {
        // Subtasks without a string text are skipped, and because `first` stays unchanged they
        // leave no empty slot between separators.
        if (!s.is_object() || !store::field(s, "text").is_string()) continue;
        if (!first) joined += ';';
        joined += replaceAll(s["text"].get_ref<const std::string&>(), ";", kFullWidthSemicolon);
        first = false;
      }
    }
    appendField(out, joined);
    out += ',';
    joined.clear();
    first = true;
    const Json& tags = store::field(task, "tags");
    if (tags.is_array()) {
      for (const Json& t : tags) {
        if (!t.is_string()) continue;
        if (!first) joined += ';';
        joined += t.get_ref<const std::string&>();
        first = false;
      }
    }
    appendField(out, joined);
    out += ',';
    // The workspace is written, though the own-table import does not take it over.
    appendField(out, store::text(store::field(task, "sub_account_id")));
  }
  return out;
}

bool isTaskCsvHeader(const std::vector<std::string>& header) {
  // Fewer than nine cells cannot hold every name; extra cells, repeats and any order are accepted.
  if (header.size() < kColumns.size()) return false;
  return std::all_of(kColumns.begin(), kColumns.end(), [&](std::string_view name) {
    return std::any_of(header.begin(), header.end(),
                       [&](const std::string& cell) { return trimmed(cell) == name; });
  });
}

std::optional<std::vector<TaskCsvRow>> readTaskCsv(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const auto rows = parseCsv(text);
  if (rows.empty() || !isTaskCsvHeader(rows.front().cells)) return std::nullopt;
  std::array<std::size_t, kColumns.size()> at{};
  const auto& header = rows.front().cells;
  // The header check has already found every name, so each at[c] is a valid header index.
  for (std::size_t c = 0; c < kColumns.size(); ++c)
    at[c] = static_cast<std::size_t>(
        std::find_if(header.begin(), header.end(),
                     [&](const std::string& cell) { return trimmed(cell) == kColumns[c]; }) -
        header.begin());
  std::vector<TaskCsvRow> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
    const auto cell = [&](std::size_t column) -> std::string {
      // Cells missing at the end of a short row read as empty; cells no column maps to are never
      // read.
      return at[column] < cells.size() ? cells[at[column]] : std::string();
    };
    TaskCsvRow row;
    row.number = rows[r].number;
    row.date = cell(0);
    row.time = cell(1);
    row.content = cell(2);
    // Only the exact text "true" counts, so "TRUE" or " true" reads as not completed.
    row.completed = cell(3) == "true";
    row.priority = cell(4);
    row.recurrence = cell(5);
    row.subtasks = splitList(cell(6));
    row.tags = splitList(cell(7));
    row.subAccountId = cell(8);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace tessaly::transfer
