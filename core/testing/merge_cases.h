// The compact notation of core/testdata/merge_cases.json: a record is the kind's record of the
// table's `records` with a patch laid over it, and the value "<absent>" removes a field.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sync/merge.h"
#include "testing/cases.h"

namespace tessaly::testing {

inline nlohmann::ordered_json patched(nlohmann::ordered_json record, const nlohmann::json& patch) {
  for (const auto& [key, value] : patch.items()) {
    if (value.is_string() && value.get<std::string>() == "<absent>") {
      record.erase(key);
    } else {
      record[key] = nlohmann::ordered_json::parse(value.dump());
    }
  }
  return record;
}

// The patch over the kind's record, or null for a null patch (no base).
inline nlohmann::ordered_json recordOf(const nlohmann::json& table, const std::string& kind,
                                       const nlohmann::json& patch) {
  if (patch.is_null()) return nullptr;
  return patched(nlohmann::ordered_json::parse(table["records"][kind].dump()), patch);
}

// The record with its fields in name order: the tables are read without keeping the order of
// fields, and the order of fields means nothing to a record.
inline nlohmann::json plain(const nlohmann::ordered_json& record) {
  return nlohmann::json::parse(record.dump());
}

inline const nlohmann::json& mergeTable() {
  return loadCases("merge_cases.json");
}

// Conflicts in the table's notation: [field, ours, theirs] each.
inline nlohmann::ordered_json conflictRows(const std::vector<sync::FieldConflict>& conflicts) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& c : conflicts)
    rows.push_back(nlohmann::ordered_json::array({c.field, c.ours, c.theirs}));
  return rows;
}

}  // namespace tessaly::testing
