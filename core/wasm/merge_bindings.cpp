// The WebAssembly boundary for the field merge, the push-answer plan and the "mine" version.
// Records, answers and conflict entries cross as JSON text, one call per push answer. Nothing
// throws across it: input that does not parse gives an empty text, which web/src/core reports.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "sync/merge.h"
#include "sync/push_plan.h"

namespace {

using namespace tessaly::sync;

Json parsed(const std::string& text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::int64_t timeOrZero(double ms) {
  return std::isfinite(ms) && ms >= 0 && ms <= 8.64e15 ? static_cast<std::int64_t>(ms) : 0;
}

// {"merged", "conflicts": [{field, ours, theirs}], "changed"}; "" for unreadable input.
std::string mergeRecordsJson(const std::string& kind, const std::string& base,
                             const std::string& ours, const std::string& theirs) {
  const auto k = kindFromName(kind);
  const Json b = parsed(base), o = parsed(ours), t = parsed(theirs);
  if (!k || b.is_discarded() || o.is_discarded() || t.is_discarded()) return {};
  const MergeResult r = mergeRecords(*k, b.is_object() ? &b : nullptr, o, t);
  return Json{
      {"merged", r.merged}, {"conflicts", conflictsToJson(r.conflicts)}, {"changed", r.changed}}
      .dump();
}

// `batch`: [{kind, record, base}]; the steps as [{kind, keep, requeue, base, conflict}].
std::string planPushAnswerJson(const std::string& batch, const std::string& answer, double now) {
  const Json rows = parsed(batch), a = parsed(answer);
  if (!rows.is_array() || !a.is_object()) return {};
  std::vector<PendingUpload> uploads;
  for (const Json& row : rows) {
    if (!row.is_object() || !row.contains("kind") || !row["kind"].is_string()) return {};
    const auto k = kindFromName(row["kind"].get<std::string>());
    if (!k) return {};
    uploads.push_back({*k, row.value("record", Json(nullptr)), row.value("base", Json(nullptr))});
  }
  Json out = Json::array();
  for (const PushStep& s : planPushAnswer(uploads, a, timeOrZero(now))) {
    out.push_back(
        Json{{"kind", std::string(kindName(s.kind))},
             {"keep", s.keep},
             {"requeue", s.requeue},
             {"base", s.base.is_object() ? s.base : Json(nullptr)},
             {"conflict", s.conflict ? conflictEntryToJson(*s.conflict) : Json(nullptr)}});
  }
  return out.dump();
}

std::string mineVersionJson(const std::string& entry, double now) {
  const auto e = conflictEntryFromJson(parsed(entry));
  return e ? mineVersion(*e, timeOrZero(now)).dump() : std::string();
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_merge) {
  using emscripten::function;
  function("mergeRecords", &mergeRecordsJson);
  function("planPushAnswer", &planPushAnswerJson);
  function("mineVersion", &mineVersionJson);
}
