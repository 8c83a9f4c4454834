// Frames converted into every blitting style the SDL backend offers, presented in a real window
// at their own size and at twice it, read back from the X server and compared with the
// converted frame. Run by run_on_xvfb.sh on a server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/copy_flags.h"
#include "display/display_buffer.h"
#include "display/presentation.h"
#include "display/window_placement.h"
#include "engine/copy_frame.h"
#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "format/movie_flags.h"
#include "platform/platform.h"
#include "platform/window_walk.h"
#include "support/video_streams.h"
#include "video/mmx_state.h"

namespace vexa::testing {
namespace {

using namespace platform;

constexpr uint32_t kWidth = 128, kHeight = 96;
constexpr int32_t kWindowX = 40, kWindowY = 30;
constexpr const char* kTitle = "vexa-present-check";

// The X server's screen as xwd writes it: pixel values at their own size.
struct ScreenShot {
  uint32_t width = 0, height = 0, bitsPerPixel = 0, bytesPerLine = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  bool msbFirst = false;
  std::vector<uint8_t> pixels;

  uint32_t Pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p =
        pixels.data() + static_cast<size_t>(y) * bytesPerLine + x * (bitsPerPixel / 8);
    uint32_t value = 0;
    for (uint32_t i = 0; i < bitsPerPixel / 8; ++i) {
      value = msbFirst ? (value << 8) | p[i] : value | static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return value;
  }
};

uint32_t BigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The window of that title as the X server holds it, in its own visual: a capture of the root
// would pass a window of another visual through a colour map.
bool TakeScreenShot(const char* title, ScreenShot* shot) {
  char id[64] = "";
  FILE* find = popen((std::string("xwininfo -name ") + title +
                      " | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'")
                         .c_str(),
                     "r");
  if (find == nullptr) return false;
  const bool found = std::fgets(id, sizeof(id), find) != nullptr;
  pclose(find);
  if (!found) return false;
  id[std::strcspn(id, "\n")] = '\0';
  FILE* pipe = popen((std::string("xwd -silent -id ") + id).c_str(), "r");
  if (pipe == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  if (pclose(pipe) != 0 || bytes.size() < 100) return false;
  const auto field = [&](int i) { return BigEndian(bytes.data() + 4 * i); };
  const uint32_t headerSize = field(0), colours = field(19);
  shot->width = field(4);
  shot->height = field(5);
  shot->msbFirst = field(7) != 0;
  shot->bitsPerPixel = field(11);
  shot->bytesPerLine = field(12);
  shot->redMask = field(14);
  shot->greenMask = field(15);
  shot->blueMask = field(16);
  const size_t start = headerSize + 12 * static_cast<size_t>(colours);
  if (bytes.size() < start + static_cast<size_t>(shot->bytesPerLine) * shot->height) return false;
  shot->pixels.assign(bytes.begin() + static_cast<ptrdiff_t>(start), bytes.end());
  return true;
}

// 8-bit red, green and blue of a pixel value under masks.
void Channels(uint32_t value, uint32_t red, uint32_t green, uint32_t blue, int out[3]) {
  const uint32_t masks[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    uint32_t mask = masks[i];
    int shift = 0;
    while (mask != 0 && !(mask & 1)) mask >>= 1, ++shift;
    const uint32_t field = (value >> shift) & mask;
    int width = 0;
    while (mask >> width) ++width;
    out[i] = width >= 8 ? static_cast<int>(field >> (width - 8))
                        : static_cast<int>(field << (8 - width));
  }
}

class OnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FrameBuffers buffers(kWidth, kHeight);
    const FrameScene scene = RandomFrame(buffers, 0, false, 11);
    VideoOnlyMovie video{.width = kWidth, .height = kHeight, .packets = {scene.packet}};
    image_ = new std::vector<uint8_t>(BuildVideoOnlyMovie(video));
  }
  static void TearDownTestSuite() { delete image_; }

