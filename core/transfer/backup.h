// The backup file: all local data of the device as one JSON object, and the items an import
// makes of it.
//
// Written (writeBackup) with two-space indentation, UTF-8 without a byte-order mark, members in
// this order:
//   exported_at      the export moment, "2024-05-01T08:30:00.000Z" (UTC, milliseconds)
//   tasks, anniversaries, reminders, notes, class_schedules      lists of whole records
//   class_config     the timetable configuration record, or null
//   sub_accounts, habits, focus_sessions                         lists of whole records
// Every record is written whole, its fields in the order it holds them. A list member missing
// from the input is written as [], a missing class_config as null.
//
// Read (readBackup) for an import. Accepted: one JSON object (after optional blanks); a member
// named above that is missing or null counts as empty. Refused with "不是有效的 JSON 文件": text
// that is not JSON, JSON that is not an object, one of the five imported lists that is not a list,
// a class_config that is neither an object nor null (the members not imported are not looked at).
// Items are made in this order from tasks, anniversaries, reminders, notes, class_schedules and
// class_config; sub_accounts, habits and focus_sessions are not imported. Each record taken over
// gets `sub_account_id` null (workspaces are not imported; the field keeps its place, or is added
// last), and a task whose `subtasks` is not a list gets [].
//
//   kind          faulty when (error)                                label / meta
//   task          date not a date key ("日期缺失或格式错误"); else     content or "(无内容)" /
//                 content empty or no text ("内容为空")                date or "日期异常"
//   anniversary   target_date not a date key ("目标日期缺失或格式错误")  title or "(无标题)" /
//                                                                    target_date or "日期异常"
//   reminder      trigger_at no number or <= 0 ("触发时间缺失")       content or "(无内容)" /
//                                                                    "2024-05-01 08:30" local, or
//                                                                    "时间异常"
//   note          title and content both empty ("标题与内容均为空")     title or "(无标题)" /
//   "笔记" class         name empty ("课程名为空"); else weekday outside      name or "(无课程名)"
//   /
//                 1..7 ("星期非法")                                    "周三 第2节" or "星期异常"
//   class_config  taken only when term_start is a date key           "课表配置（学期起始 +
//   节次模板）" /
//                                                                    term_start
// A date key is exactly "YYYY-MM-DD" naming a real day: "2024/5/1" is faulty. A record that is no
// object is faulty like one with every field missing. A faulty item carries no record.
// Key: "task:", "ann:", "rem:", "note:" or "class:" and the record's id (a non-empty text), or
// without one the record's position in its list ("task:3"); "class_config" for the configuration.
// More than kMaxImportItems items refuse the whole file with limitMessage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "countdowns/reminder_schedule.h"
#include "transfer/task_csv.h"

namespace tessaly::transfer {

// "2024-05-01T08:30:00.000Z" of an epoch-milliseconds moment.
std::string isoUtc(std::int64_t epochMs);

// The backup text; `members` is an object holding the lists by their member names (anything else
// counts as no members at all).
std::string writeBackup(Json members, std::int64_t exportedAtMs);

// The same text from the members as JSON text, without building a document of them: absent when
// the text is not a JSON object. Equal to writeBackup(Json::parse(membersJson), exportedAtMs) for
// any object without repeated names inside its records.
std::optional<std::string> writeBackupText(std::string_view membersJson, std::int64_t exportedAtMs);

// Appends `text` as a JSON string literal, escaped as Json::dump escapes valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);

// "tessaly-export-20240501-0830." + extension, of the local date and time of the export.
std::string exportFileName(const calendar::CivilDateTime& local, std::string_view extension);

struct BackupItem {
  std::string key;
  std::string kind;  // "task", "anniversary", "reminder", "note", "class", "class_config"
  std::string label;
  std::string meta;
  std::string error;
  Json record;     // null when faulty
  std::string id;  // the record's id, or "" (the configuration, a record without one)
};

struct BackupRead {
  std::vector<BackupItem> items;
  std::string error;  // the refusal; then there are no items
};

// `clock` gives a reminder's local date and time.
BackupRead readBackup(std::string_view text, const countdowns::LocalClock& clock);

}  // namespace tessaly::transfer
