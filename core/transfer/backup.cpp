/*
 * Writes backup documents and reads them back into import items. writeBackup builds its output
 * from a parsed document. writeBackupText streams the members' text through MemberWriter and keeps
 * only the nine known members, in output order. Both produce the same layout: exported_at first,
 * then the five leading lists, class_config and the three trailing lists, with a missing or null
 * member written as [] or null. readBackup parses a backup and judges each record of the leading
 * lists into a BackupItem carrying a label, meta and error. It clears the workspace of each valid
 * record, adds the class configuration when its term start is a date key, and refuses more than
 * kMaxImportItems items.
 */
#include "transfer/backup.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::transfer {

namespace {

// The order here is the output order, and in readBackup position k also selects kKinds[k], so
// reordering one list without the other mislabels records.
constexpr std::array<std::string_view, 5> kLeadingLists = {"tasks", "anniversaries", "reminders",
                                                           "notes", "class_schedules"};
// These follow class_config when writing; readBackup turns none of them into items.
constexpr std::array<std::string_view, 3> kTrailingLists = {"sub_accounts", "habits",
                                                            "focus_sessions"};
// This message is used for a document that is not an object and for a leading list or class_config
// of the wrong type.
constexpr std::string_view kNotJson = "不是有效的 JSON 文件";

// Pads single digits with a zero: 7 gives "07".
std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

// Gives text such as "2025-03-14 09:05", without seconds.
std::string localText(const calendar::CivilDateTime& t) {
  return calendar::toDateKey(t.date) + " " + twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

// A text field, or "" for any other value.
std::string textOf(const Json& record, const char* name) {
  return store::text(store::field(record, name));
}

std::string orText(std::string text, const char* fallback) {
  return text.empty() ? fallback : text;
}

// A string passes through unchanged. A whole number below 1e15 in magnitude prints as integer
// digits, so 3.0 gives "3"; any other number uses the JSON form, such as "2.5"; anything else
// gives "".
std::string periodText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  const auto n = store::number(value);
  if (!n) return "";
  // The 1e15 bound keeps the cast to int64 within range.
  if (std::trunc(*n) == *n && std::fabs(*n) < 1e15)
    return std::to_string(static_cast<std::int64_t>(*n));
  return Json(*n).dump();
}

// The record as imported: no workspace, and for a task a subtask list.
Json takenOver(const Json& record, bool task) {
  Json out = record;
  out["sub_account_id"] = nullptr;
  // An existing subtask array is kept; anything else, missing included, becomes an empty array.
  if (task && !store::field(out, "subtasks").is_array()) out["subtasks"] = Json::array();
  return out;
}

// For tasks and classes the first failing check sets the error. The label and meta are filled even
// when an error is set, using placeholders where the record's value is unusable.
void judge(std::string_view kind, const Json& r, const countdowns::LocalClock& clock,
           BackupItem& item) {
  if (kind == "task") {
    const std::string date = textOf(r, "date");
    const std::string content = textOf(r, "content");
    const bool dated = calendar::isValidDateKey(date);
    if (!dated)
      item.error = "日期缺失或格式错误";
    else if (content.empty())
      item.error = "内容为空";
    item.label = orText(content, "(无内容)");
    item.meta = dated ? date : "日期异常";
  } else if (kind == "anniversary") {
    const std::string date = textOf(r, "target_date");
    const bool dated = calendar::isValidDateKey(date);
    if (!dated) item.error = "目标日期缺失或格式错误";
    item.label = orText(textOf(r, "title"), "(无标题)");
    item.meta = dated ? date : "日期异常";
  } else if (kind == "reminder") {
    const auto trigger = store::number(store::field(r, "trigger_at"));
    // A trigger of zero or less counts as missing.
    if (!trigger || *trigger <= 0) item.error = "触发时间缺失";
    item.label = orText(textOf(r, "content"), "(无内容)");
    // Fractional milliseconds are floored before conversion. The meta shows local time only when
    // there is no error and epochMs yields a moment.
    const auto moment = trigger ? store::epochMs(Json(std::floor(*trigger))) : std::nullopt;
    item.meta = item.error.empty() && moment ? localText(clock.toLocal(*moment)) : "时间异常";
  } else if (kind == "note") {
    const std::string title = textOf(r, "title");
    if (title.empty() && textOf(r, "content").empty()) item.error = "标题与内容均为空";
    item.label = orText(title, "(无标题)");
    item.meta = "笔记";
  } else {  // class
    const std::string name = textOf(r, "name");
    const auto weekday = store::number(store::field(r, "weekday"));
    // The weekday must be a whole number from 1 to 7, and 1 maps to kDays[0]. Weekday 3 with
    // period 2 gives "周三 第2节".
    const bool validDay =
        weekday && *weekday >= 1 && *weekday <= 7 && std::trunc(*weekday) == *weekday;
    if (name.empty())
      item.error = "课程名为空";
    else if (!validDay)
      item.error = "星期非法";
    item.label = orText(name, "(无课程名)");
    static constexpr std::array<std::string_view, 7> kDays = {"一", "二", "三", "四",
                                                              "五", "六", "日"};
    item.meta = validDay ? "周" + std::string(kDays[static_cast<std::size_t>(*weekday) - 1]) +
                               " 第" + periodText(store::field(r, "period")) + "节"
                         : "星期异常";
  }
}

}  // namespace

