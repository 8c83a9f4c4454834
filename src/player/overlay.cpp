#include "player/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "convert/copy_flags.h"
#include "display/presentation.h"
#include "engine/statistics.h"
#include "platform/bitmap_font.h"
#include "platform/milliseconds.h"
#include "platform/platform.h"
#include "player/statistics_line.h"
#include "player/text_block.h"

namespace vexa {

namespace {

using platform::DeviceContext;
using platform::Gdi;
using platform::Rect;

// Distance from the picture's edges.
constexpr int32_t kMargin = 8;

// Edges may coincide, so a box replaced by one of the same size and place counts as covered.
bool Contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// "m:ss.cc" for milliseconds.
std::string Clock(uint64_t ms) {
  char text[32];
  // Each part is cut off, not rounded: 83456 ms gives 1, 23 and 45, so "1:23.45". Minutes run on
  // past 59, as there is no hour part.
  std::snprintf(text, sizeof(text), "%u:%02u.%02u", static_cast<unsigned>(ms / 60000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms / 10 % 100));
  return text;
}

// The picture's place on the window's client area.
Rect PictureRect(const DisplayBuffer& buffer) {
  return Rect{buffer.frameClientX, buffer.frameClientY,
              buffer.frameClientX + static_cast<int32_t>(buffer.presentWidth),
              buffer.frameClientY + static_cast<int32_t>(buffer.presentHeight)};
}

// Puts the picture back on the window: presented again from the buffer, or, where the buffer is
// the screen itself, the frame copied into it again.
void RestorePicture(Movie* movie, DisplayBuffer* buffer) {
  if (!buffer->isPrimary) {
    PresentDisplayBuffer(buffer, nullptr, 1);
    return;
  }
  if (movie->lastDecodedFrame != 0) {
    CopyFrameToDisplayBuffer(movie, buffer, kCopyWholeFrame | kCopyNeverSkip);
  }
}

// Renders a block's box in a layout of whole bytes, at pixels with the pitch.
void RenderBlock(const std::vector<std::string>& lines, const platform::PixelLayout& layout,
                 uint8_t* pixels, int32_t pitch) {
  DrawTextBlock(lines, pixels, pitch, static_cast<int32_t>(layout.bits / 8),
                platform::EncodeColour(layout, kOverlayInk),
                platform::EncodeColour(layout, kOverlayPaper));
}

// Draws the shown part of a block straight into the screen's surface, which holds the picture
// there: GDI's drawing on the window is not sure to stay over a primary surface, whose own
// updates of the screen may cover it. A lock that fails leaves the block out until the next
// frame. The lock and unlock leave a whole redraw that is due still due.
void DrawBlockOnScreen(DisplayBuffer* buffer, const std::vector<std::string>& lines,
                       const Rect& place, const Rect& shown) {
  platform::DDPixelFormat format;
  if (buffer->surface->GetPixelFormat(&format) != platform::DD_OK ||
      (format.flags & platform::DDPF_FOURCC) != 0 || format.rgb_bit_count <= 8 ||
      format.rgb_bit_count % 8 != 0) {
    return;
  }
  const platform::PixelLayout layout{
      format.rgb_bit_count, format.red_mask, format.green_mask, format.blue_mask, 0, 0};
  const auto bytes = static_cast<int32_t>(format.rgb_bit_count / 8);
  std::vector<uint8_t> image(size_t{static_cast<uint32_t>(place.Width())} *
                             static_cast<uint32_t>(place.Height()) * static_cast<uint32_t>(bytes));
  RenderBlock(lines, layout, image.data(), place.Width() * bytes);
  const uint32_t fullRedraw = buffer->flags & BUFFER_FULL_REDRAW;
  if (LockDisplayBuffer(buffer) == 0) return;
  for (int32_t y = shown.top; y < shown.bottom; ++y) {
    std::memcpy(
        buffer->destination + ptrdiff_t{y - buffer->frameClientY} * buffer->pitch +
            ptrdiff_t{shown.left - buffer->frameClientX} * bytes,
        image.data() + (ptrdiff_t{y - place.top} * place.Width() + shown.left - place.left) * bytes,
        size_t{static_cast<uint32_t>(shown.Width() * bytes)});
  }
  UnlockDisplayBuffer(buffer);
  buffer->flags |= fullRedraw;
}

// Draws a block at its place, clipped to the picture: rendered into a DIB section of the
// display's depth (the player refuses palette displays) and copied to the window, or on the
// screen's surface itself.
void DrawBlock(DisplayBuffer* buffer, const std::vector<std::string>& lines, const Rect& place) {
  const Rect shown = Intersect(place, PictureRect(*buffer));
  if (shown.Empty()) return;
  if (buffer->isPrimary) {
    // The surface holds the frame unstretched.
    const Rect frame{buffer->frameClientX, buffer->frameClientY,
                     buffer->frameClientX + static_cast<int32_t>(buffer->frameWidth),
                     buffer->frameClientY + static_cast<int32_t>(buffer->frameHeight)};
    const Rect onFrame = Intersect(shown, frame);
    if (!onFrame.Empty()) DrawBlockOnScreen(buffer, lines, place, onFrame);
    return;
  }
  platform::Window* window = buffer->window;
  Gdi& gdi = *platform::GetPlatform().gdi;
  DeviceContext* dc = gdi.GetDC(window);
  if (dc == nullptr) return;
  const int bits = gdi.GetDeviceCaps(dc, platform::BITSPIXEL);
  gdi.ReleaseDC(window, dc);
  DibObjects dib{};
  if (bits <= 8 ||
      !CreateDib(window, static_cast<uint32_t>(place.Width()),
                 static_cast<uint32_t>(place.Height()), static_cast<uint32_t>(bits / 8), &dib)) {
    return;
  }
  platform::PixelLayout layout = platform::RgbLayout(static_cast<uint32_t>(bits));
  if (dib.info->header.compression == platform::BI_BITFIELDS) {
    layout.red = dib.info->colours[0];
    layout.green = dib.info->colours[1];
    layout.blue = dib.info->colours[2];
  }
  RenderBlock(lines, layout, dib.bits, dib.pitch);
  dc = gdi.GetDC(window);
  if (dc != nullptr) {
    gdi.StretchBlt(dc, shown.left, shown.top, shown.Width(), shown.Height(), dib.memoryDc,
                   shown.left - place.left, shown.top - place.top, shown.Width(), shown.Height(),
                   platform::SRCCOPY);
    gdi.ReleaseDC(window, dc);
  }
  gdi.SelectBitmap(dib.memoryDc, dib.replaced);
  gdi.DeleteBitmap(dib.bitmap);
  gdi.DeleteDC(dib.memoryDc);
  MemFree(dib.info);
}

}  // namespace

// The width is in characters and applies to the statistics alone; the frame and time lines are not
// wrapped.
std::vector<std::string> InformationLines(Movie* movie, size_t width) {
  std::vector<std::string> lines;
  const uint32_t frame = movie->lastDecodedFrame;
  lines.push_back("Frame " + std::to_string(frame) + " of " + std::to_string(movie->frameCount));
  if (movie->rateNumerator != 0 && movie->rateDenominator != 0) {
    const auto ms = [movie](uint32_t frames) {
      // Widened to 64 bits before multiplying, as frames times 1000 soon passes 32 bits. 250
      // frames at a rate of 25/1 give 250 * 1 * 1000 / 25 = 10000 ms.
      return uint64_t{frames} * movie->rateDenominator * 1000 / movie->rateNumerator;
    };
    // A frame begins when those before it have run, so frame 1 stands at 0:00.00. The test keeps
    // frame 0 from wrapping below zero.
    lines.push_back("Time " + Clock(ms(frame > 0 ? frame - 1 : 0)) + " of " +
                    Clock(ms(movie->frameCount)));
  }
  RunningStats stats{};
  GetRunningStats(movie, &stats, 0);
  for (std::string& piece : WrapLine(StatisticsLine(stats), width)) {
    lines.push_back(std::move(piece));
  }
  return lines;
}

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> lines = {
      "Keys",
      "Left / Right      5 seconds back / ahead",
      "Page Up / Down    30 seconds back / ahead",
      "Home              back to the start",
      ",                 one frame back",
      "Enter             one frame ahead",
      "Space             pause / play",
      ".                 next video",
      "Esc               quit",
      "F                 full screen (F11 too)",
      "1 / 2 / 3         window size",
      "H                 smooth / sharp scaling",
      "Up / Down         volume",
      "M                 mute",
      "S                 screenshot",
      "I                 information",
      "? / F1            this list",
  };
  return lines;
}

