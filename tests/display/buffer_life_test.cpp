/*
 * Takes display buffers through opening, locking, presenting, moving, resizing and closing on a
 * simulated desktop with a simulated DirectDraw. A test first sets what the machine supports, then
 * opens buffers and reads back counters, screen pixels or overlay rectangles. Buffers share one
 * display state, so the DirectDraw object and a changed mode have to last until their last user
 * closes. The frame starts at screen position (104, 73) in the fixture's window, and many expected
 * numbers are built on that.
 */
#include <cstring>

#include "display/cursor_probe.h"
#include "display/direct_draw_surfaces.h"
#include "display/display_fixture.h"
#include "display/display_mode.h"
#include "display/presentation.h"
#include "display/window_placement.h"

namespace vexa::testing {
namespace {

using namespace platform;

// Stretching and shrinking in both directions, so no overlay is turned down for its scale.
constexpr uint32_t kAnyOverlay = DDFXCAPS_OVERLAYSTRETCHX | DDFXCAPS_OVERLAYSHRINKX |
                                 DDFXCAPS_OVERLAYSTRETCHY | DDFXCAPS_OVERLAYSHRINKY;

TEST_F(DisplayTest, ALostSurfaceIsRestoredAndTheNextCopyIsWhole) {
  WithDirectDraw(kAnyBlit);
  DisplayBuffer* buffer = Open(320, 240, kBlitOffscreenSystem);
  ASSERT_NE(buffer, nullptr);
  // This first pair leaves BUFFER_FULL_REDRAW clear, so the flag seen below comes from the lost
  // surface.
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  UnlockDisplayBuffer(buffer);
  EXPECT_FALSE(buffer->flags & BUFFER_FULL_REDRAW);
  // One lost lock: the buffer restores the surface and locks again within the same call. The
  // restored surface has lost its picture, hence the full redraw.
  Machine().lose_next_locks = 1;
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  EXPECT_NE(buffer->destination, nullptr);
  EXPECT_TRUE(buffer->flags & BUFFER_FULL_REDRAW);
  EXPECT_EQ(Counts().restores, 1);
  UnlockDisplayBuffer(buffer);
  EXPECT_FALSE(buffer->flags & BUFFER_FULL_REDRAW);
  EXPECT_EQ(buffer->destination, nullptr);
  // Lost again right after the restore: the frame is skipped.
  Machine().lose_next_locks = 2;
  EXPECT_FALSE(LockDisplayBuffer(buffer));
  // The flag has to outlast the skipped frame, so that the next copy that succeeds is a whole one.
  EXPECT_TRUE(buffer->flags & BUFFER_FULL_REDRAW);
}

TEST_F(DisplayTest, ThePrimarySurfaceLocksAtTheFramesScreenPosition) {
  WithDirectDraw();
  DisplayBuffer* buffer = Open(320, 240, kBlitPrimary);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  PixelBuffer& screen = *Sim().Screen();
  // Row 73, column 104, at 4 bytes per pixel.
  EXPECT_EQ(buffer->destination, screen.Row(73) + 104 * 4);
  EXPECT_EQ(buffer->pitch, screen.pitch());
  UnlockDisplayBuffer(buffer);
  // A frame partly off the screen is not written into memory beyond it.
  SetDisplayBufferPosition(buffer, -110, 0);
  // The position is an offset from the frame's place in the window: 104 - 110 puts the left edge
  // at -6.
  EXPECT_FALSE(LockDisplayBuffer(buffer));
  // The largest offsets that still fit: the frame then ends exactly at column 1024 and row 768.
  SetDisplayBufferPosition(buffer, 1024 - 104 - 320, 768 - 73 - 240);
  EXPECT_TRUE(LockDisplayBuffer(buffer));
  UnlockDisplayBuffer(buffer);
}

TEST_F(DisplayTest, TwoBuffersShareOneDirectDrawObject) {
  WithDirectDraw(kAnyBlit);
  DisplayBuffer* first = Open(320, 240, kBlitOffscreenVideo);
  DisplayBuffer* second = Open(160, 120, kBlitOffscreenSystem);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Counts().library_loads, 1);
  EXPECT_EQ(Counts().objects_created, 1);
  EXPECT_EQ(Counts().primaries_created, 1);
  EXPECT_EQ(State().directDrawReferences, 2);
  Close(first);
  // The first close only drops a reference; the second buffer still needs the object.
  EXPECT_EQ(Counts().live_objects, 1);
  Close(second);
  EXPECT_EQ(Counts().live_objects, 0);
  EXPECT_EQ(Counts().live_surfaces, 0);
  EXPECT_EQ(Counts().live_clippers, 0);
  // A later open creates a new object but does not load the library again.
  ASSERT_NE(Open(320, 240, kBlitOffscreenVideo), nullptr);
  EXPECT_EQ(Counts().library_loads, 1);
  EXPECT_EQ(Counts().objects_created, 2);
}

TEST_F(DisplayTest, OnlyTheLastOfTwoBuffersRestoresAChangedMode) {
  RequestDisplayMode(640, 480, 16);
  DisplayBuffer* first = Open(320, 240, kBlitDib | BUFFER_MODE_CHANGE);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Sim().Screen()->width(), 640);
  // Code 10 is the 16-bit layout with 5, 6 and 5 bits, so the buffer took the new mode's format.
  EXPECT_EQ(first->flags & BUFFER_FORMAT_CODE, 10u);
  EXPECT_FALSE(ModeRequestComplete());
  DisplayBuffer* second = Open(320, 240, kBlitDib | BUFFER_MODE_CHANGE);
  ASSERT_NE(second, nullptr);
  // The second buffer joins the mode already set instead of changing it again.
  ASSERT_EQ(Sim().mode_changes().size(), 1u);
  Close(first);
  EXPECT_EQ(Sim().restores(), 0);
  Close(second);
  EXPECT_EQ(Sim().restores(), 1);
  EXPECT_EQ(Sim().Screen()->width(), 1024);
}

