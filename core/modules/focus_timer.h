// The focus timer (番茄钟): focus periods alternate with short breaks, and every fourth completed
// focus period is followed by a long break. The timer is a value; each operation takes the moment
// it happens at (epoch milliseconds, from the caller's clock) and answers the next value, so the
// interface holds one and a driver calls tick once a second.
//
// Running and paused share the phase: running has `endsAt`, paused has `pausedRemaining`, idle
// has neither. A worked example with the default durations 25/5/15, starting at t = 0:
//   start(0)                       focus, endsAt 1,500,000
//   tick(1,500,000)                break, endsAt 1,800,000, round 1; session {s 0, m 25}
//   ... three more focus periods   the fourth ends in "long" with round 0
//   pause(1,000) from focus        pausedRemaining 1,499,000; resume(3,601,000) ends at 5,100,000
//   skip from focus                break, no session, round unchanged
// A phase that ended while nobody ticked ends at the first tick afterwards, and the next phase
// starts at that tick: one transition per tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::focus {

enum class Phase { kIdle, kFocus, kBreak, kLong };

// Durations in whole minutes, each 1..120.
struct Config {
  int focusMin = 25;
  int breakMin = 5;
  int longBreakMin = 15;
  bool operator==(const Config&) const = default;
};

inline constexpr int kMinMinutes = 1;
inline constexpr int kMaxMinutes = 120;
// Every this many completed focus periods, a long break.
inline constexpr int kRoundsPerLongBreak = 4;

struct Timer {
  Phase phase = Phase::kIdle;
  std::optional<std::int64_t> endsAt;
  std::optional<std::int64_t> pausedRemaining;
  int focusRound = 0;  // focus periods completed since the last long break or reset
  Config config;
  bool operator==(const Timer&) const = default;
};

// A completed focus period: its start and length in minutes.
struct Session {
  std::int64_t start = 0;
  int minutes = 0;
  bool operator==(const Session&) const = default;
};

std::int64_t durationMs(const Timer& timer, Phase phase);
// endsAt - now (never below 0) while running, the paused rest while paused, the focus duration
// while idle.
std::int64_t remainingMs(const Timer& timer, std::int64_t now);
bool isRunning(const Timer& timer);
bool isPaused(const Timer& timer);

// Each operation answers the timer unchanged where its table does not apply (pause while not
// running, resume while not paused, skip while idle).
Timer start(Timer timer, std::int64_t now);
Timer pause(Timer timer, std::int64_t now);
Timer resume(Timer timer, std::int64_t now);
Timer skip(Timer timer, std::int64_t now);
Timer reset(Timer timer);
// New durations apply from the next phase entered; the running phase keeps its end.
Timer withConfig(Timer timer, const Config& config);

struct TickResult {
  Timer timer;
  bool advanced = false;
  // Set when a focus period ended: {endsAt - focusMin minutes, focusMin} with the config at the
  // tick.
  std::optional<Session> session;
};
TickResult tick(const Timer& timer, std::int64_t now);

// The stored configuration's JSON text, each member taken from it when it is a finite number from
// 1 to 120 (rounded to a whole number), else from `base`; unreadable text or a value that is no
// object gives `base` whole. Reading stored text uses the defaults as base, a partial change the
// current config.
//   R"({"focusMin": 50, "breakMin": 0.4, "longBreakMin": "20"})" -> {50, base, base}
Config readConfig(std::string_view json, const Config& base = Config{});
std::string configJson(const Config& config);

// "24:59": minutes (two digits at least) and seconds of the time left, seconds rounded up.
std::string clockText(std::int64_t remainingMs);
// The window title while not idle: "▸24:59 专注 - Tessaly" running, "‖…" paused; empty when idle.
std::string windowTitle(const Timer& timer, std::int64_t now);
// What is announced when a tick moves the timer from `from` to `to`; empty for any other pair.
std::string phaseChangeNotice(Phase from, Phase to);

std::string_view phaseName(Phase phase);  // "idle", "focus", "break", "long"
std::optional<Phase> phaseFromName(std::string_view name);

}  // namespace tessaly::focus