void Overlay::ShowNotice(std::string text) {
  notice_ = std::move(text);
  // This sum may wrap past 32 bits; Layout compares by signed difference and copes with that.
  noticeEnd_ = ReadMilliseconds() + kNoticeMilliseconds;
}

std::vector<Overlay::Block> Overlay::Layout(Movie* movie, DisplayBuffer* buffer, uint32_t now) {
  const Rect picture = PictureRect(*buffer);
  const int32_t inner = picture.Width() - 2 * kMargin - 2 * kTextBlockPadding;
  // At least one character, since a negative width from a tiny picture would turn into a huge
  // size_t.
  const size_t width = static_cast<size_t>(std::max<int32_t>(inner / platform::kGlyphWidth, 1));
  std::vector<Block> blocks;
  const auto add = [&blocks](std::vector<std::string> lines, int32_t x, int32_t y) {
    const TextBlockSize size = MeasureTextBlock(lines);
    blocks.push_back({std::move(lines), Rect{x, y, x + size.width, y + size.height}});
  };
  if (information_) {
    std::vector<std::string> lines = InformationLines(movie, width);
    const int32_t height = MeasureTextBlock(lines).height;
    // At the bottom, or from the top of a picture too low for it.
    add(std::move(lines), picture.left + kMargin,
        std::max(picture.top + kMargin, picture.bottom - kMargin - height));
  }
  if (help_) {
    const TextBlockSize size = MeasureTextBlock(HelpLines());
    // Centred, or from the top left of a picture too small for it.
    add(HelpLines(),
        std::max(picture.left + kMargin, (picture.left + picture.right - size.width) / 2),
        std::max(picture.top + kMargin, (picture.top + picture.bottom - size.height) / 2));
  }
  // The signed difference holds across a wrap of the clock: an end of 0x10 seen at 0xFFFFFFF0
  // still has 32 ms to go.
  if (!notice_.empty() && static_cast<int32_t>(noticeEnd_ - now) > 0) {
    // Added last, so the notice is drawn over the other blocks where they overlap.
    add({notice_}, picture.left + kMargin, picture.top + kMargin);
  } else {
    // An empty notice is what lets Update return early again once its box has been removed.
    notice_.clear();
  }
  return blocks;
}

