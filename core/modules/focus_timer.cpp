/*
 * Implements the focus timer as plain values: each operation copies the Timer, changes its phase,
 * end, paused rest or round, and returns the copy. enter is the one place a phase begins, and
 * start, skip and tick all go through it; pause and resume only move time between endsAt and
 * pausedRemaining. The config is read from and written to a flat JSON object one member at a time.
 * The text helpers turn a timer into a clock, a window title and phase-change notices.
 */
#include "modules/focus_timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace tessaly::focus {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// Break and long break read their own fields; idle and focus both fall through to focusMin.
int minutesOf(const Config& c, Phase phase) {
  switch (phase) {
    case Phase::kBreak:
      return c.breakMin;
    case Phase::kLong:
      return c.longBreakMin;
    case Phase::kIdle:
    case Phase::kFocus:
      break;
  }
  return c.focusMin;
}

// Begins a phase at `now` with the full length of the new phase under the current config, and
// drops any paused rest so the result counts as running. Example: focus entered at 1000 with 25
// minutes ends at 1,501,000.
Timer enter(Timer timer, Phase phase, int round, std::int64_t now) {
  timer.phase = phase;
  timer.focusRound = round;
  timer.endsAt = now + durationMs(timer, phase);
  timer.pausedRemaining.reset();
  return timer;
}

// A member of the stored object, when it is a finite number in range; rounded.
std::optional<int> minutesIn(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < kMinMinutes || v > kMaxMinutes) return std::nullopt;
  // Rounds half up, so 24.5 gives 25 and 1.49 gives 1. The range check runs before rounding, so
  // 0.6 is refused even though it would round to 1.
  return static_cast<int>(std::floor(v + 0.5));
}

}  // namespace

std::int64_t durationMs(const Timer& timer, Phase phase) {
  return minutesOf(timer.config, phase) * kMinuteMs;
}

bool isRunning(const Timer& timer) {
  return timer.phase != Phase::kIdle && timer.endsAt.has_value();
}

bool isPaused(const Timer& timer) {
  return timer.phase != Phase::kIdle && !timer.endsAt && timer.pausedRemaining.has_value();
}

std::int64_t remainingMs(const Timer& timer, std::int64_t now) {
  // Clamped at 0, so a phase that has ended but not yet been ticked shows no negative time.
  if (isRunning(timer)) return std::max<std::int64_t>(0, *timer.endsAt - now);
  if (isPaused(timer)) return *timer.pausedRemaining;
  return durationMs(timer, Phase::kFocus);
}

Timer start(Timer timer, std::int64_t now) {
  if (timer.phase != Phase::kIdle) return timer;
  // The round is kept as it stands; only reset and a long break set it to 0.
  return enter(timer, Phase::kFocus, timer.focusRound, now);
}

Timer pause(Timer timer, std::int64_t now) {
  if (!isRunning(timer)) return timer;
  // Keeps what is left, clamped at 0, and drops endsAt; isPaused tests exactly that pair. Example:
  // endsAt 600,000 paused at 1,000 keeps 599,000.
  timer.pausedRemaining = std::max<std::int64_t>(0, *timer.endsAt - now);
  timer.endsAt.reset();
  return timer;
}

Timer resume(Timer timer, std::int64_t now) {
  if (!isPaused(timer)) return timer;
  timer.endsAt = now + *timer.pausedRemaining;
  timer.pausedRemaining.reset();
  return timer;
}

Timer skip(Timer timer, std::int64_t now) {
  if (timer.phase == Phase::kIdle) return timer;
  // Skipping records no session and leaves focusRound alone. From focus it always goes to a short
  // break, even on the fourth round; break and long break both go back to focus. A paused phase
  // can be skipped too, because enter clears the rest.
  const Phase next = timer.phase == Phase::kFocus ? Phase::kBreak : Phase::kFocus;
  return enter(timer, next, timer.focusRound, now);
}

Timer reset(Timer timer) {
  timer.phase = Phase::kIdle;
  timer.endsAt.reset();
  timer.pausedRemaining.reset();
  timer.focusRound = 0;
  return timer;
}

