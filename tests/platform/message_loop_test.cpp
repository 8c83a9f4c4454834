/*
 * Runs the message queue, timed input and window-class dispatch against the simulated backend. The
 * fixture registers a class whose procedure is Record and creates one window of it. Tests post,
 * schedule or cause messages, and Pump takes them from the queue and dispatches them. Record logs
 * what arrives in the shared list seen and passes it on to DefaultWindowProcedure, so the expected
 * lists check both the order of messages and the follow-up messages that default handling causes.
 */
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_backend.h"
#include "platform/window_class.h"

namespace vexa::platform {
namespace {

// Global because Record is a free function and cannot reach the fixture. A kWmChar adds two
// entries: the message, then its character.
std::vector<uint32_t> seen;

intptr_t Record(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  seen.push_back(message);
  if (message == kWmChar) seen.push_back(static_cast<uint32_t>(wParam));
  if (message == kWmDestroy) PostQuitMessage(7);
  // lParam carries a pointer to the proposed placement. Changing it here, before the default
  // procedure runs, is what alters where the window ends up.
  if (message == kWmWindowPosChanging) reinterpret_cast<WindowPos*>(lParam)->x += 3;
  return DefaultWindowProcedure(window, message, wParam, lParam);
}

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list outlives a test, so it has to be emptied before the next window can add to it.
    seen.clear();
    ClearMessageQueue();
    sim::Clock().Reset();
    sim::Messages().Reset();
    ASSERT_TRUE(RegisterWindowClass({"TestWin", Record, false}));
    WindowParams params;
    params.width = 100;
    params.height = 80;
    window_ = CreateWindowOfClass("TestWin", params);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The window goes before its class. The queue is emptied last because a kWmDestroy makes
    // Record post a quit message.
    DestroyWindow(window_);
    UnregisterWindowClass("TestWin");
    ClearMessageQueue();
  }
  // Takes and dispatches every message waiting; returns the quit code or -1.
  int Pump() {
    for (Message m; PeekMessage(&m, true);) {
      // A quit message ends the loop without being dispatched, so it never shows up in seen.
      if (m.message == kWmQuit) return static_cast<int>(m.wParam);
      // Translation comes before dispatch and queues the character of a key press behind the
      // messages already waiting.
      TranslateMessage(m);
      DispatchMessage(m);
    }
    return -1;
  }

  Window* window_ = nullptr;
};

TEST_F(MessageLoopTest, AClassIsRegisteredOnce) {
  EXPECT_FALSE(RegisterWindowClass({"TestWin", Record, true}));
  EXPECT_EQ(CreateWindowOfClass("NoSuchClass", WindowParams{}), nullptr);
}

TEST_F(MessageLoopTest, TimedMessagesArriveWhenTheClockComesToThem) {
  // Scheduled first but due last: delivery goes by time. The two entries for 10 ms keep the order
  // in which they were scheduled.
  sim::Messages().TypeAt(20, '.');
  sim::Messages().PostAt(10, kWmKeyDown, kVkEscape);
  sim::Messages().PostAt(10, kWmSetFocus);
  EXPECT_EQ(Pump(), -1);
  EXPECT_TRUE(seen.empty());
  sim::Clock().AdvanceMilliseconds(10);
  EXPECT_EQ(Pump(), -1);
  // The key press is translated into its character, which follows the focus already waiting.
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmKeyDown, kWmSetFocus, kWmChar, 27}));
  seen.clear();
  sim::Clock().AdvanceMilliseconds(10);
  EXPECT_EQ(Pump(), -1);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmChar, '.'}));
}

TEST_F(MessageLoopTest, TheSystemMenuCloseDestroysTheWindowAndEndsTheLoop) {
  // Default handling turns the close command into kWmClose and that into kWmDestroy, on which
  // Record posts the quit code 7 that Pump returns.
  PostMessage(window_, kWmSysCommand, kScClose, 0);
  PostMessage(window_, kWmChar, 'x', 0);  // posted to a window that will be gone
  EXPECT_EQ(Pump(), 7);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmSysCommand, kWmClose, kWmDestroy}));
  EXPECT_FALSE(IsWindow(window_));
  // The window is already destroyed, so the pointer must not reach TearDown.
  window_ = nullptr;
}

TEST_F(MessageLoopTest, AnInvalidAreaIsPaintedWhenNothingElseWaits) {
  const Rect area{5, 6, 20, 30};
  window_->Invalidate(&area);
  // Posted after the area was invalidated, yet it arrives before the paint message.
  PostMessage(window_, kWmChar, 'a', 0);
  Message m;
  // Passing false leaves the message in the queue, so Pump still finds it.
  ASSERT_TRUE(PeekMessage(&m, false));
  EXPECT_EQ(m.message, kWmChar);
  EXPECT_EQ(Pump(), -1);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmChar, 'a', kWmPaint, kWmEraseBackground}));
  EXPECT_FALSE(PeekMessage(&m, false));
}

TEST_F(MessageLoopTest, APlacementMayBeAdjustedBeforeItIsMade) {
  SetWindowPos(window_, 40, 50, 200, 100, 0);
  // Record moves x from 40 to 43, so the right edge is 43 + 200 = 243.
  EXPECT_EQ(window_->WindowRect(), (Rect{43, 50, 243, 150}));
  SetWindowPos(window_, 0, 0, 120, 90, kSwpNoMove);
  EXPECT_EQ(window_->WindowRect(), (Rect{43, 50, 163, 140}));  // not moved
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmWindowPosChanging, kWmWindowPosChanged,
                                         kWmWindowPosChanging, kWmWindowPosChanged}));
}

}  // namespace
}  // namespace vexa::platform
