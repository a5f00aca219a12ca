// The WebAssembly boundary for the focus timer: the interface holds the timer as a plain object
//   {"phase": "focus", "endsAt": 1500000, "pausedRemaining": null, "focusRound": 0,
//    "config": {"focusMin": 25, "breakMin": 5, "longBreakMin": 15}}
// and hands it in with the moment of each operation; the answer is the next object. The driver
// ticks once a second, so one JSON round trip per call is cheap. Answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "modules/focus_timer.h"
#include "wasm/result.h"

namespace {

using nlohmann::json;
using tessaly::wasm::error;
using tessaly::wasm::ok;
namespace focus = tessaly::focus;

constexpr const char* kRefused = "not a focus timer and a moment";

std::optional<std::int64_t> moment(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<std::int64_t>();
}

constexpr std::int64_t kMaxMoment = 9'000'000'000'000'000;

bool isMoment(const json& v) {
  if (v.is_null()) return true;
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>() < static_cast<std::uint64_t>(kMaxMoment);
  const auto m = v.get<std::int64_t>();
  return m > -kMaxMoment && m < kMaxMoment;
}

// The timer object, or absent when any member is missing or of the wrong type. Durations out of
// range are read with the stored-config rule.
std::optional<focus::Timer> readTimer(const std::string& text) {
  const json t = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!t.is_object()) return std::nullopt;
  const auto phase = t.find("phase");
  const auto endsAt = t.find("endsAt");
  const auto paused = t.find("pausedRemaining");
  const auto round = t.find("focusRound");
  const auto config = t.find("config");
  if (phase == t.end() || !phase->is_string() || endsAt == t.end() || !isMoment(*endsAt) ||
      paused == t.end() || !isMoment(*paused) || round == t.end() || !round->is_number_integer() ||
      round->get<std::int64_t>() < 0 || round->get<std::int64_t>() > 1'000'000 ||
      config == t.end() || !config->is_object())
    return std::nullopt;
  const auto p = focus::phaseFromName(phase->get<std::string>());
  if (!p) return std::nullopt;
  return focus::Timer{*p, moment(*endsAt), moment(*paused), round->get<int>(),
                      focus::readConfig(config->dump())};
}

json timerJson(const focus::Timer& t) {
  return json{{"phase", focus::phaseName(t.phase)},
              {"endsAt", t.endsAt ? json(*t.endsAt) : json(nullptr)},
              {"pausedRemaining", t.pausedRemaining ? json(*t.pausedRemaining) : json(nullptr)},
              {"focusRound", t.focusRound},
              {"config", json::parse(focus::configJson(t.config))}};
}

bool isWholeMoment(double now) {
  return std::isfinite(now) && std::trunc(now) == now && std::fabs(now) < 9e15;
}

// "start", "pause", "resume", "skip" or "reset" at `now`.
std::string operate(const std::string& timerText, const std::string& op, double now) {
  const auto t = readTimer(timerText);
  if (!t || !isWholeMoment(now)) return error(kRefused);
  const auto at = static_cast<std::int64_t>(now);
  if (op == "start") return ok(timerJson(focus::start(*t, at)));
  if (op == "pause") return ok(timerJson(focus::pause(*t, at)));
  if (op == "resume") return ok(timerJson(focus::resume(*t, at)));
  if (op == "skip") return ok(timerJson(focus::skip(*t, at)));
  if (op == "reset") return ok(timerJson(focus::reset(*t)));
  return error("unknown operation");
}

// {"timer", "advanced", "session": {"s", "m"} or null}
std::string tickAt(const std::string& timerText, double now) {
  const auto t = readTimer(timerText);
  if (!t || !isWholeMoment(now)) return error(kRefused);
  const auto r = focus::tick(*t, static_cast<std::int64_t>(now));
  return ok(json{{"timer", timerJson(r.timer)},
                 {"advanced", r.advanced},
                 {"session", r.session ? json{{"s", r.session->start}, {"m", r.session->minutes}}
                                       : json(nullptr)}});
}

// The stored config text read over `baseText` (a config object; defaults when it is none).
std::string readConfig(const std::string& text, const std::string& baseText) {
  const focus::Config base = focus::readConfig(baseText);
  return ok(json::parse(focus::configJson(focus::readConfig(text, base))));
}

// The title ("" when idle) and the clock text of the time left.
std::string display(const std::string& timerText, double now) {
  const auto t = readTimer(timerText);
  if (!t || !isWholeMoment(now)) return error(kRefused);
  const auto at = static_cast<std::int64_t>(now);
  return ok(json{{"title", focus::windowTitle(*t, at)},
                 {"clock", focus::clockText(focus::remainingMs(*t, at))},
                 {"remainingMs", focus::remainingMs(*t, at)}});
}

std::string notice(const std::string& from, const std::string& to) {
  const auto a = focus::phaseFromName(from);
  const auto b = focus::phaseFromName(to);
  return a && b ? focus::phaseChangeNotice(*a, *b) : std::string();
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_focus) {
  using emscripten::function;
  function("focusOperate", &operate);
  function("focusTick", &tickAt);
  function("focusReadConfig", &readConfig);
  function("focusDisplay", &display);
  function("focusNotice", &notice);
}
