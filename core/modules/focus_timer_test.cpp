/*
 * Tests the focus timer through its public operations at hand-picked millisecond times. It covers
 * a full cycle of four focus periods, a table of every operation in the idle, running and paused
 * states, ticks before and long after an end, an hour-long pause, a config change mid-phase,
 * config reading and the text helpers. Whole Timer values are compared with their defaulted
 * equality.
 */
#include "modules/focus_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::focus {
namespace {

constexpr std::int64_t kMin = 60'000;

// Ticks exactly at each endsAt, so each phase length reads as endsAt minus now; the first session
// starts at 0 because start was at 0.
TEST(FocusTimer, FourFocusPeriodsEndInALongBreakAndStartTheRoundsAgain) {
  Timer t = start(Timer{}, 0);
  std::vector<Session> sessions;
  std::vector<std::pair<Phase, std::int64_t>> breaks;
  std::int64_t now = 0;
  for (int i = 0; i < 4; ++i) {
    now = *t.endsAt;
    auto r = tick(t, now);
    ASSERT_TRUE(r.advanced);
    sessions.push_back(*r.session);
    breaks.emplace_back(r.timer.phase, *r.timer.endsAt - now);
    t = r.timer;
    // After the fourth focus the round goes back to 0 instead of reaching 4, so only the first
    // three are checked here and the zero after the loop.
    if (i < 3) EXPECT_EQ(t.focusRound, i + 1);
    now = *t.endsAt;
    r = tick(t, now);
    ASSERT_TRUE(r.advanced);
    EXPECT_FALSE(r.session.has_value());
    EXPECT_EQ(r.timer.phase, Phase::kFocus);
    t = r.timer;
  }
  EXPECT_EQ(t.focusRound, 0);
  EXPECT_EQ(breaks, (std::vector<std::pair<Phase, std::int64_t>>{{Phase::kBreak, 5 * kMin},
                                                                 {Phase::kBreak, 5 * kMin},
                                                                 {Phase::kBreak, 5 * kMin},
                                                                 {Phase::kLong, 15 * kMin}}));
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[0], (Session{0, 25}));
  for (const Session& s : sessions) EXPECT_EQ(s.minutes, 25);
}