  void SetUp() override {
    ASSERT_STREQ(GetPlatform().name, "sdl");
    movie_ =
        OpenMovie(image_->data(), MOVIE_SOURCE_MEMORY | MOVIE_NO_READ_THREAD | MOVIE_NEVER_SKIP);
    ASSERT_NE(movie_, nullptr);
    ASSERT_EQ(DecodeFrame(movie_), 0);
    WindowParams params;
    params.x = kWindowX;
    params.y = kWindowY;
    params.width = kWidth;
    params.height = kHeight;
    params.frame = WindowFrame::kNone;
    params.visible = true;
    params.title = kTitle;
    window_ = GetPlatform().windows->CreateWindow(params);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    window_.reset();
    if (movie_ != nullptr) CloseMovie(movie_);
  }

  // The frame converted into format code, one row after another.
  std::vector<uint8_t> Converted(uint32_t code, uint32_t bytes) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * bytes);
    CopyFrameToBuffer(movie_, pixels.data(), static_cast<int32_t>(kWidth * bytes), kHeight, 0, 0,
                      code | kCopyWholeFrame | kCopyNeverSkip);
    return pixels;
  }

  // Shows the frame through a buffer of style at scale, and reads the screen back.
  bool Show(uint32_t style, uint32_t scale, DisplayBuffer** opened, ScreenShot* shot) {
    const uint32_t requirement = scale == 2 ? 0x88000000 : 0;
    DisplayBuffer* buffer = OpenDisplayBuffer(window_.get(), kWidth, kHeight, style | requirement);
    *opened = buffer;
    if (buffer == nullptr) return false;
    EXPECT_EQ(SetPresentSize(buffer, kWidth * scale, kHeight * scale), 1);
    window_->Move(kWindowX, kWindowY, static_cast<int32_t>(buffer->windowWidth),
                  static_cast<int32_t>(buffer->windowHeight));
    SetDisplayBufferPosition(buffer, 0, 0);
    EXPECT_EQ(LockDisplayBuffer(buffer), 1);
    CopyFrameToBuffer(movie_, buffer->destination, buffer->pitch, kHeight, 0, 0,
                      buffer->flags | kCopyWholeFrame | kCopyNeverSkip);
    UnlockDisplayBuffer(buffer);
    PresentDisplayBuffer(buffer, nullptr, 1);
    GetPlatform().clock->Sleep(100);
    return TakeScreenShot(kTitle, shot);
  }

  static std::vector<uint8_t>* image_;
  Movie* movie_ = nullptr;
  std::unique_ptr<Window> window_;
};

std::vector<uint8_t>* OnScreen::image_ = nullptr;

// The DirectSound driver gives its cooperative level the window this walk finds.
TEST_F(OnScreen, TheWindowWalkFindsTheWindow) {
  TopLevelWindow windows[8];
  ASSERT_EQ(GetPlatform().windowWalk->TopLevelWindows(windows, 8), 1u);
  EXPECT_EQ(windows[0].handle, static_cast<void*>(window_.get()));
  EXPECT_TRUE(windows[0].ownModule);
  EXPECT_FALSE(windows[0].child);
}