// Uses floor division so that negative times fall on the previous day: -1 ms gives days -1 and
// rest 86,399,999, which prints as 23:59:59.999 on the day before day 0.
std::string isoUtc(std::int64_t epochMs) {
  const std::int64_t dayMs = 86'400'000;
  std::int64_t days = epochMs / dayMs;
  std::int64_t rest = epochMs % dayMs;
  if (rest < 0) {
    rest += dayMs;
    --days;
  }
  const auto date = calendar::civilFromDays(days);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year, date.month,
                date.day, static_cast<int>(rest / 3'600'000), static_cast<int>(rest / 60'000 % 60),
                static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buffer;
}

std::string writeBackup(Json members, std::int64_t exportedAtMs) {
  // Each list is moved into the document, never copied: a backup may hold many megabytes.
  const auto member = [&](std::string_view name, Json fallback) {
    if (members.is_object()) {
      const auto it = members.find(name);
      if (it != members.end() && !it->is_null()) return std::move(*it);
    }
    return fallback;
  };
  Json out = Json::object();
  out["exported_at"] = isoUtc(exportedAtMs);
  for (const auto name : kLeadingLists) out[std::string(name)] = member(name, Json::array());
  out["class_config"] = member("class_config", nullptr);
  for (const auto name : kTrailingLists) out[std::string(name)] = member(name, Json::array());
  // With the replace handler, invalid UTF-8 in strings becomes a replacement character instead of
  // throwing, and non-ASCII text is written raw rather than escaped.
  return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Writes the members of a backup straight from their JSON text, without building a document: a
// backup of many thousands of records is mostly the cost of one node per value otherwise. The
// output is byte for byte what dumping the parsed document with two-space indentation gives.
class MemberWriter : public nlohmann::json_sax<Json> {
 public:
  // 5 + 1 + 3 = 9 members, indexed as memberIndex numbers them.
  static constexpr std::size_t kCount = kLeadingLists.size() + 1 + kTrailingLists.size();

  // By output position; empty for a member missing, or null.
  std::array<std::optional<std::string>, kCount> values;

  bool null() override {
    if (depth_ == 1) {  // a null member counts as missing
      if (member_ >= 0) values[static_cast<std::size_t>(member_)].reset();
      return true;
    }
    return scalar("null");
  }
  bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return integer(value); }
  // Floats go through Json's own dump so their digits match what dumping a parsed document prints.
  bool number_float(number_float_t value, const string_t&) override {
    return scalar(Json(value).dump());
  }
  bool string(string_t& value) override {
    if (!beginValue()) return false;
    appendJsonString(out(), value);
    return true;
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open('{'); }
  bool end_object() override { return close('}'); }
  bool start_array(std::size_t) override {
    // A top-level array aborts the parse, so writeBackupText returns nullopt.
    if (depth_ == 0) return false;  // the members are an object
    return open('[');
  }
  bool end_array() override { return close(']'); }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      // emplace resets any earlier text, so a repeated member keeps only its last value.
      member_ = memberIndex(name);
      if (member_ >= 0) values[static_cast<std::size_t>(member_)].emplace();
      // Members that are not kept write into scratch_, and clearing it here stops their text from
      // piling up.
      scratch_.clear();
      return true;
    }
    separate();
    appendJsonString(out(), name);
    out() += ": ";
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Returns the output position, such as tasks 0, class_config 5 and focus_sessions 8, or -1 for
  // any other name.
  static int memberIndex(std::string_view name) {
    int i = 0;
    for (const auto list : kLeadingLists) {
      if (name == list) return i;
      ++i;
    }
    if (name == "class_config") return i;
    ++i;
    for (const auto list : kTrailingLists) {
      if (name == list) return i;
      ++i;
    }
    return -1;
  }

  std::string& out() {
    return member_ >= 0 ? *values[static_cast<std::size_t>(member_)] : scratch_;
  }

  // A new line at the depth of the container's elements, after a comma unless it is the first.
  void separate() {
    // For a member [1,2] this gives "[\n    1,\n    2\n  ]": each element sits on its own line at
    // depth 2, and close puts the bracket back at depth 1.
    out() += empty_.back() ? "\n" : ",\n";
    empty_.back() = false;
    out().append(2 * static_cast<std::size_t>(depth_), ' ');
  }

  // Where a value starts: a member of the top object, an array element or an object's value
  // (its key has placed it already).
  bool beginValue() {
    if (depth_ == 0) return false;  // the members are an object
    // Inside an object, key has already called separate, so values there skip it.
    if (depth_ >= 2 && arrays_.back()) separate();
    return true;
  }

  bool scalar(std::string_view text) {
    if (!beginValue()) return false;
    out() += text;
    return true;
  }

  template <class N>
  bool integer(N value) {
    char buffer[24];
    // 24 bytes hold any 64-bit integer with its sign.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return scalar(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }

  bool open(char bracket) {
    if (depth_ == 0) {
      depth_ = 1;  // the top object: its members are kept apart, not written here
      return true;
    }
    if (!beginValue()) return false;
    out() += bracket;
    ++depth_;
    arrays_.push_back(bracket == '[');
    empty_.push_back(true);
    return true;
  }

  bool close(char bracket) {
    // Closing the top object returns depth_ to 0, so the outer object's closing brace writes
    // nothing.
    if (depth_ == 1) {
      depth_ = 0;
      return true;
    }
    --depth_;
    if (!empty_.back()) {
      out() += '\n';
      out().append(2 * static_cast<std::size_t>(depth_), ' ');
    }
    out() += bracket;
    arrays_.pop_back();
    empty_.pop_back();
    return true;
  }

  int depth_ = 0;             // containers open, the top object included
  int member_ = -1;           // the member being written, -1 for one that is not written
  std::string scratch_;       // where a member that is not written goes
  std::vector<bool> arrays_;  // per container below the top object: an array?
  std::vector<bool> empty_;   // per container below the top object: no element yet?
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

std::optional<std::string> writeBackupText(std::string_view membersJson,
                                           std::int64_t exportedAtMs) {
  MemberWriter writer;
  if (!Json::sax_parse(membersJson, &writer)) return std::nullopt;
  // The reservation is an estimate: 64 bytes, plus 32 per member and the member's text, or 4 for a
  // missing member, which is room for "null".
  std::size_t size = 64;
  for (const auto& v : writer.values) size += 32 + (v ? v->size() : 4);
  std::string out;
  out.reserve(size);
  out += "{\n  \"exported_at\": \"";
  out += isoUtc(exportedAtMs);
  out += '"';
  std::size_t i = 0;
  // Each call takes the next slot of values, so calls must come in memberIndex order.
  const auto member = [&](std::string_view name, std::string_view fallback) {
    out += ",\n  \"";
    out += name;
    out += "\": ";
    const auto& value = writer.values[i++];
    out += value ? std::string_view(*value) : fallback;
  };
  for (const auto name : kLeadingLists) member(name, "[]");
  member("class_config", "null");
  for (const auto name : kTrailingLists) member(name, "[]");
  out += "\n}";
  return out;
}

// The extension is passed without its dot: 2025-03-14 09:05 with "json" gives
// "tessaly-export-20250314-0905.json".
std::string exportFileName(const calendar::CivilDateTime& local, std::string_view extension) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "tessaly-export-%04d%02d%02d-%02d%02d.", local.date.year,
                local.date.month, local.date.day, local.hour, local.minute);
  return buffer + std::string(extension);
}