// Each operation in each state: the resulting phase, round, end and paused rest, at now = 1000.
TEST(FocusTimer, TransitionTable) {
  const std::int64_t now = 1000;
  const Timer idle{};
  // Fields in declaration order: phase, endsAt, pausedRemaining, focusRound, then the default
  // config 25/5/15.
  const Timer focusRunning{Phase::kFocus, 600'000, std::nullopt, 3, {}};
  const Timer focusPaused{Phase::kFocus, std::nullopt, 42'000, 3, {}};
  const Timer breakRunning{Phase::kBreak, 90'000, std::nullopt, 2, {}};
  const Timer longPaused{Phase::kLong, std::nullopt, 7'000, 0, {}};
  struct Case {
    int n;
    Timer from;
    Timer (*op)(Timer, std::int64_t);
    Timer want;
  };
  // reset takes no time, so it is wrapped to fit the same operation pointer type as the others.
  const auto resetOp = [](Timer t, std::int64_t) { return reset(t); };
  // Case 3: 600,000 minus now 1000 leaves 599,000 paused. Case 9: a paused focus can be skipped.
  // Case 11: a long break skips back to focus and keeps round 0. Case 15: resuming a long break
  // keeps its phase.
  const Case cases[] = {
      {1, idle, start, {Phase::kFocus, now + 25 * kMin, std::nullopt, 0, {}}},
      {2, focusRunning, start, focusRunning},  // start only from idle
      {3, focusRunning, pause, {Phase::kFocus, std::nullopt, 599'000, 3, {}}},
      {4, focusPaused, pause, focusPaused},
      {5, idle, pause, idle},
      {6, focusPaused, resume, {Phase::kFocus, now + 42'000, std::nullopt, 3, {}}},
      {7, focusRunning, resume, focusRunning},
      {8, focusRunning, skip, {Phase::kBreak, now + 5 * kMin, std::nullopt, 3, {}}},
      {9, focusPaused, skip, {Phase::kBreak, now + 5 * kMin, std::nullopt, 3, {}}},
      {10, breakRunning, skip, {Phase::kFocus, now + 25 * kMin, std::nullopt, 2, {}}},
      {11, longPaused, skip, {Phase::kFocus, now + 25 * kMin, std::nullopt, 0, {}}},
      {12, idle, skip, idle},
      {13, focusPaused, resetOp, Timer{}},
      {14, breakRunning, resetOp, Timer{}},
      {15, longPaused, resume, {Phase::kLong, now + 7'000, std::nullopt, 0, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.from, now), c.want) << "case " << c.n;
}

TEST(FocusTimer, TicksOnlyARunningPhaseThatHasEnded) {
  const Timer running{Phase::kBreak, 10'000, std::nullopt, 1, {}};
  EXPECT_FALSE(tick(running, 9'999).advanced);
  EXPECT_FALSE(tick(Timer{}, 10'000).advanced);
  // Paused at 5,000 with 5,000 ms left: there is no endsAt, so no tick applies even far past the
  // old end.
  EXPECT_FALSE(tick(pause(running, 5'000), 1'000'000).advanced);
  // Ended long ago: the next phase starts at the tick, one transition only.
  const auto r = tick(running, 10'000'000);
  // A break that ended at 10,000 is ticked at 10,000,000: one step to focus, which runs 25 minutes
  // from the tick.
  EXPECT_EQ(r.timer.phase, Phase::kFocus);
  EXPECT_EQ(*r.timer.endsAt, 10'000'000 + 25 * kMin);
}

TEST(FocusTimer, PausingAnHourKeepsTheRestAndRecordsNothing) {
  Timer t = start(Timer{}, 0);
  // A pause at 15 minutes into a 25-minute focus leaves 10 minutes. An hour later neither
  // remainingMs nor tick has counted the wall time.
  t = pause(t, 15 * kMin);
  EXPECT_EQ(remainingMs(t, 75 * kMin), 10 * kMin);
  EXPECT_FALSE(tick(t, 75 * kMin).advanced);
  t = resume(t, 75 * kMin);
  EXPECT_EQ(remainingMs(t, 75 * kMin), 10 * kMin);
  // A resume at 75 minutes with 10 left ends at 85.
  EXPECT_EQ(*t.endsAt, 85 * kMin);
}

TEST(FocusTimer, ANewFocusLengthKeepsTheRunningEndAndRecordsTheConfigOfTheTick) {
  Timer t = start(Timer{}, 0);
  // Read with the current config as base, so only focusMin changes, to 50.
  t = withConfig(t, readConfig(R"({"focusMin": 50})", t.config));
  EXPECT_EQ(*t.endsAt, 25 * kMin);
  const auto r = tick(t, 25 * kMin);
  // The session is reckoned 50 minutes back from the 25-minute end, so its start is negative.
  EXPECT_EQ(*r.session, (Session{25 * kMin - 50 * kMin, 50}));
  const auto back = tick(r.timer, *r.timer.endsAt);
  // The focus entered after the break uses the new 50 minutes.
  EXPECT_EQ(*back.timer.endsAt - *r.timer.endsAt, 50 * kMin);
}

TEST(FocusTimer, ReadsTheStoredConfigMemberByMember) {
  const Config base{30, 10, 20};
  struct Case {
    int n;
    const char* text;
    Config want;
  };
  // Case 2: 1 sits on the lower edge and is kept, while 0.4 and 121 are out of range and keep
  // base. Case 3: 24.5 rounds to 25, 1.49 to 1 and 119.6 to 120. Case 4: strings, null and
  // booleans are not numbers.
  const Case cases[] = {
      {1, R"({"focusMin": 50, "breakMin": 3, "longBreakMin": 120})", {50, 3, 120}},
      {2, R"({"focusMin": 1, "breakMin": 0.4, "longBreakMin": 121})", {1, 10, 20}},
      {3, R"({"focusMin": 24.5, "breakMin": 1.49, "longBreakMin": 119.6})", {25, 1, 120}},
      {4, R"({"focusMin": "50", "breakMin": null, "longBreakMin": true})", base},
      {5, R"({"focusMin": 0, "breakMin": -5, "longBreakMin": 1e309})", base},
      {6, R"([50, 5, 15])", base},
      {7, "not json", base},
      {8, "", base},
      {9, R"({})", base},
  };
  for (const Case& c : cases) EXPECT_EQ(readConfig(c.text, base), c.want) << "case " << c.n;
  // Without a base, the defaults fill in.
  EXPECT_EQ(readConfig("garbage"), Config{});
  // configJson output reads back to the same config.
  EXPECT_EQ(readConfig(configJson(Config{50, 7, 30})), (Config{50, 7, 30}));
}

TEST(FocusTimer, ClockTitleAndNotices) {
  EXPECT_EQ(clockText(25 * kMin), "25:00");
  // One millisecond short of 25 minutes still shows 25:00.
  EXPECT_EQ(clockText(25 * kMin - 1), "25:00");  // seconds round up
  EXPECT_EQ(clockText(24 * kMin + 59'000), "24:59");
  EXPECT_EQ(clockText(1), "00:01");
  EXPECT_EQ(clockText(0), "00:00");
  EXPECT_EQ(clockText(120 * kMin), "120:00");
  const Timer t = start(Timer{}, 0);
  EXPECT_EQ(windowTitle(t, 1'000), "▸24:59 专注 - Tessaly");
  // Paused at 1,000 with 1,499,000 left; the later time 50,000 does not change the paused clock.
  EXPECT_EQ(windowTitle(pause(t, 1'000), 50'000), "‖24:59 专注 - Tessaly");
  // A skip at 0 enters a 5-minute break.
  EXPECT_EQ(windowTitle(skip(t, 0), 0), "▸05:00 休息 - Tessaly");
  EXPECT_EQ(windowTitle(reset(t), 0), "");
  EXPECT_EQ(phaseChangeNotice(Phase::kFocus, Phase::kLong),
            "本轮专注完成（第 4 个番茄），进入长休息");
  EXPECT_EQ(phaseChangeNotice(Phase::kFocus, Phase::kBreak), "专注完成，休息一下");
  EXPECT_EQ(phaseChangeNotice(Phase::kLong, Phase::kFocus), "休息结束，开始新一轮专注");
  EXPECT_EQ(phaseChangeNotice(Phase::kIdle, Phase::kFocus), "");
  // Each name reads back to its own phase.
  for (const Phase p : {Phase::kIdle, Phase::kFocus, Phase::kBreak, Phase::kLong})
    EXPECT_EQ(phaseFromName(phaseName(p)), p);
  EXPECT_EQ(phaseFromName("paused"), std::nullopt);
}

}  // namespace
}  // namespace tessaly::focus
