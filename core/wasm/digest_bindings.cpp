// The WebAssembly boundary for the daily digest: whether a poll is due, the sentence of today's
// three counts, and the count of anniversaries with a label today over the whole stored list in
// one call. The interface counts tasks and reminders in its own stores and hands the numbers in.
// Answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "modules/digest.h"
#include "wasm/result.h"

namespace {

using tessaly::wasm::error;
using tessaly::wasm::ok;
namespace digest = tessaly::digest;

constexpr int kMinutesPerDay = 24 * 60;

bool isWhole(double v, double lo, double hi) {
  return std::isfinite(v) && std::trunc(v) == v && v >= lo && v <= hi;
}

// {"ok": true/false}; refused unless nowMinutes is a whole minute of a day (0..1439).
std::string due(double nowMinutes, const std::string& digestTime, const std::string& lastHandled,
                const std::string& today) {
  if (!isWhole(nowMinutes, 0, kMinutesPerDay - 1)) return error("not a minute of the day");
  return ok(digest::digestDue(static_cast<int>(nowMinutes), digestTime, lastHandled, today));
}

// {"ok": "今日 …"} or {"ok": null} when nothing is to report; refused for a count that is no
// whole number from 0 on.
std::string text(double tasks, double reminders, double anniversaries) {
  constexpr double kMaxCount = 9e15;
  if (!isWhole(tasks, 0, kMaxCount) || !isWhole(reminders, 0, kMaxCount) ||
      !isWhole(anniversaries, 0, kMaxCount))
    return error("not three counts");
  const auto sentence =
      digest::digestText({static_cast<std::int64_t>(tasks), static_cast<std::int64_t>(reminders),
                          static_cast<std::int64_t>(anniversaries)});
  return ok(sentence ? nlohmann::json(*sentence) : nlohmann::json(nullptr));
}

std::string anniversaryCount(const std::string& recordsJson, const std::string& today) {
  const auto n = digest::anniversariesWithLabelsJson(recordsJson, today);
  return n ? ok(*n) : error("not an anniversary list and a date key");
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_digest) {
  using emscripten::function;
  // Every text has a digest time: a malformed one is 08:00.
  function(
      "digestMinutes",
      +[](const std::string& digestTime) { return digest::digestMinutes(digestTime); });
  function("digestDue", &due);
  function("digestText", &text);
  function("digestAnniversaryCount", &anniversaryCount);
}