TEST_F(DisplayTest, AFailedOpenGivesTheModeBack) {
  RequestDisplayMode(640, 480, 32);
  // With DIBs refused the open fails after the mode has changed, so the change must be undone on
  // the way out.
  Sim().SetRefusesDib(true);
  EXPECT_EQ(Open(320, 240, kBlitDib | BUFFER_MODE_CHANGE), nullptr);
  EXPECT_EQ(Sim().restores(), 1);
  EXPECT_EQ(State().modeReferences, 0);
}

TEST_F(DisplayTest, DepthCodesTryTheirDepthsInOrder) {
  struct Case {
    uint32_t code;
    std::vector<uint32_t> depths;
  } cases[] = {{1, {16, 32, 24}}, {2, {32, 24, 16}}, {3, {32, 24}}, {16, {16}}, {8, {8}}};
  for (const Case& c : cases) {
    std::vector<uint32_t> tried;
    uint32_t depth = c.code;
    // NextDepth is given its own last answer and starts from the code itself. It sets last
    // together with the final depth, so that depth is still recorded before the loop ends.
    bool last = false;
    while (!last) tried.push_back(depth = NextDepth(c.code, depth, &last));
    EXPECT_EQ(tried, c.depths) << c.code;
  }
}

TEST_F(DisplayTest, TheGdiPathSkipsRefusedDepthsAndFallsBackToTheResolution) {
  struct Case {
    const char* what;
    uint32_t code;
    // Asked lists refused attempts too. In the second case 32 and 24 are both refused, so a change
    // without a depth follows and the screen ends at 16 bits.
    std::set<uint32_t> accepted;
    std::vector<uint32_t> asked;  // bit counts of the changes in order, 0 for none given
    uint32_t endsAt;
  } cases[] = {
      {"only 32 accepted", kDepthAtLeastHighColour, {32}, {16, 32}, 32},
      {"neither 32 nor 24", kDepthTrueColourOnly, {16}, {32, 24, 0}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework calls SetUp once per test, so a case has to renew the fixture itself to
    // start from the original desktop with no recorded changes.
    TearDown();
    SetUp();
    Sim().SetAcceptedDepths(c.accepted);
    RequestDisplayMode(800, 600, c.code);
    ASSERT_EQ(ChangeDisplayModeGdi(window_.get(), BUFFER_MODE_CHANGE), 1);
    std::vector<uint32_t> asked;
    for (const auto& change : Sim().mode_changes()) asked.push_back(change.bits);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Sim().Screen()->width(), 800);
    EXPECT_EQ(State().bitsPerPixel, c.endsAt);
    EXPECT_EQ(State().screenWidth, 800);
    ReleaseDisplayMode();
    EXPECT_EQ(Sim().Screen()->width(), 1024);
  }
}

