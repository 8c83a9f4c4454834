/*
 * Checks the simulated backend's windows through the platform's window interface: geometry,
 * visibility, invalid areas, and the list of live windows. Tests create windows through Make,
 * which gives them the same outer rectangle and varies only the frame. Insets, the
 * creation-failure switch and the live list belong to the shared sim::Windows(), so the fixture
 * resets it around each test. Windows held by a test body are destroyed before TearDown does so.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_backend.h"

namespace vexa::platform {
namespace {

class SimWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::Windows().Reset(); }
  void TearDown() override { sim::Windows().Reset(); }
  std::unique_ptr<Window> Make(WindowFrame frame) {
    WindowParams params;
    params.x = 100;
    params.y = 50;
    params.width = 328;
    params.height = 267;
    params.frame = frame;
    return GetPlatform().windows->CreateWindow(params);
  }
};

TEST_F(SimWindowTest, ClientAreaIsWhatTheFrameLeaves) {
  // The outer size is 328 by 267. The caption frame takes 4 on the left, right and bottom and 23
  // on top, which leaves 328 - 8 = 320 by 267 - 27 = 240. The thin frame takes 3 on each side.
  struct Case {
    WindowFrame frame;
    Point origin;
    Rect client;
  } cases[] = {
      {WindowFrame::kCaption, {104, 73}, {0, 0, 320, 240}},
      {WindowFrame::kThin, {103, 53}, {0, 0, 322, 261}},
      {WindowFrame::kNone, {100, 50}, {0, 0, 328, 267}},
  };
  for (const Case& c : cases) {
    auto window = Make(c.frame);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->WindowRect(), (Rect{100, 50, 428, 317}));
    EXPECT_EQ(window->ClientOrigin(), c.origin);
    EXPECT_EQ(window->ClientRect(), c.client);
  }
}

TEST_F(SimWindowTest, MovingAndReframingKeepTheWholeWindowsRectangle) {
  auto window = Make(WindowFrame::kCaption);
  window->Move(-20, 10, 100, 60);
  EXPECT_EQ(window->WindowRect(), (Rect{-20, 10, 80, 70}));
  // The origin follows from the caption frame's insets: -20 + 4 = -16 and 10 + 23 = 33.
  EXPECT_EQ(window->ClientOrigin(), (Point{-16, 33}));
  window->SetFrame(WindowFrame::kNone);
  EXPECT_EQ(window->WindowRect(), (Rect{-20, 10, 80, 70}));
  EXPECT_EQ(window->ClientRect(), (Rect{0, 0, 100, 60}));
  window->Move(0, 0, 2, 2);
  // Insets of 4 on both sides need 8 of a width of 2; the client size stops at zero and does not
  // go negative.
  sim::Windows().SetInsets(WindowFrame::kNone, {4, 4, 4, 4});
  EXPECT_EQ(window->ClientRect(), (Rect{0, 0, 0, 0}));
}

TEST_F(SimWindowTest, VisibilityNeedsShownAndNotMinimised) {
  auto window = Make(WindowFrame::kCaption);
  EXPECT_FALSE(window->IsVisible());
  window->Show(true);
  EXPECT_TRUE(window->IsVisible());
  window->Minimise(true);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_TRUE(window->IsMinimised());
  // Minimising does not forget that the window was shown, so restoring it needs no second Show.
  window->Minimise(false);
  EXPECT_TRUE(window->IsVisible());
}

TEST_F(SimWindowTest, InvalidAreasJoinInsideTheClientAndAreTakenOnce) {
  auto window = Make(WindowFrame::kCaption);
  Rect area;
  EXPECT_FALSE(window->TakeInvalidArea(&area));
  // The second area reaches past the client. The two join into one bounding rectangle, cut at 320
  // by 240.
  const Rect first{10, 10, 20, 20}, second{300, 200, 400, 300};
  window->Invalidate(&first);
  window->Invalidate(&second);
  ASSERT_TRUE(window->TakeInvalidArea(&area));
  EXPECT_EQ(area, (Rect{10, 10, 320, 240}));
  EXPECT_FALSE(window->TakeInvalidArea(&area));
  // A null area stands for the whole client.
  window->Invalidate(nullptr);
  ASSERT_TRUE(window->TakeInvalidArea(&area));
  EXPECT_EQ(area, (Rect{0, 0, 320, 240}));
}

TEST_F(SimWindowTest, LiveWindowsAreListedAndCreationCanFail) {
  auto first = Make(WindowFrame::kCaption);
  {
    auto second = Make(WindowFrame::kNone);
    ASSERT_EQ(sim::Windows().Live().size(), 2u);
    // Live windows are listed in order of creation, and a destroyed one drops out of the list.
    EXPECT_EQ(sim::Windows().Live()[1], second.get());
  }
  ASSERT_EQ(sim::Windows().Live().size(), 1u);
  sim::Windows().SetCreationFails(true);
  EXPECT_EQ(Make(WindowFrame::kCaption), nullptr);
}

}  // namespace
}  // namespace vexa::platform
