/*
 * Checks HostState's starting values, that a saved level is replaced and can be taken only once,
 * and what windowDestroyed clears and keeps. It also checks the closeAction result for all four
 * combinations of the two flags.
 */
#include "core/host_state.h"

#include <gtest/gtest.h>

#include "core/close_policy.h"

namespace tessaly::host {
namespace {

TEST(HostState, StartsUnpinnedWithoutSavedLevelAndClosingHides) {
  const HostState state;
  EXPECT_FALSE(state.closeToQuit());
  EXPECT_FALSE(state.windowPinned());
  EXPECT_EQ(state.savedLevel(), std::nullopt);
  // A fresh state hides the window on close rather than quitting.
  EXPECT_EQ(closeAction(state.closeToQuit(), state.windowPinned()), CloseAction::Hide);
}

TEST(HostState, SavedLevelIsReplacedAndTakenOnce) {
  HostState state;
  state.saveLevel(0);
  state.saveLevel(3);
  EXPECT_EQ(state.savedLevel(), 3);
  EXPECT_EQ(state.takeSavedLevel(), 3);
  EXPECT_EQ(state.takeSavedLevel(), std::nullopt);
  EXPECT_EQ(state.savedLevel(), std::nullopt);
}

TEST(HostState, DestroyingTheWindowUnpinsAndForgetsTheLevel) {
  HostState state;
  state.setCloseToQuit(true);
  state.setWindowPinned(true);
  // A negative level is kept like any other int.
  state.saveLevel(-1);
  state.windowDestroyed();
  EXPECT_FALSE(state.windowPinned());
  EXPECT_EQ(state.savedLevel(), std::nullopt);
  EXPECT_TRUE(state.closeToQuit());  // the user's choice outlives the window
}

// Pinned always gives Ignore, whatever closeToQuit says; only an unpinned window follows
// closeToQuit.
TEST(ClosePolicy, PinnedWindowsStayAndOthersFollowCloseToQuit) {
  const struct {
    bool closeToQuit;
    bool pinned;
    CloseAction want;
  } cases[] = {
      {false, false, CloseAction::Hide},
      {true, false, CloseAction::Close},
      {false, true, CloseAction::Ignore},
      {true, true, CloseAction::Ignore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "closeToQuit " << c.closeToQuit << " pinned " << c.pinned);
    EXPECT_EQ(closeAction(c.closeToQuit, c.pinned), c.want);
  }
}

}  // namespace
}  // namespace tessaly::host