TEST_F(OnScreen, RgbStylesShowTheConvertedFrameExactly) {
  for (uint32_t style : {kBlitPrimary, kBlitDib, kBlitOffscreenVideo, kBlitOffscreenSystem}) {
    for (uint32_t scale : {1u, 2u}) {
      if (style == kBlitPrimary && scale == 2) continue;  // the screen itself does not stretch
      SCOPED_TRACE(::testing::Message() << "style " << style << " at " << scale << "x");
      DisplayBuffer* buffer = nullptr;
      ScreenShot shot;
      const bool shown = Show(style, scale, &buffer, &shot);
      ASSERT_NE(buffer, nullptr) << GetDisplayBufferError();
      ASSERT_TRUE(shown);
      const uint32_t code = buffer->flags & BUFFER_FORMAT_CODE;
      const uint32_t bytes = code == 3 ? 4 : code == 1 ? 3 : 2;
      ASSERT_TRUE(code == 1 || code == 3 || code == 10) << code;
      const std::vector<uint8_t> frame = Converted(code, bytes);
      // The window's visual may be deeper than the desktop: its channels are compared at the
      // desktop's own precision, where nothing may differ.
      const bool sixteen = code == 10;
      const int widths[3] = {5, sixteen ? 6 : 8, 5};
      int wrong = 0;
      for (uint32_t y = 0; y < kHeight * scale && wrong < 5; ++y) {
        for (uint32_t x = 0; x < kWidth * scale && wrong < 5; ++x) {
          uint32_t value = 0;
          std::memcpy(&value,
                      frame.data() + (static_cast<size_t>(y / scale) * kWidth + x / scale) * bytes,
                      bytes);
          int expected[3], seen[3];
          if (sixteen) {
            Channels(value, 0xF800, 0x07E0, 0x001F, expected);
          } else {
            Channels(value, 0xFF0000, 0xFF00, 0xFF, expected);
          }
          Channels(shot.Pixel(x, y), shot.redMask, shot.greenMask, shot.blueMask, seen);
          for (int c = 0; c < 3; ++c) {
            const int precision = sixteen ? widths[c] : 8;
            if ((seen[c] >> (8 - precision)) != (expected[c] >> (8 - precision))) {
              ADD_FAILURE() << "at " << x << "," << y << " channel " << c << ": " << seen[c]
                            << " for " << expected[c];
              ++wrong;
            }
          }
        }
      }
      CloseDisplayBuffer(buffer);
    }
  }
}

TEST_F(OnScreen, YuvStylesShowTheFrameAsTheColourTablesConvertIt) {
  // The bounds below are those of the packed conversion, whose luma has no upper clamp.
  if (!ProcessorHasPackedIntegers()) GTEST_SKIP() << "the packed routines are masked off";
  const std::vector<uint8_t> reference = Converted(3, 4);  // bytes B, G, R, 0
  for (uint32_t style = kBlitOverlayYV12; style <= kBlitOffscreenUYVY; ++style) {
    for (uint32_t scale : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << "style " << style << " at " << scale << "x");
      DisplayBuffer* buffer = nullptr;
      ScreenShot shot;
      const bool shown = Show(style, scale, &buffer, &shot);
      ASSERT_NE(buffer, nullptr) << GetDisplayBufferError();
      ASSERT_TRUE(shown);
      int largest = 0;
      uint32_t worstX = 0, worstY = 0;
      double total = 0;
      for (uint32_t y = 0; y < kHeight * scale; ++y) {
        for (uint32_t x = 0; x < kWidth * scale; ++x) {
          int seen[3];
          Channels(shot.Pixel(x, y), shot.redMask, shot.greenMask, shot.blueMask, seen);
          const uint8_t* want =
              reference.data() + (static_cast<size_t>(y / scale) * kWidth + x / scale) * 4;
          for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(seen[c] - want[2 - c]);
            if (difference > largest) largest = difference, worstX = x, worstY = y;
            total += difference;
          }
        }
      }
      const double mean = total / (3.0 * kWidth * kHeight * scale * scale);
      // A 16-bit window loses up to 7 of each 8-bit channel besides.
      const int quantisation = shot.bitsPerPixel == 16 ? 8 : 0;
      EXPECT_LE(largest, 24 + quantisation);
      EXPECT_LE(mean, 3.0 + quantisation / 4.0);
      std::printf("style %u at %ux: largest difference %d (at %u,%u), mean %.2f\n", style, scale,
                  largest, worstX, worstY, mean);
      CloseDisplayBuffer(buffer);
    }
  }
}

}  // namespace
}  // namespace vexa::testing
