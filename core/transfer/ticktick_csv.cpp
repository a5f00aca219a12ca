/*
 * Turns a to-do CSV into tasks to create. readTickTickCsv refuses text that isCleanUtf8 rejects
 * and splits the rest with parseCsv. It then maps each column to the leftmost header cell that
 * matches one of that column's names in kColumnNames. Each titled row is then read through
 * csvDate, isClockTime, priorityOf and repeatOf. The date helpers number and consume share a
 * cursor that moves only when a read succeeds, so csvDate can try the 年 form and fall back to
 * separators from the same place.
 */
#include "transfer/ticktick_csv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "calendar/date_key.h"

namespace tessaly::transfer {

namespace {

using Names = std::vector<std::string_view>;

const std::array<Names, 5> kColumnNames = {
    Names{"标题", "任务名", "title", "Title"}, Names{"日期", "计划日期", "date", "Date"},
    Names{"时间", "开始时间", "time", "Time"}, Names{"优先级", "priority", "Priority"},
    Names{"重复", "重复规则", "repeat"},
};
// These values index both kColumnNames and readTickTickCsv's column positions, so the two orders
// must match.
enum Column { kTitle, kDate, kTime, kPriority, kRepeat };

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads 1..maxDigits digits at `at`; absent when there is none.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t minDigits,
                          std::size_t maxDigits) {
  std::size_t n = 0;
  int value = 0;
  while (at + n < text.size() && n < maxDigits && isDigit(text[at + n]))
    value = value * 10 + (text[at + n++] - '0');
  // On failure `at` stays where it was, so the caller can try another form. Callers read at most 4
  // digits, so value cannot overflow.
  if (n < minDigits) return std::nullopt;
  // More digits than allowed make a different form ("20240501", "2024-123-1").
  if (at + n < text.size() && isDigit(text[at + n])) return std::nullopt;
  at += n;
  return value;
}

bool consume(std::string_view text, std::size_t& at, std::string_view what) {
  // substr clips at the end of text, so a match cut short by the end compares unequal.
  if (text.substr(at, what.size()) != what) return false;
  at += what.size();
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast keeps the bytes of multi-byte characters from reaching tolower as negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string priorityOf(std::string_view cell) {
  const std::string word = lower(cell);
  // Chinese words are matched on the cell as given and English ones in any case, so "MEDIUM" gives
  // "medium".
  if (cell == "高" || word == "high") return "high";
  if (cell == "中" || word == "medium") return "medium";
  if (cell == "低" || word == "low") return "low";
  return "";
}

std::string repeatOf(std::string_view cell) {
  if (cell == "每天" || cell == "每日") return "daily";
  if (cell == "每周") return "weekly";
  if (cell == "每月") return "monthly";
  if (cell == "每年") return "yearly";
  return "";
}

}  // namespace

bool isClockTime(std::string_view t) {
  // The text must be exactly five characters, so "9:30" is refused. Minutes are bounded by their
  // first digit alone.
  return t.size() == 5 && isDigit(t[0]) && isDigit(t[1]) && t[2] == ':' && isDigit(t[3]) &&
         isDigit(t[4]) && (t[0] - '0') * 10 + (t[1] - '0') <= 23 && t[3] <= '5';
}

bool isCleanUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by sequence length, this holds the smallest code point each length may carry, which
    // refuses overlong forms. For example, C0 AF builds 0x2F, which is below 0x80, so it fails.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates and U+FFFD are refused too. Lead bytes F5 to F7 pass the class test above but
    // build values past 0x10FFFF.
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFD)
      return false;
    i += length;
  }
  return true;
}

std::optional<std::string> csvDate(std::string_view cell) {
  std::size_t at = 0;
  const auto year = number(cell, at, 4, 4);
  if (!year) return std::nullopt;
  std::optional<int> month;
  std::optional<int> day;
  if (consume(cell, at, "年")) {
    month = number(cell, at, 1, 2);
    if (!month || !consume(cell, at, "月")) return std::nullopt;
    day = number(cell, at, 1, 2);
    // The trailing '日' is optional, so the result of consume is ignored.
    if (day) consume(cell, at, "日");
  } else {
    if (at >= cell.size()) return std::nullopt;
    const char separator = cell[at];
    if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
    ++at;
    month = number(cell, at, 1, 2);
    if (!month || at >= cell.size() || cell[at] != separator) return std::nullopt;
    ++at;
    day = number(cell, at, 1, 2);
  }
  // Text after the day is not checked, so a time after the date passes. dateKeyOf still refuses a
  // day the month lacks, such as February 30.
  if (!day) return std::nullopt;
  return calendar::dateKeyOf(*year, *month, *day);
}

CsvRead readTickTickCsv(std::string_view text, std::string_view today) {
  CsvRead read;
  if (!isCleanUtf8(text)) {
    read.error = "读取文件失败：文件不是 UTF-8 编码";
    return read;
  }
  const auto rows = parseCsv(text);
  // parseCsv has already dropped blank rows, so a header followed only by blank lines is refused
  // here.
  if (rows.size() < 2) {
    read.error = "CSV 里没有可识别的数据行";
    return read;
  }
  std::array<std::optional<std::size_t>, kColumnNames.size()> at{};
  const auto& header = rows.front().cells;
  for (std::size_t c = 0; c < kColumnNames.size(); ++c) {
    // The loop stops at the first match, so the leftmost header cell naming a column wins.
    for (std::size_t i = 0; i < header.size() && !at[c]; ++i) {
      const auto name = trimmed(header[i]);
      if (std::find(kColumnNames[c].begin(), kColumnNames[c].end(), name) != kColumnNames[c].end())
        at[c] = i;
    }
  }
  if (!at[kTitle]) {
    read.error = "找不到「标题」列——请确认是滴答清单的 CSV 导出";
    return read;
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
    // The cell is empty for a column the header lacks and for a row too short to reach it.
    const auto cell = [&](Column column) -> std::string_view {
      return at[column] && *at[column] < cells.size() ? trimmed(cells[*at[column]])
                                                      : std::string_view();
    };
    const auto title = cell(kTitle);
    // Skipped rows still use up their number, so later rows keep their parseCsv row number in the
    // key.
    if (title.empty()) continue;
    CsvItem item;
    item.key = "csv:" + std::to_string(rows[r].number);
    item.label = std::string(title);
    item.create.content = item.label;
    const auto dateCell = cell(kDate);
    std::optional<std::string> date =
        dateCell.empty() ? std::optional<std::string>(today) : csvDate(dateCell);
    if (!date) item.error = "日期无法识别：" + std::string(dateCell);
    item.create.date = date.value_or(std::string(today));
    if (isClockTime(cell(kTime))) item.create.time = std::string(cell(kTime));
    item.create.priority = priorityOf(cell(kPriority));
    item.create.recurrence = repeatOf(cell(kRepeat));
    item.meta = date ? *date : "日期异常";
    if (!item.create.time.empty()) item.meta += " " + item.create.time;
    read.items.push_back(std::move(item));
  }
  if (read.items.empty()) {
    read.error = "CSV 里没有带标题的数据行";
  } else if (read.items.size() > kMaxImportItems) {
    read.error = limitMessage(read.items.size());
    read.items.clear();
  }
  return read;
}

}  // namespace tessaly::transfer