TEST_F(DisplayTest, AModeThatEndsAtAnotherDepthIsUndone) {
  // A request for 24 bits comes out at 32. That change is undone, and the search goes on to 16,
  // which stays.
  Sim().SetDepthGiven(24, 32);
  RequestDisplayMode(800, 600, kDepthTryTrueColour);
  Sim().SetAcceptedDepths({24, 16});
  ASSERT_EQ(ChangeDisplayModeGdi(window_.get(), BUFFER_MODE_CHANGE), 1);
  EXPECT_EQ(Sim().restores(), 1);  // 24 gave 32
  EXPECT_EQ(State().bitsPerPixel, 16u);
  ReleaseDisplayMode();
  // The second restore is the release of the 16-bit mode.
  EXPECT_EQ(Sim().restores(), 2);
}

TEST_F(DisplayTest, ARequestWithoutDepthIsNotApplied) {
  RequestDisplayMode(800, 600, 0);
  ASSERT_NE(Open(320, 240, kBlitDib | BUFFER_MODE_CHANGE), nullptr);
  EXPECT_TRUE(Sim().mode_changes().empty());
  // The request is kept even though nothing was changed.
  EXPECT_EQ(State().requestWidth, 800);
}

TEST_F(DisplayTest, TheDirectDrawPathTriesDepthsWithoutAResolutionOnlyChange) {
  WithDirectDraw();
  Sim().SetAcceptedDepths({16});
  RequestDisplayMode(800, 600, kDepthTrueColourOnly);
  ASSERT_NE(Open(320, 240, kBlitPrimary | BUFFER_MODE_CHANGE), nullptr);
  // Both depths are asked for and refused, and no third change without a depth follows as it does
  // on the GDI path. The open still succeeds, in the old mode.
  ASSERT_EQ(Sim().mode_changes().size(), 2u);
  EXPECT_EQ(Sim().Screen()->width(), 1024);
  EXPECT_FALSE(ModeRequestComplete());

  TearDown();
  SetUp();
  WithDirectDraw();
  Sim().SetAcceptedDepths({24});
  RequestDisplayMode(800, 600, kDepthTryTrueColour);
  DisplayBuffer* buffer = Open(320, 240, kBlitPrimary | BUFFER_MODE_CHANGE);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Sim().Screen()->width(), 800);
  // Code 1 is a three-byte format, which matches the accepted depth of 24.
  EXPECT_EQ(buffer->flags & BUFFER_FORMAT_CODE, 1u);
  Close(buffer);
  EXPECT_EQ(Sim().restores(), 1);  // letting go of the object gives the mode back
}

TEST_F(DisplayTest, WindowPositionsAlignTheFramesRows) {
  struct Case {
    PixelLayout layout;
    // The first column from 13 on whose byte offset is a multiple of 8: 16 x 2 = 32, 16 x 3 = 48
    // and 14 x 4 = 56.
    int32_t column;
  } cases[] = {{kLayout565, 16}, {RgbLayout(24), 16}, {RgbLayout(32), 14}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    SetDesktop(c.layout);
    DisplayBuffer* buffer = Open(320, 240, kBlitDib);
    ASSERT_NE(buffer, nullptr);
    // Taking off the client offset makes the frame, not the window's border, start at column 13.
    int32_t x = 13 - buffer->clientOffsetX, y = 7;
    AlignWindowPosition(buffer, &x, &y);
    EXPECT_EQ(x + buffer->clientOffsetX, c.column) << c.layout.bits;
    EXPECT_EQ(y, 7);
    // Null coordinates and, after the loop, a null buffer must be accepted; these calls only have
    // to return.
    AlignWindowPosition(buffer, nullptr, nullptr);
  }
  AlignWindowPosition(nullptr, nullptr, nullptr);
}

