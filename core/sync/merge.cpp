/*
 * Merges two copies of a stored record, ours and theirs, against an optional common base, for
 * seven record kinds. Tables give each kind its name, wire array name, summary field and merged
 * fields. Fields outside that list keep theirs' values, because the result starts as a copy of
 * theirs. sameFieldValue treats a missing field, null and "" alike. mergeRecords uses it to take
 * one-sided changes from ours and to report two-sided changes as conflicts, then adds ours'
 * check-ins or sessions for habits and focus.
 */
#include "sync/merge.h"

#include <array>
#include <set>

namespace tessaly::sync {
namespace {

using namespace std::string_view_literals;

// This order is the order of allRecordKinds and of the kindFromName search.
constexpr std::array kKinds{RecordKind::Task, RecordKind::Anniversary, RecordKind::Reminder,
                            RecordKind::Note, RecordKind::Class,       RecordKind::Habit,
                            RecordKind::Focus};

constexpr std::array kTaskFields{"date"sv,           "content"sv,    "completed"sv, "sort_order"sv,
                                 "postpone_count"sv, "recurrence"sv, "count"sv,     "finished"sv,
                                 "priority"sv,       "time"sv,       "subtasks"sv,  "tags"sv,
                                 "sub_account_id"sv};
constexpr std::array kAnniversaryFields{"title"sv,    "target_date"sv, "rules"sv,         "color"sv,
                                        "category"sv, "calendar"sv,    "sub_account_id"sv};
constexpr std::array kReminderFields{"content"sv,      "trigger_at"sv,    "recurrence"sv,
                                     "count"sv,        "fired_count"sv,   "finished"sv,
                                     "advance_days"sv, "sub_account_id"sv};
constexpr std::array kNoteFields{"title"sv, "content"sv, "pinned"sv, "sub_account_id"sv};
constexpr std::array kClassFields{"name"sv,         "weekday"sv,       "period"sv,  "start_time"sv,
                                  "end_time"sv,     "location"sv,      "teacher"sv, "color"sv,
                                  "week_pattern"sv, "sub_account_id"sv};
constexpr std::array kHabitFields{"name"sv,          "color"sv,    "icon"sv,          "schedule"sv,
                                  "weekly_target"sv, "archived"sv, "sub_account_id"sv};
constexpr std::array kFocusFields{"date"sv, "sub_account_id"sv};

// Returns a pointer into record, valid while record lives, or nullptr when the field is missing or
// record is no object.
const Json* field(const Json& record, std::string_view name) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(std::string(name));
  return it == record.end() ? nullptr : &*it;
}

// Missing, null and "" count as one empty value; 0, false, [] and {} do not.
bool isEmptyValue(const Json* v) {
  return v == nullptr || v->is_null() ||
         (v->is_string() && v->get_ref<const std::string&>().empty());
}

Json valueOrNull(const Json* v) {
  return v ? *v : Json(nullptr);
}

// Habit check-ins of ours that theirs lacks; true when any was added.
bool uniteCheckIns(Json& merged, const Json& ours) {
  const Json* mine = field(ours, "records");
  if (!mine || !mine->is_object() || !merged.is_object()) return false;
  // Each day in ours that merged lacks is added with value 1, not ours' value; days merged already
  // has keep theirs. Once ours has a records object, merged ends with one even if nothing was
  // added.
  Json& target = merged["records"];
  if (!target.is_object()) target = Json::object();
  bool added = false;
  for (const auto& [day, value] : mine->items()) {
    (void)value;
    if (!target.contains(day)) {
      target[day] = 1;
      added = true;
    }
  }
  return added;
}

// Focus sessions of ours whose start theirs lacks, appended after theirs; true when any was added.
bool uniteSessions(Json& merged, const Json& ours) {
  const Json* mine = field(ours, "sessions");
  if (!mine || !mine->is_array() || !merged.is_object()) return false;
  Json& target = merged["sessions"];
  if (!target.is_array()) target = Json::array();
  // Starts are copied out first, with null for any session lacking "s". Ours' added starts join
  // the list, so with theirs at 100 and 200 and ours at 200, 300 and 300, a single 300 session is
  // appended.
  std::vector<Json> starts;
  for (const Json& s : target) starts.push_back(valueOrNull(field(s, "s")));
  bool added = false;
  for (const Json& session : *mine) {
    const Json* start = field(session, "s");
    if (!start) continue;
    bool known = false;
    for (const Json& s : starts) known = known || sameFieldValue(&s, start);
    if (known) continue;
    target.push_back(session);
    starts.push_back(*start);
    added = true;
  }
  return added;
}

}  // namespace

std::span<const RecordKind> allRecordKinds() {
  return kKinds;
}

std::string_view kindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Task:
      return "task";
    case RecordKind::Anniversary:
      return "anniversary";
    case RecordKind::Reminder:
      return "reminder";
    case RecordKind::Note:
      return "note";
    case RecordKind::Class:
      return "class";
    case RecordKind::Habit:
      return "habit";
    case RecordKind::Focus:
      return "focus";
  }
  return "";
}

std::optional<RecordKind> kindFromName(std::string_view name) {
  for (const RecordKind k : kKinds) {
    if (kindName(k) == name) return k;
  }
  return std::nullopt;
}

