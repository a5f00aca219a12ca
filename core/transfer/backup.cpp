#include "transfer/backup.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::transfer {

namespace {

constexpr std::array<std::string_view, 5> kLeadingLists = {"tasks", "anniversaries", "reminders",
                                                           "notes", "class_schedules"};
constexpr std::array<std::string_view, 3> kTrailingLists = {"sub_accounts", "habits",
                                                            "focus_sessions"};
constexpr std::string_view kNotJson = "不是有效的 JSON 文件";

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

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

std::string periodText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  const auto n = store::number(value);
  if (!n) return "";
  if (std::trunc(*n) == *n && std::fabs(*n) < 1e15)
    return std::to_string(static_cast<std::int64_t>(*n));
  return Json(*n).dump();
}

// The record as imported: no workspace, and for a task a subtask list.
Json takenOver(const Json& record, bool task) {
  Json out = record;
  out["sub_account_id"] = nullptr;
  if (task && !store::field(out, "subtasks").is_array()) out["subtasks"] = Json::array();
  return out;
}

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
    if (!trigger || *trigger <= 0) item.error = "触发时间缺失";
    item.label = orText(textOf(r, "content"), "(无内容)");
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
  return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string exportFileName(const calendar::CivilDateTime& local, std::string_view extension) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "tessaly-export-%04d%02d%02d-%02d%02d.", local.date.year,
                local.date.month, local.date.day, local.hour, local.minute);
  return buffer + std::string(extension);
}

BackupRead readBackup(std::string_view text, const countdowns::LocalClock& clock) {
  BackupRead read;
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
      item.key = std::string(prefix) + (item.id.empty() ? std::to_string(i) : item.id);
      judge(kind, record, clock, item);
      if (item.error.empty()) item.record = takenOver(record, kind == "task");
      read.items.push_back(std::move(item));
    }
  }
  const Json& config = store::field(doc, "class_config");
  if (!config.is_null() && !config.is_object()) {
    read.error = kNotJson;
    read.items.clear();
    return read;
  }
  const std::string termStart = textOf(config, "term_start");
  if (calendar::isValidDateKey(termStart)) {
    BackupItem item;
    item.key = "class_config";
    item.kind = "class_config";
    item.label = "课表配置（学期起始 + 节次模板）";
    item.meta = termStart;
    item.record = config;
    read.items.push_back(std::move(item));
  }
  if (read.items.size() > kMaxImportItems) {
    read.error = limitMessage(read.items.size());
    read.items.clear();
  }
  return read;
}

}  // namespace tessaly::transfer
