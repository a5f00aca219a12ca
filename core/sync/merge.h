// The synchronised record kinds and the three-way field merge that decides what happens when a
// device's upload meets the service's version of the same record. The interface runs it on every
// push answer; the service uses the same kinds and equality when it stores uploads.
//
// mergeRecords(kind, base, ours, theirs):
//   - merged starts as theirs; a field both sides changed to different values is a conflict and
//     keeps theirs; a field only ours changed is taken from ours (changed = true).
//   - Exactly one side deleted: one conflict "(删除)", merged = theirs; the unions still run.
//   - Without a base every field that differs is a conflict.
//   - Habits: check-ins (`records`) of ours missing from theirs are added.
//   - Focus days: sessions of ours whose start `s` theirs lacks are appended.
//
// Equality of field values (the rule the merge relies on):
//   - Missing, null and the empty text are the same empty value, so a record written before a
//     field existed does not conflict with one that carries the field empty.
//   - Numbers compare by value (2 equals 2.0), texts and booleans exactly.
//   - Lists are equal when they have the same length and equal elements position by position.
//   - Elements that are records (subtasks {text, done}, focus sessions) are compared field by
//     field with this same equality, whatever the order of their fields: two subtask lists with
//     the same items are equal, so both devices ticking the same subtask is no conflict.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::sync {

using Json = nlohmann::ordered_json;

enum class RecordKind { Task, Anniversary, Reminder, Note, Class, Habit, Focus };

// The seven kinds in the order every sync step handles them.
std::span<const RecordKind> allRecordKinds();
// "task", "anniversary", "reminder", "note", "class", "habit", "focus".
std::string_view kindName(RecordKind kind);
std::optional<RecordKind> kindFromName(std::string_view name);
// The array of the kind on the wire: "tasks", …, "class_schedules", "habits", "focus_sessions".
std::string_view wireArrayName(RecordKind kind);
// The field a conflict shows as the record's summary: content, title, name or date.
std::string_view summaryField(RecordKind kind);
// The fields the merge compares one by one (habit check-ins and focus sessions are unions).
std::span<const std::string_view> mergeFields(RecordKind kind);

// The field name of a delete-versus-change conflict and the texts of its two sides.
inline constexpr std::string_view kDeletionField = "(删除)";
inline constexpr std::string_view kOursDeleted = "我已删除";
inline constexpr std::string_view kOursChanged = "我修改了内容";
inline constexpr std::string_view kTheirsDeleted = "另一设备已删除";
inline constexpr std::string_view kTheirsChanged = "另一设备修改了内容";

// Equality of two field values as described above; `nullptr` stands for a missing value.
bool sameFieldValue(const Json* a, const Json* b);
// True when the record's `deleted_at` holds a deletion time (not missing, null, 0 or "").
bool isDeleted(const Json& record);

struct FieldConflict {
  std::string field;
  Json ours;  // null when ours lacks the field
  Json theirs;
};

struct MergeResult {
  Json merged;
  std::vector<FieldConflict> conflicts;
  bool changed = false;  // merged carries something of ours that theirs lacks
};

// `base` may be null (no common version known). Records that are not JSON objects are treated as
// empty records.
MergeResult mergeRecords(RecordKind kind, const Json* base, const Json& ours, const Json& theirs);

// The conflict list as JSON: [{"field", "ours", "theirs"}, …].
Json conflictsToJson(const std::vector<FieldConflict>& conflicts);

}  // namespace tessaly::sync
