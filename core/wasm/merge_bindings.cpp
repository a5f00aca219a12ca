// The WebAssembly boundary for the field merge, the push-answer plan and the "mine" version.
// Records, answers and conflict entries cross as JSON text, one call per push answer; answers
// follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "store/record_fields.h"
#include "sync/merge.h"
#include "sync/push_plan.h"
#include "wasm/result.h"

namespace {

using namespace tessaly::sync;
using tessaly::wasm::error;
using tessaly::wasm::okOrdered;

Json parsed(const std::string& text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The caller's clock; a moment it cannot have counts as 0, so versions order by their own times.
std::int64_t timeOrZero(double ms) {
  return std::max<std::int64_t>(0, tessaly::store::epochMs(Json(ms)).value_or(0));
}

// {"merged", "conflicts": [{field, ours, theirs}], "changed"}.
std::string mergeRecordsJson(const std::string& kind, const std::string& base,
                             const std::string& ours, const std::string& theirs) {
  const auto k = kindFromName(kind);
  const Json b = parsed(base), o = parsed(ours), t = parsed(theirs);
  if (!k) return error("not a record kind");
  if (b.is_discarded() || o.is_discarded() || t.is_discarded()) return error("not JSON");
  const MergeResult r = mergeRecords(*k, b.is_object() ? &b : nullptr, o, t);
  return okOrdered(Json{
      {"merged", r.merged}, {"conflicts", conflictsToJson(r.conflicts)}, {"changed", r.changed}});
}

// `batch`: [{kind, record, base}]; the steps as [{kind, keep, requeue, base, conflict}].
std::string planPushAnswerJson(const std::string& batch, const std::string& answer, double now) {
  const Json rows = parsed(batch), a = parsed(answer);
  if (!rows.is_array() || !a.is_object()) return error("not a batch list and an answer object");
  std::vector<PendingUpload> uploads;
  for (const Json& row : rows) {
    const auto k = kindFromName(tessaly::store::text(tessaly::store::field(row, "kind")));
    if (!k) return error("a batch row without a record kind");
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
  return okOrdered(out);
}

std::string mineVersionJson(const std::string& entry, double now) {
  const auto e = conflictEntryFromJson(parsed(entry));
  return e ? okOrdered(mineVersion(*e, timeOrZero(now))) : error("not a conflict entry");
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_merge) {
  using emscripten::function;
  function("mergeRecords", &mergeRecordsJson);
  function("planPushAnswer", &planPushAnswerJson);
  function("mineVersion", &mineVersionJson);
}