std::string_view wireArrayName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Task:
      return "tasks";
    case RecordKind::Anniversary:
      return "anniversaries";
    case RecordKind::Reminder:
      return "reminders";
    case RecordKind::Note:
      return "notes";
    case RecordKind::Class:
      return "class_schedules";
    case RecordKind::Habit:
      return "habits";
    case RecordKind::Focus:
      return "focus_sessions";
  }
  return "";
}

std::string_view summaryField(RecordKind kind) {
  switch (kind) {
    case RecordKind::Task:
    case RecordKind::Reminder:
      return "content";
    case RecordKind::Anniversary:
    case RecordKind::Note:
      return "title";
    case RecordKind::Class:
    case RecordKind::Habit:
      return "name";
    case RecordKind::Focus:
      return "date";
  }
  return "";
}

std::span<const std::string_view> mergeFields(RecordKind kind) {
  switch (kind) {
    case RecordKind::Task:
      return kTaskFields;
    case RecordKind::Anniversary:
      return kAnniversaryFields;
    case RecordKind::Reminder:
      return kReminderFields;
    case RecordKind::Note:
      return kNoteFields;
    case RecordKind::Class:
      return kClassFields;
    case RecordKind::Habit:
      return kHabitFields;
    case RecordKind::Focus:
      return kFocusFields;
  }
  return {};
}

bool sameFieldValue(const Json* a, const Json* b) {
  const bool emptyA = isEmptyValue(a);
  const bool emptyB = isEmptyValue(b);
  // Empty matches only empty: "" equals a missing field, but 0 does not.
  if (emptyA || emptyB) return emptyA && emptyB;
  // Numbers compare by value across integer and float kinds, so 3 equals 3.0.
  if (a->is_number() && b->is_number()) return *a == *b;
  if (a->is_array() && b->is_array()) {
    if (a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (!sameFieldValue(&(*a)[i], &(*b)[i])) return false;
    }
    return true;
  }
  // Keys compare one by one, with missing keys read as empty, so {"a":1,"b":null} equals {"a":1}.
  // The second pass catches non-empty keys that only b has.
  if (a->is_object() && b->is_object()) {
    for (const auto& [key, value] : a->items()) {
      if (!sameFieldValue(&value, field(*b, key))) return false;
    }
    for (const auto& [key, value] : b->items()) {
      if (!a->contains(key) && !isEmptyValue(&value)) return false;
    }
    return true;
  }
  // Other values must share a type, so "1" differs from 1 and true differs from 1.
  return a->type() == b->type() && *a == *b;
}

// A nonzero number, true, or any other non-empty value such as a text marks deletion. 0, false,
// null, "" and a missing field do not.
bool isDeleted(const Json& record) {
  const Json* d = field(record, "deleted_at");
  if (isEmptyValue(d)) return false;
  if (d->is_number()) return *d != 0;
  if (d->is_boolean()) return d->get<bool>();
  return true;
}

MergeResult mergeRecords(RecordKind kind, const Json* base, const Json& ours, const Json& theirs) {
  MergeResult result;
  result.merged = theirs.is_object() ? theirs : Json::object();
  // Without an object base, every differing field becomes a conflict, since neither side can be
  // shown unchanged.
  if (base && !base->is_object()) base = nullptr;

  const bool oursDeleted = isDeleted(ours);
  // When only one side is deleted, no field is merged: a single conflict under kDeletionField
  // names the deleting side, and merged stays as theirs.
  if (oursDeleted != isDeleted(theirs)) {
    result.conflicts.push_back({std::string(kDeletionField),
                                Json(std::string(oursDeleted ? kOursDeleted : kOursChanged)),
                                Json(std::string(oursDeleted ? kTheirsChanged : kTheirsDeleted))});
  } else {
    for (const std::string_view name : mergeFields(kind)) {
      const Json* a = field(ours, name);
      const Json* b = field(theirs, name);
      if (sameFieldValue(a, b)) continue;
      if (base) {
        const Json* was = field(*base, name);
        if (sameFieldValue(a, was)) continue;  // only theirs changed it
        // With base "a", ours "b" and theirs "a", ours' "b" is taken. With theirs "c" instead,
        // neither side matches the base and a conflict records "b" against "c".
        if (sameFieldValue(b, was)) {          // only ours changed it
          if (a) {
            result.merged[std::string(name)] = *a;
          } else {
            // Ours dropped the field, so it is erased rather than set to null.
            result.merged.erase(std::string(name));
          }
          result.changed = true;
          continue;
        }
      }
      // A conflict leaves theirs' value in merged and does not set changed; a missing side is
      // reported as null.
      result.conflicts.push_back({std::string(name), valueOrNull(a), valueOrNull(b)});
    }
  }

  // Check-ins and sessions are united even when a deletion conflict skipped the fields.
  if (kind == RecordKind::Habit && uniteCheckIns(result.merged, ours)) result.changed = true;
  if (kind == RecordKind::Focus && uniteSessions(result.merged, ours)) result.changed = true;
  return result;
}

Json conflictsToJson(const std::vector<FieldConflict>& conflicts) {
  Json out = Json::array();
  for (const FieldConflict& c : conflicts)
    out.push_back(Json{{"field", c.field}, {"ours", c.ours}, {"theirs", c.theirs}});
  return out;
}

}  // namespace tessaly::sync
