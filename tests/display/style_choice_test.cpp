/*
 * Opens display buffers on simulated machines of differing abilities and checks which blit style
 * results, which format code the flags carry, and what error text and live objects a failed open
 * leaves. The desktop and DirectDraw settings come first and the open afterwards, because the
 * display state remembers across opens what it found, such as a library that would not load. Where
 * cases need unrelated machines, the loop runs the fixture's TearDown and SetUp between them, so
 * that nothing remembered or still open carries over.
 */
#include <string>

#include "display/direct_draw_surfaces.h"
#include "display/display_fixture.h"

namespace vexa::testing {
namespace {

using namespace platform;

constexpr uint32_t kWholeFactorOverlay = DDFXCAPS_OVERLAYSTRETCHXN | DDFXCAPS_OVERLAYSTRETCHYN;
constexpr uint32_t kDouble = 0x88000000;  // twice the size both ways
// One and a half times both ways. Each direction of scaling has two bits, the upper for whole
// factors and the lower for others, so 0x88 asks for whole-factor stretching across and down, and
// 0x44 for fractional stretching.
constexpr uint32_t kOneAndAHalf = 0x44000000;

// These requests name no style, so the order of preference shows: primary surface, DIB, overlay,
// YUV off-screen surface, then RGB in video memory and in system memory. A style is passed over
// when the machine lacks it or cannot scale as asked. With overlays limited to whole factors,
// kDouble stops at the YV12 overlay, while kOneAndAHalf goes on to the YV12 off-screen surface,
// which kAnyBlit lets stretch.
TEST_F(DisplayTest, AutomaticChoiceTakesTheFirstStyleTheMachineServes) {
  struct Case {
    const char* machine;
    bool directDraw, primaryLockable, dibRefused, overlays, yuv, videoMemory;
    uint32_t fxCaps, requirement, style;
  } cases[] = {
      {"no DirectDraw", false, true, false, false, false, true, 0, 0, kBlitDib},
      {"no DirectDraw, stretched", false, true, false, false, false, true, 0, kOneAndAHalf,
       kBlitDib},
      {"plain DirectDraw", true, true, false, false, false, true, 0, 0, kBlitPrimary},
      {"unlockable primary", true, false, false, true, true, true, kAnyBlit, 0, kBlitDib},
      {"stretch skips the primary", true, true, false, true, true, true, kWholeFactorOverlay,
       kDouble, kBlitDib},
      {"no DIB, whole-factor overlay", true, true, true, true, true, true, kWholeFactorOverlay,
       kDouble, kBlitOverlayYV12},
      {"no DIB, overlay cannot scale 1.5", true, true, true, true, true, true,
       kWholeFactorOverlay | kAnyBlit, kOneAndAHalf, kBlitOffscreenYV12},
      {"no DIB, no YUV", true, true, true, false, false, true, kAnyBlit, kDouble,
       kBlitOffscreenVideo},
      {"no DIB, no video memory", true, true, true, false, false, false, kAnyBlit, kDouble,
       kBlitOffscreenSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // TearDown closes the previous case's buffer before the state is forgotten. SetUp resets the
    // simulation too, so the machine's abilities must be set after it and before the open.
    TearDown();
    SetUp();
    Machine().library_present = c.directDraw;
    Machine().primary_lockable = c.primaryLockable;
    Machine().overlays = c.overlays;
    Machine().yuv_offscreen = c.yuv;
    Machine().video_memory = c.videoMemory;
    Machine().fx_caps = c.fxCaps;
    Sim().SetRefusesDib(c.dibRefused);
    DisplayBuffer* buffer = Open(320, 240, c.requirement);
    ASSERT_NE(buffer, nullptr) << GetDisplayBufferError();
    EXPECT_EQ(buffer->style, c.style);
    // Styles tried and rejected on the way must leave no text once a later one succeeds.
    EXPECT_STREQ(GetDisplayBufferError(), "");
    EXPECT_TRUE(buffer->flags & BUFFER_FULL_REDRAW);
  }
}

// Doubling rules out the primary, the DIB is refused, overlays and YUV surfaces are absent, and
// without effects capabilities an RGB surface cannot stretch. The zero counts then show that the
// abandoned attempts gave back their objects, references, contexts and bitmaps.
TEST_F(DisplayTest, NothingUsableFailsWithTheReasonAndReleasesEverything) {
  WithDirectDraw(0, false, false);
  Sim().SetRefusesDib(true);
  EXPECT_EQ(Open(320, 240, kDouble), nullptr);
  EXPECT_STREQ(GetDisplayBufferError(), "No capable blitting style available.");
  EXPECT_EQ(Counts().live_objects, 0);
  EXPECT_EQ(Counts().live_surfaces, 0);
  EXPECT_EQ(State().directDrawReferences, 0);
  EXPECT_EQ(State().modeReferences, 0);
  EXPECT_EQ(Sim().gdi().LiveContexts(), 0u);
  EXPECT_EQ(Sim().gdi().LiveBitmaps(), 0u);
}

// Without DirectDraw, the automatic choice passes on the DIB's own reason, as on the palette
// display here, instead of the general text about no capable style.
TEST_F(DisplayTest, EachFailureHasItsText) {
  // Six bits of red, six of green and four of blue: a 16-bit layout that has no format code.
  const PixelLayout kRedHigh{16, 0xFC00, 0x03F0, 0x000F, 0, 0};
  struct Case {
    const char* what;
    bool directDraw, overlays, dibRefused;
    PixelLayout desktop;
    uint32_t flags;
    const char* text;
  } cases[] = {
      {"overlay style without overlays", true, false, false, RgbLayout(32), kBlitOverlayYUY2,
       "No capable blitting style available."},
      {"DirectDraw style without DirectDraw", false, false, false, RgbLayout(32), kBlitPrimary,
       "DirectDraw is not available"},
      {"DIB on a palette display", false, false, false, RgbLayout(8), kBlitDib,
       "256 color mode not supported."},
      {"DIB refused", false, false, true, RgbLayout(32), kBlitDib, "Unable to create DIBSection."},
      {"automatic on a palette display", false, false, false, RgbLayout(8), kBlitAutomatic,
       "256 color mode not supported."},
      {"RGB surface of an unknown layout", true, false, false, kRedHigh, kBlitOffscreenSystem,
       "Video mode not supported."},
      {"style beyond the table", true, true, false, RgbLayout(32), 17,
       "No capable blitting style available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SetDesktop(c.desktop);
    Machine().library_present = c.directDraw;
    Machine().overlays = c.overlays;
    Sim().SetRefusesDib(c.dibRefused);
    EXPECT_EQ(Open(320, 240, c.flags), nullptr);
    EXPECT_STREQ(GetDisplayBufferError(), c.text);
  }
}

// A null result need not come with a text, so callers have to test the pointer and not the error
// string.
TEST_F(DisplayTest, ZeroSizeFailsWithoutText) {
  EXPECT_EQ(Open(0, 240, 0), nullptr);
  EXPECT_EQ(Open(320, 0, 0), nullptr);
  EXPECT_STREQ(GetDisplayBufferError(), "");
}

TEST_F(DisplayTest, AnOpenStartsWithAnEmptyErrorText) {
  EXPECT_EQ(Open(320, 240, kBlitPrimary), nullptr);
  EXPECT_STREQ(GetDisplayBufferError(), "DirectDraw is not available");
  ASSERT_NE(Open(320, 240, kBlitDib), nullptr);
  EXPECT_STREQ(GetDisplayBufferError(), "");
}

// RGB styles take their code from the desktop's masks. The fourth mask counts: 0x8000 beside 5-5-5
// gives 8, without it 9. Red and blue may be exchanged at 24 and 32 bits, but the exchanged 5-6-5
// layout of the last case is refused.
TEST_F(DisplayTest, FormatCodesFollowTheDesktopsLayout) {
  struct Case {
    PixelLayout layout;
    uint32_t style;
    int32_t code;  // -1: refused as unknown
  } cases[] = {
      {RgbLayout(24), kBlitOffscreenSystem, 1},
      {PixelLayout{24, 0xFF, 0xFF00, 0xFF0000, 0, 0}, kBlitOffscreenSystem, 2},
      {RgbLayout(32), kBlitPrimary, 3},
      {PixelLayout{32, 0xFF, 0xFF00, 0xFF0000, 0, 0}, kBlitPrimary, 4},
      {PixelLayout{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0}, kBlitOffscreenVideo, 5},
      {PixelLayout{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0}, kBlitOffscreenVideo, 6},
      {PixelLayout{16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0}, kBlitOffscreenVideo, 7},
      {PixelLayout{16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0}, kBlitOffscreenVideo, 8},
      {kLayout555, kBlitOffscreenVideo, 9},
      {kLayout565, kBlitPrimary, 10},
      {PixelLayout{16, 0xFC00, 0x03E0, 0x001F, 0, 0}, kBlitOffscreenVideo, -1},
      {PixelLayout{16, 0xFC00, 0x03F0, 0x000F, 0, 0}, kBlitOffscreenVideo, -1},
      {PixelLayout{16, 0x001F, 0x07E0, 0xF800, 0, 0}, kBlitPrimary, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "red " << std::hex << c.layout.red << " bits " << std::dec << c.layout.bits);
    TearDown();
    SetUp();
    SetDesktop(c.layout);
    WithDirectDraw();
    DisplayBuffer* buffer = Open(320, 240, c.style);
    if (c.code < 0) {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_STREQ(GetDisplayBufferError(), "Video mode not supported.");
      continue;
    }
    ASSERT_NE(buffer, nullptr) << GetDisplayBufferError();
    EXPECT_EQ(static_cast<int32_t>(buffer->flags & BUFFER_FORMAT_CODE), c.code);
  }
}

TEST_F(DisplayTest, YuvStylesReportTheirCodesAndNames) {
  WithDirectDraw(kAnyBlit);
  struct Case {
    uint32_t style;
    uint32_t code;
    const char* name;
  } cases[] = {
      {kBlitPrimary, 3, "DirectDraw primary surface"},
      {kBlitDib, 3, "DIB Section"},
      {kBlitOverlayYV12, 15, "DirectDraw YV12 overlay"},
      {kBlitOverlayYUY2, 13, "DirectDraw YUY2 overlay"},
      {kBlitOverlayUYVY, 14, "DirectDraw UYVY overlay"},
      {kBlitOffscreenYV12, 15, "DirectDraw YV12 off-screen surface"},
      {kBlitOffscreenYUY2, 13, "DirectDraw YUY2 off-screen surface"},
      {kBlitOffscreenUYVY, 14, "DirectDraw UYVY off-screen surface"},
      {kBlitOffscreenVideo, 3, "DirectDraw RGB off-screen video surface"},
      {kBlitOffscreenSystem, 3, "DirectDraw RGB off-screen system surface"},
  };
  for (const Case& c : cases) {
    DisplayBuffer* buffer = Open(320, 240, c.style);
    ASSERT_NE(buffer, nullptr) << c.name;
    EXPECT_EQ(buffer->flags & BUFFER_FORMAT_CODE, c.code) << c.name;
    EXPECT_STREQ(GetBlitStyleName(buffer), c.name);
    // The primary surface and styles 3 to 5 must carry BUFFER_NO_PRESENTATION; the others must
    // not.
    const bool direct = c.style == kBlitPrimary || (c.style >= 3 && c.style <= 5);
    EXPECT_EQ((buffer->flags & BUFFER_NO_PRESENTATION) != 0, direct) << c.name;
    Close(buffer);
  }
  EXPECT_EQ(GetBlitStyleName(nullptr), nullptr);
  // Closing each buffer before the next open does not unload the library, so all these opens share
  // one load.
  EXPECT_EQ(Counts().library_loads, 1);
}

TEST_F(DisplayTest, CapabilityWordsAndOverlayKeyFollowTheDriverAndDisplay) {
  // Full scaling sets both bits of its direction and the N form only the upper one. Stretching
  // across gives 0xC0 and whole-factor shrinking down 0x02, together 0xC2.
  EXPECT_EQ(OverlayCapsOf(DDFXCAPS_OVERLAYSTRETCHX | DDFXCAPS_OVERLAYSHRINKYN), 0xC2000000u);
  EXPECT_EQ(BlitCapsOf(DDFXCAPS_BLTSTRETCHXN | DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSTRETCHY |
                       DDFXCAPS_BLTSHRINKY),
            0xBF000000u);
  // Overlay capabilities must not count as blit capabilities.
  EXPECT_EQ(BlitCapsOf(DDFXCAPS_OVERLAYSTRETCHX), 0u);
  struct Case {
    PixelLayout layout;
    // The lowest step of red and of blue with no green: in 5-6-5 that is 0x0800 + 1 = 0x0801, in
    // 5-5-5 0x0400 + 1. On the palette display it is an index.
    uint32_t key;
  } cases[] = {
      {kLayout565, 0x0801}, {kLayout555, 0x0401}, {RgbLayout(32), 0x010001}, {RgbLayout(8), 253}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    SetDesktop(c.layout);
    WithDirectDraw();
    ASSERT_TRUE(LoadDirectDraw(window_.get(), 0));
    EXPECT_EQ(State().overlayKeyColour, c.key) << c.layout.bits;
    // No buffer was opened, so TearDown has nothing to close that would drop this reference.
    ReleaseDirectDraw();
  }
}

// Naming a style does not waive the scaling requirement.
TEST_F(DisplayTest, ADriverScalingOverlaysByWholeFactorsServesOnlyThose) {
  WithDirectDraw(kWholeFactorOverlay);
  EXPECT_NE(Open(320, 240, kBlitOverlayYUY2 | kDouble), nullptr);
  EXPECT_EQ(Open(320, 240, kBlitOverlayYUY2 | kOneAndAHalf), nullptr);
}

// The first failure is remembered, so the library appearing later changes nothing until
// ResetDisplayState. A library without its create entry still counts as loaded, but no object
// comes of it.
TEST_F(DisplayTest, AMissingLibraryIsNotLoadedAgain) {
  EXPECT_EQ(Open(320, 240, kBlitOffscreenSystem), nullptr);
  Machine().library_present = true;
  EXPECT_EQ(Open(320, 240, kBlitOffscreenSystem), nullptr);
  EXPECT_STREQ(GetDisplayBufferError(), "DirectDraw is not available");
  EXPECT_EQ(Counts().library_loads, 0);
  ResetDisplayState();
  Machine().create_entry_present = false;
  EXPECT_EQ(Open(320, 240, kBlitOffscreenSystem), nullptr);
  EXPECT_EQ(Counts().library_loads, 1);
  EXPECT_EQ(Counts().objects_created, 0);
}

// The DirectDraw object exists before the cooperative level and primary are asked for, so a
// refusal of either must release it. The automatic open then falls back to a DIB, which holds no
// such object.
TEST_F(DisplayTest, AFailedCooperativeLevelOrPrimaryLeavesNoObject) {
  WithDirectDraw();
  Machine().cooperative_level_refused = true;
  EXPECT_EQ(Open(320, 240, kBlitPrimary), nullptr);
  EXPECT_EQ(Counts().live_objects, 0);
  Machine().cooperative_level_refused = false;
  Machine().primary_refused = true;
  ASSERT_NE(Open(320, 240, kBlitAutomatic), nullptr);
  EXPECT_EQ(buffers_.back()->style, kBlitDib);
  EXPECT_EQ(Counts().live_objects, 0);
}

}  // namespace
}  // namespace vexa::testing