BackupRead readBackup(std::string_view text, const countdowns::LocalClock& clock) {
  BackupRead read;
  // Without exceptions, unparsable text yields a discarded value, which fails the object check.
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    read.error = kNotJson;
    return read;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKinds = {{
      {"task", "task:"},
      {"anniversary", "ann:"},
      {"reminder", "rem:"},
      {"note", "note:"},
      {"class", "class:"},
  }};
  for (std::size_t k = 0; k < kLeadingLists.size(); ++k) {
    const Json& list = store::field(doc, std::string(kLeadingLists[k]).c_str());
    // A missing or null list is skipped; any other non-array rejects the whole backup.
    if (list.is_null()) continue;
    if (!list.is_array()) {
      read.error = kNotJson;
      return read;
    }
    const auto [kind, prefix] = kKinds[k];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& record = list[i];
      BackupItem item;
      item.kind = kind;
      item.id = textOf(record, "id");
      // Without an id the index is used, so the third task without an id becomes "task:2".
      item.key = std::string(prefix) + (item.id.empty() ? std::to_string(i) : item.id);
      judge(kind, record, clock, item);
      // Invalid records are still listed, with their error, but carry no record to import.
      if (item.error.empty()) item.record = takenOver(record, kind == "task");
      read.items.push_back(std::move(item));
    }
  }
  const Json& config = store::field(doc, "class_config");
  // A class_config of the wrong type also discards the items already collected.
  if (!config.is_null() && !config.is_object()) {
    read.error = kNotJson;
    read.items.clear();
    return read;
  }
  const std::string termStart = textOf(config, "term_start");
  // The configuration becomes an item only when term_start is a real date key; otherwise it is
  // dropped without an error.
  if (calendar::isValidDateKey(termStart)) {
    BackupItem item;
    item.key = "class_config";
    item.kind = "class_config";
    item.label = "课表配置（学期起始 + 节次模板）";
    item.meta = termStart;
    item.record = config;
    read.items.push_back(std::move(item));
  }
  // The limit counts the class_config item as well.
  if (read.items.size() > kMaxImportItems) {
    read.error = limitMessage(read.items.size());
    read.items.clear();
  }
  return read;
}

}  // namespace tessaly::transfer