TEST_F(DisplayTest, ThePrimaryStyleKeepsTheFrameOnTheScreen) {
  WithDirectDraw();
  DisplayBuffer* buffer = Open(320, 240, kBlitPrimary);
  ASSERT_NE(buffer, nullptr);
  int32_t x = 900, y = 700;
  AlignWindowPosition(buffer, &x, &y);
  // The frame is pulled back until it just fits: 1024 - 320 = 704 and 768 - 240 = 528.
  EXPECT_EQ(x + buffer->clientOffsetX, 704);
  EXPECT_EQ(y + buffer->clientOffsetY, 528);
  x = -50;
  // A coordinate may be left out; the other is still limited.
  AlignWindowPosition(buffer, &x, nullptr);
  EXPECT_EQ(x + buffer->clientOffsetX, 0);
}

TEST_F(DisplayTest, PresentSizesAreAcceptedOnlyWhereTheStyleScales) {
  // The XN and YN capabilities allow stretching by whole factors only.
  WithDirectDraw(DDFXCAPS_BLTSTRETCHXN | DDFXCAPS_BLTSTRETCHYN);
  Sim().SetRefusesDib(true);
  DisplayBuffer* buffer = Open(320, 240, kBlitOffscreenVideo);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(SetPresentSize(buffer, 640, 480), 1);
  EXPECT_EQ(buffer->presentWidth, 640u);
  EXPECT_EQ(SetPresentSize(buffer, 320, 240), 1);
  // Width and height are judged separately. 600 / 320 is not a whole factor, so the width stays at
  // 320 and the call returns 0, while the doubled height of 480 is taken.
  EXPECT_EQ(SetPresentSize(buffer, 600, 480), 0);
  EXPECT_EQ(buffer->presentWidth, 320u);
  EXPECT_EQ(buffer->presentHeight, 480u);
  // The window is the present size plus its borders: 320 + 8 and 480 + 27.
  EXPECT_EQ(buffer->windowWidth, 328u);
  EXPECT_EQ(buffer->windowHeight, 507u);
  EXPECT_EQ(SetPresentSize(nullptr, 1, 1), 0);
  EXPECT_EQ(StretchRequirement(160, 320, 0), 0x20000000u);
  EXPECT_EQ(StretchRequirement(100, 320, 4), 0x01000000u);
  EXPECT_EQ(StretchRequirement(0x7FFFFFFF, 3, 0), 0x40000000u);
}

TEST_F(DisplayTest, AFullScreenPresentSizeIsTheScreens) {
  DisplayBuffer* buffer = Open(256, 192, kBlitDib);
  ASSERT_NE(buffer, nullptr);
  // A size of 0 x 0 asks for the whole screen, here four times the frame in both directions.
  EXPECT_EQ(SetPresentSize(buffer, 0, 0), 1);
  EXPECT_EQ(buffer->presentWidth, 1024u);
  EXPECT_EQ(buffer->presentHeight, 768u);
}

TEST_F(DisplayTest, TheDibHasRowsOfWholeThirtyTwoByteRuns) {
  SetDesktop(RgbLayout(24));
  DisplayBuffer* buffer = Open(100, 20, kBlitDib);
  ASSERT_NE(buffer, nullptr);
  // 100 pixels of 3 bytes take 300 bytes, rounded up to 320. The width is the number of whole
  // pixels in such a row, 320 / 3 = 106.
  EXPECT_EQ(buffer->dibInfo->header.width, 106);
  // A negative height makes the DIB top-down, with the first row at the start of memory.
  EXPECT_EQ(buffer->dibInfo->header.height, -20);
  EXPECT_EQ(buffer->dibInfo->header.compression, BI_RGB);
  EXPECT_EQ(buffer->dibPitch, 320);
  EXPECT_EQ(buffer->flags & BUFFER_FORMAT_CODE, 1u);
  SetDesktop(kLayout555);
  DisplayBuffer* fifteen = Open(100, 20, kBlitDib);
  ASSERT_NE(fifteen, nullptr);
  EXPECT_EQ(fifteen->flags & BUFFER_FORMAT_CODE, 9u);
  // The first colour entry holds the red mask of the 5-5-5 layout.
  EXPECT_EQ(fifteen->dibInfo->colours[0], 0x7C00u);
}