void Overlay::Update(Movie* movie, DisplayBuffer* buffer, bool presented) {
  if (movie == nullptr || buffer == nullptr) return;
  if (buffer != buffer_) {
    // A new buffer comes with a window painted afresh.
    buffer_ = buffer;
    shown_.clear();
    drawn_.clear();
  }
  // A frame shown by any path may have drawn over the boxes.
  presented = presented || movie->framesDecoded != framesDecoded_;
  framesDecoded_ = movie->framesDecoded;
  if (!presented && !information_ && !help_ && notice_.empty() && drawn_.empty()) return;
  const std::vector<Block> blocks = Layout(movie, buffer, ReadMilliseconds());
  std::vector<std::vector<std::string>> shown;
  std::vector<Rect> places;
  for (const Block& block : blocks) {
    shown.push_back(block.lines);
    places.push_back(block.place);
  }
  if (!presented && shown == shown_ && places == drawn_) return;
  // Whatever the new blocks leave uncovered gets its picture back.
  const bool uncovered = std::any_of(drawn_.begin(), drawn_.end(), [&places](const Rect& old) {
    return std::none_of(places.begin(), places.end(),
                        [&old](const Rect& now) { return Contains(now, old); });
  });
  if (uncovered) RestorePicture(movie, buffer);
  for (const Block& block : blocks) DrawBlock(buffer, block.lines, block.place);
  shown_ = std::move(shown);
  drawn_ = std::move(places);
}

}  // namespace vexa