// Only the config changes; endsAt and pausedRemaining stay, so the current phase keeps its end.
Timer withConfig(Timer timer, const Config& config) {
  timer.config = config;
  return timer;
}

TickResult tick(const Timer& timer, std::int64_t now) {
  // Does nothing while idle, while paused, or before the end. At or after endsAt it moves exactly
  // one phase and starts the next at `now`, not at the old end, so time spent unticked is never
  // caught up.
  if (!isRunning(timer) || now < *timer.endsAt) return {timer, false, std::nullopt};
  if (timer.phase == Phase::kFocus) {
    // The start is reckoned back from the planned end by focusMin in the config at the tick, not
    // taken from when the phase began. Example: a 25-minute focus ending at 1,500,000 after
    // focusMin was changed to 50 records start -1,500,000.
    const Session session{*timer.endsAt - timer.config.focusMin * kMinuteMs, timer.config.focusMin};
    const int round = timer.focusRound + 1;
    // Round 4 (3 + 1) is a multiple of 4, so a long break follows and the round goes back to 0.
    // Rounds 1 to 3 get a short break and keep the new count.
    const Timer next = round % kRoundsPerLongBreak == 0 ? enter(timer, Phase::kLong, 0, now)
                                                        : enter(timer, Phase::kBreak, round, now);
    return {next, true, session};
  }
  // A break or long break that ends returns to focus with the round unchanged and no session.
  return {enter(timer, Phase::kFocus, timer.focusRound, now), true, std::nullopt};
}

Config readConfig(std::string_view json, const Config& base) {
  // Parsing without exceptions turns bad text into a value that is not an object, so bad text
  // returns base whole.
  const auto object = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return base;
  Config c = base;
  if (const auto v = minutesIn(object, "focusMin")) c.focusMin = *v;
  if (const auto v = minutesIn(object, "breakMin")) c.breakMin = *v;
  if (const auto v = minutesIn(object, "longBreakMin")) c.longBreakMin = *v;
  return c;
}

std::string configJson(const Config& config) {
  return nlohmann::json{{"focusMin", config.focusMin},
                        {"breakMin", config.breakMin},
                        {"longBreakMin", config.longBreakMin}}
      .dump();
}

std::string clockText(std::int64_t remaining) {
  // Rounds up to whole seconds, so 1 ms shows 00:01 and 1,499,000 ms shows 24:59. Minutes never
  // wrap into hours, so 120 minutes shows 120:00.
  const std::int64_t seconds = (std::max<std::int64_t>(0, remaining) + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

std::string windowTitle(const Timer& timer, std::int64_t now) {
  if (timer.phase == Phase::kIdle) return {};
  const char* word = timer.phase == Phase::kFocus   ? "专注"
                     : timer.phase == Phase::kBreak ? "休息"
                                                    : "长休息";
  return std::string(isRunning(timer) ? "▸" : "‖") + clockText(remainingMs(timer, now)) + " " +
         word + " - Tessaly";
}

std::string phaseChangeNotice(Phase from, Phase to) {
  if (from == Phase::kFocus && to == Phase::kLong) return "本轮专注完成（第 4 个番茄），进入长休息";
  if (from == Phase::kFocus && to == Phase::kBreak) return "专注完成，休息一下";
  if ((from == Phase::kBreak || from == Phase::kLong) && to == Phase::kFocus)
    return "休息结束，开始新一轮专注";
  return {};
}

std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::kFocus:
      return "focus";
    case Phase::kBreak:
      return "break";
    case Phase::kLong:
      return "long";
    case Phase::kIdle:
      break;
  }
  return "idle";
}

std::optional<Phase> phaseFromName(std::string_view name) {
  // Compares each of the four phases with its phaseName, so the two stay inverse; any other text,
  // such as "paused", gives absent.
  for (const Phase p : {Phase::kIdle, Phase::kFocus, Phase::kBreak, Phase::kLong})
    if (phaseName(p) == name) return p;
  return std::nullopt;
}

}  // namespace tessaly::focus