TEST_F(DisplayTest, ClearingWritesEachFormatsBlack) {
  WithDirectDraw(kAnyBlit | kAnyOverlay);
  struct Case {
    uint32_t style;
    std::vector<uint8_t> row;  // the first bytes of the first row
  } cases[] = {
      {kBlitOffscreenYUY2, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80}},
      {kBlitOffscreenUYVY, {0x80, 0x00, 0x80, 0x00}},
      {kBlitOffscreenYV12, {16, 16, 16}},
      {kBlitOffscreenVideo, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DisplayBuffer* buffer = Open(5, 4, c.style);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(LockDisplayBuffer(buffer));
    // Four luma rows, then two chroma planes of two rows at half the pitch, which add up to two
    // more full rows.
    const size_t rows =
        c.style == kBlitOffscreenYV12 ? 6 : 4;  // YV12: two half-height planes below
    // The 0x55 fill lets the checks tell bytes that were cleared from bytes that were left alone.
    std::memset(buffer->destination, 0x55, static_cast<size_t>(buffer->pitch) * rows);
    UnlockDisplayBuffer(buffer);
    ASSERT_EQ(ClearDisplayBuffer(buffer, 0), 1);
    ASSERT_TRUE(LockDisplayBuffer(buffer));
    const std::vector<uint8_t> row(buffer->destination, buffer->destination + c.row.size());
    EXPECT_EQ(row, c.row) << c.style;
    if (c.style == kBlitOffscreenYUY2) {
      EXPECT_EQ(buffer->destination[8], 0x00);  // the odd last pixel
      EXPECT_EQ(buffer->destination[9], 0x80);
      // Five pixels of two bytes end at byte 10, and clearing must not go past the row's end.
      EXPECT_EQ(buffer->destination[10], 0x55);
    }
    if (c.style == kBlitOffscreenYV12) {
      const uint8_t* chroma = buffer->destination + buffer->pitch * 4;
      EXPECT_EQ(chroma[0], 128);
      EXPECT_EQ(chroma[1], 128);
      // A width of 5 gives two chroma samples per row, so the third byte is left alone.
      EXPECT_EQ(chroma[2], 0x55);
    }
    UnlockDisplayBuffer(buffer);
    Close(buffer);
  }
}

TEST_F(DisplayTest, OverlaysShowFromTheFirstFrameAndAreCutAtTheScreenEdges) {
  WithDirectDraw(kAnyOverlay);
  DisplayBuffer* buffer = Open(320, 240, kBlitOverlayYUY2);
  ASSERT_NE(buffer, nullptr);
  // Opening alone shows nothing; the overlay appears with the first unlock.
  EXPECT_TRUE(Sim().direct_draw().VisibleOverlays().empty());
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  UnlockDisplayBuffer(buffer);
  auto shown = Sim().direct_draw().VisibleOverlays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].source, (Rect{0, 0, 320, 240}));
  EXPECT_EQ(shown[0].destination, (Rect{104, 73, 424, 313}));
  EXPECT_EQ(shown[0].key, 0x010001u);

  // Half off the left edge; then stretched twice and off the bottom-right corner.
  window_->Move(-164, 50, 328, 267);
  // Setting the position again makes the buffer take in the window's move. The client area now
  // starts at -164 + 4 = -160, so the source loses its left 160 columns.
  SetDisplayBufferPosition(buffer, 0, 0);
  shown = Sim().direct_draw().VisibleOverlays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].source, (Rect{160, 0, 320, 240}));
  EXPECT_EQ(shown[0].destination, (Rect{0, 73, 160, 313}));
  SetPresentSize(buffer, 640, 480);
  // The frame starts at (704, 528), leaving 320 x 240 screen pixels. At twice the size these show
  // only 160 x 120 source pixels.
  window_->Move(1024 - 4 - 320, 768 - 23 - 240, 328, 267);
  SetDisplayBufferPosition(buffer, 0, 0);
  shown = Sim().direct_draw().VisibleOverlays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].source, (Rect{0, 0, 160, 120}));
  EXPECT_EQ(shown[0].destination, (Rect{704, 528, 1024, 768}));

  window_->Minimise(true);
  SetDisplayBufferPosition(buffer, 0, 0);
  EXPECT_TRUE(Sim().direct_draw().VisibleOverlays().empty());
}

