/*
 * Turns the service's answer to one upload batch into a step per returned record, and builds the
 * version a "mine" choice sends. planPushAnswer indexes the pending rows by kind and text id, then
 * walks the answer's wire arrays in allRecordKinds() order. A returned record with no pending row
 * is kept as sent; one with a row is merged with it through mergeRecords. A merge that carries
 * local content is restamped by newVersionTime and requeued, and any conflicts become a
 * ConflictEntry that the JSON converters carry to the interface and back.
 */
#include "sync/push_plan.h"

#include <algorithm>
#include <map>
#include <utility>

#include "store/record_fields.h"

namespace tessaly::sync {
namespace {

std::string textOf(const Json& record, const char* name) {
  return store::text(store::field(record, name));
}

// A version without a readable moment counts as made at 0 (before 1970 also counts as 0).
std::int64_t timeOf(const Json& record) {
  return std::max<std::int64_t>(0, store::epochMs(store::field(record, "updated_at")).value_or(0));
}

}  // namespace

std::int64_t newVersionTime(const Json& over, std::int64_t nowMs) {
  return std::max(nowMs, timeOf(over) + 1);
}

std::vector<PushStep> planPushAnswer(std::span<const PendingUpload> batch, const Json& answer,
                                     std::int64_t nowMs) {
  // Keyed by kind and id, so one id under two kinds stays apart; a later batch row with the same
  // key overwrites an earlier one, and the pointers are valid only while `batch` is.
  std::map<std::pair<RecordKind, std::string>, const PendingUpload*> rows;
  // Ids are texts; a record without one is paired with nothing, so two such records are never
  // merged into each other.
  for (const PendingUpload& row : batch) {
    if (std::string id = textOf(row.record, "id"); !id.empty()) rows[{row.kind, id}] = &row;
  }

  std::vector<PushStep> steps;
  // A non-object answer gives no steps, even when the batch holds rows; a pending row that the
  // answer never mentions gets no step either.
  if (!answer.is_object()) return steps;
  for (const RecordKind kind : allRecordKinds()) {
    const auto list = answer.find(std::string(wireArrayName(kind)));
    if (list == answer.end() || !list->is_array()) continue;
    for (const Json& theirs : *list) {
      if (!theirs.is_object()) continue;
      const std::string id = textOf(theirs, "id");
      const auto row = id.empty() ? rows.end() : rows.find({kind, id});
      if (row == rows.end()) {
        steps.push_back({kind, theirs, false, nullptr, std::nullopt});
        continue;
      }
      const PendingUpload& mine = *row->second;
      // A base that is not an object is passed as null, so every field that differs becomes a
      // conflict.
      const Json* base = mine.base.is_object() ? &mine.base : nullptr;
      MergeResult m = mergeRecords(kind, base, mine.record, theirs);
      // A merged version goes up again as an edit of the version it merged: the service turns
      // down an upload whose base is older than what it stores, so naming the old base would have
      // the merge refused at every push.
      PushStep step{kind, nullptr, m.changed, theirs, std::nullopt};
      if (m.changed) m.merged["updated_at"] = newVersionTime(theirs, nowMs);
      // When nothing of ours survives, the service version is kept unchanged and not requeued,
      // even with conflicts, because conflicting fields keep theirs.
      step.keep = m.changed ? m.merged : theirs;
      if (!m.conflicts.empty()) {
        step.conflict = ConflictEntry{std::string(kindName(kind)) + ":" + id,
                                      kind,
                                      id,
                                      textOf(theirs, std::string(summaryField(kind)).c_str()),
                                      mine.record,
                                      theirs,
                                      m.merged,
                                      mine.base.is_object() ? mine.base : Json(nullptr),
                                      std::move(m.conflicts)};
      }
      steps.push_back(std::move(step));
    }
  }
  return steps;
}

// A delete-versus-change conflict sends ours whole. Otherwise it starts from merged and takes each
// conflicting field from ours, or erases it when ours lacks it, so fields that merged cleanly keep
// their merged values.
Json mineVersion(const ConflictEntry& entry, std::int64_t nowMs) {
  bool deletion = false;
  for (const FieldConflict& f : entry.fields) deletion = deletion || f.field == kDeletionField;
  Json out = deletion || !entry.merged.is_object() ? entry.ours : entry.merged;
  if (!out.is_object()) out = Json::object();
  if (!deletion) {
    for (const FieldConflict& f : entry.fields) {
      const auto it = entry.ours.is_object() ? entry.ours.find(f.field) : entry.ours.end();
      if (entry.ours.is_object() && it != entry.ours.end()) {
        out[f.field] = *it;
      } else {
        out.erase(f.field);
      }
    }
  }
  // Must beat both versions: with nowMs 1000, theirs at 5000 and merged restamped to 5001, the two
  // candidates are 5001 and 5002, giving 5002.
  out["updated_at"] =
      std::max(newVersionTime(entry.theirs, nowMs), newVersionTime(entry.merged, nowMs));
  return out;
}

Json conflictEntryToJson(const ConflictEntry& e) {
  return Json{{"id", e.id},
              {"entity", std::string(kindName(e.kind))},
              {"recordId", e.recordId},
              {"summary", e.summary},
              {"ours", e.ours},
              {"theirs", e.theirs},
              {"merged", e.merged},
              {"base", e.base},
              {"fields", conflictsToJson(e.fields)}};
}

std::optional<ConflictEntry> conflictEntryFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto kind = kindFromName(textOf(json, "entity"));
  // Only entity, ours and theirs are required; id, recordId and summary are read through textOf,
  // and a missing merged or base becomes null.
  if (!kind || !json.contains("ours") || !json.contains("theirs")) return std::nullopt;
  ConflictEntry e{textOf(json, "id"),
                  *kind,
                  textOf(json, "recordId"),
                  textOf(json, "summary"),
                  json["ours"],
                  json["theirs"],
                  json.value("merged", Json(nullptr)),
                  json.value("base", Json(nullptr)),
                  {}};
  if (const auto f = json.find("fields"); f != json.end() && f->is_array()) {
    for (const Json& c : *f) {
      if (!c.is_object()) continue;
      e.fields.push_back(
          {textOf(c, "field"), c.value("ours", Json(nullptr)), c.value("theirs", Json(nullptr))});
    }
  }
  return e;
}

}  // namespace tessaly::sync