TEST_F(DisplayTest, PresentingAnOverlayPaintsTheKeyColour) {
  WithDirectDraw(kAnyOverlay);
  DisplayBuffer* buffer = Open(32, 16, kBlitOverlayUYVY);
  ASSERT_NE(buffer, nullptr);
  // A count of 0 paints nothing, while a null list with a count of 1 further down stands for the
  // whole frame.
  PresentDisplayBuffer(buffer, nullptr, 0);
  PixelBuffer& screen = *Sim().Screen();
  EXPECT_EQ(screen.Read(104, 73), 0u);
  const ChangedRect rect{8, 4, 8, 4};
  PresentDisplayBuffer(buffer, &rect, 1);
  // The rectangle is relative to the frame: 104 + 8 = 112 and 73 + 4 = 77.
  EXPECT_EQ(screen.Read(112, 77), 0x010001u);
  EXPECT_EQ(screen.Read(111, 77), 0u);
  PresentDisplayBuffer(buffer, nullptr, 1);
  EXPECT_EQ(screen.Read(104, 73), 0x010001u);
  EXPECT_EQ(screen.Read(104 + 32, 73), 0u);
}

TEST_F(DisplayTest, TheCursorProbeTellsASoftwareCursorFromAHardwareOne) {
  WithDirectDraw();
  Sim().cursor().MoveTo({200, 150});
  for (bool software : {true, false}) {
    SCOPED_TRACE(software ? "software" : "hardware");
    // Clears what the previous pass left, so the cursor is probed afresh.
    ResetDisplayState();
    Sim().cursor().SetSoftware(software);
    const uint32_t under = Sim().Screen()->Read(210, 160);
    ASSERT_TRUE(LoadDirectDraw(window_.get(), 0));
    const int before = Sim().cursor().display_count();
    EXPECT_EQ(ProbeCursorType(State().primary, kArrowCursor), software ? 1 : 0);
    // From here on the checks require the probe to leave no trace: the same display count, no
    // registered class, the pixel underneath as it was, and no window but the fixture's.
    EXPECT_EQ(Sim().cursor().display_count(), before);
    EXPECT_EQ(Sim().cursor().registered_classes(), 0u);
    // A software cursor is drawn into the screen's own pixels, so it can be read back there; a
    // hardware one leaves them at 0.
    EXPECT_EQ(Sim().Screen()->Read(200, 150), software ? 0xFFFFFFu : 0u);
    EXPECT_EQ(Sim().Screen()->Read(210, 160), under);
    EXPECT_EQ(sim::Windows().Live().size(), 1u);
    ReleaseDirectDraw();
  }
  ResetDisplayState();
  Sim().SetMousePresent(false);
  ASSERT_TRUE(LoadDirectDraw(window_.get(), 0));
  // Without a mouse the probe returns 0, as for a hardware cursor.
  EXPECT_EQ(ProbeCursorType(State().primary, kArrowCursor), 0);
  ReleaseDirectDraw();
}

TEST_F(DisplayTest, ASoftwareCursorIsHiddenOnlyWhileOverTheFrame) {
  WithDirectDraw();
  Sim().cursor().SetSoftware(true);
  DisplayBuffer* buffer = Open(320, 240, kBlitPrimary);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->softwareCursor);
  // Well outside the frame, which covers columns 104 to 423 and rows 73 to 312, so locking leaves
  // the cursor shown.
  Sim().cursor().MoveTo({600, 500});
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  EXPECT_EQ(Sim().cursor().display_count(), 0);
  UnlockDisplayBuffer(buffer);
  Sim().cursor().MoveTo({90, 60});  // its box reaches into the frame at (104, 73)
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  EXPECT_EQ(Sim().cursor().display_count(), -1);
  UnlockDisplayBuffer(buffer);
  // Unlocking undoes the one hide made by the lock, so the display count balances.
  EXPECT_EQ(Sim().cursor().display_count(), 0);
  // The cursor still overlaps the frame here, so a lock that fails must also leave the count at 0.
  Machine().primary_lockable = false;
  EXPECT_FALSE(LockDisplayBuffer(buffer));
  EXPECT_EQ(Sim().cursor().display_count(), 0);
}

}  // namespace
}  // namespace vexa::testing
