#include "engine/copy_frame.h"

#include <algorithm>
#include <cstring>

#include "convert/colour_tables.h"
#include "convert/copy_flags.h"
#include "convert/pixel_format.h"
#include "engine/frame_cycle.h"
#include "platform/milliseconds.h"

namespace vexa {

namespace {

// Output coordinates to decoded ones, kept inside the decoded picture.
void ScaleSpan(uint32_t start, uint32_t length, uint32_t decoded, uint32_t output,
               uint32_t& scaledStart, uint32_t& scaledLength) {
  scaledStart = static_cast<uint32_t>(uint64_t{start} * decoded / output);
  scaledLength = static_cast<uint32_t>(uint64_t{length} * decoded / output);
  scaledStart = std::min(scaledStart, decoded);
  scaledLength = std::min(scaledLength, decoded - scaledStart);
}

// Shrinks the decoded width and height so that every pixel the family writes lands inside the
// destination; false when nothing fits.
bool ClipToDestination(uint32_t code, uint32_t mode, uint32_t rowBytes, uint32_t rows, uint32_t x,
                       uint32_t y, uint32_t& width, uint32_t& height) {
  const uint32_t columns = rowBytes / BytesPerPixelOf(code);
  if (x >= columns || y >= rows) return false;
  const uint32_t widthScale = WidthScaleOf(mode);
  width = std::min(width, (columns - x) / widthScale);
  // Whole pixel pairs: an odd run at single width ends one pixel further.
  const bool pairs = code == kFormatYUY2 || code == kFormatUYVY;
  if (pairs && widthScale == 1 && (width & 1) && width == columns - x) --width;
  const uint32_t free = rows - y;
  const uint32_t maxRows = (mode == 1 || mode == 4)   ? free / 2
                           : (mode == 2 || mode == 5) ? (free + 1) / 2
                                                      : free;
  height = std::min(height, maxRows);
  return width != 0 && height != 0;
}

// The YV12 destination: the Y plane, then Cr and Cb at half size; display modes do not apply.
void CopyPlanes(const Movie& movie, uint8_t* destination, int32_t pitch, uint32_t rows, uint32_t x,
                uint32_t y, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                uint32_t flags) {
  if (pitch <= 0) return;  // the chroma planes follow the Y rows downwards only
  const bool oddX = ((x | sx) & 1) != 0, oddY = ((y | sy) & 1) != 0;
  x += x & 1;
  sx += sx & 1;
  y += y & 1;
  sy += sy & 1;
  if (oddX && width != 0) --width;
  if (oddY && height != 0) --height;
  const auto rowBytes = static_cast<uint32_t>(pitch);
  if (x >= rowBytes || y >= rows) return;
  width = std::min(width, rowBytes - x) & ~1u;
  height = std::min(height, rows - y) & ~1u;

  const uint8_t* planes = movie.pictureBuffers[movie.currentPicture];
  const uint32_t stride = movie.lumaWidth;
  for (uint32_t r = 0; r < height; ++r) {
    std::memcpy(destination + size_t{y + r} * rowBytes + x, planes + size_t{sy + r} * stride + sx,
                width);
  }
  const uint32_t chromaPitch = rowBytes / 2, chromaStride = stride / 2;
  uint8_t* const firstPlane = destination + size_t{rowBytes} * rows;
  uint8_t* const targets[2] = {firstPlane, firstPlane + size_t{rows} * chromaPitch / 2};
  const uint8_t* cr = planes + size_t{stride} * movie.lumaHeight;
  const uint8_t* cb = cr + size_t{movie.lumaHeight / 2} * chromaStride;
  if (flags & kCopySwapChroma) std::swap(cr, cb);
  const uint8_t* const sources[2] = {cr, cb};
  for (int plane = 0; plane < 2; ++plane) {
    for (uint32_t r = 0; r < height / 2; ++r) {
      uint8_t* target = targets[plane] + size_t{y / 2 + r} * chromaPitch + x / 2;
      if (flags & kCopyGray) {
        std::memset(target, 128, width / 2);
      } else {
        std::memcpy(target, sources[plane] + size_t{sy / 2 + r} * chromaStride + sx / 2, width / 2);
      }
    }
  }
}

// The input's busy flag for the length of a copy: reading done meanwhile counts as background.
class BusyCopy {
 public:
  explicit BusyCopy(InputService& input) : input_(input) { input_.busy = 1; }
  ~BusyCopy() { input_.busy = 0; }
  BusyCopy(const BusyCopy&) = delete;
  BusyCopy& operator=(const BusyCopy&) = delete;

 private:
  InputService& input_;
};

// A read-ahead step while the ring is below three quarters, or a yield to the reading thread
// when its lock is taken.
void ReadWhenIdle(Movie& movie) {
  if (!IsStreaming(movie) || movie.input.reading != 0 || FillLevel(movie.input) >= 75) return;
  if (!ReadWhileIdle(&movie) && (movie.flags & MOVIE_NO_READ_THREAD) == 0) movie.input.yield();
}

}  // namespace

Lateness CheckLateness(Movie& movie, uint32_t flags, uint32_t clockFactor) {
  if (movie.timingBase == 0) {
    movie.timingBase = ReadMilliseconds();
    movie.timingBaseFrames = movie.framesDecoded - 1;
  }
  const uint32_t now = ReadMilliseconds();
  const uint32_t frames = movie.framesDecoded * 1000u - movie.timingBaseFrames * 1000u;
  uint32_t expected =
      static_cast<uint32_t>(uint64_t{frames} * movie.rateDenominator / movie.rateNumerator);
  expected = static_cast<uint32_t>((uint64_t{expected} * clockFactor) >> 16);
  const uint32_t elapsed = now - movie.lagCredit - movie.timingBase;
  if (elapsed < expected) {
    movie.keepChangedMap = 0;
    return Lateness::kOnTime;
  }
  if (elapsed - expected <= movie.lateLimit) {
    movie.consecutiveSkips = 0;
    movie.keepChangedMap = 0;
    return Lateness::kOnTime;
  }
  if (++movie.consecutiveSkips > 3) {
    // The fourth late copy is made, and presented: it carries every change since the last copy
    // that reached the buffer, so the map starts afresh after it.
    movie.consecutiveSkips = 0;
    movie.keepChangedMap = 0;
    return Lateness::kOnTime;
  }
  if ((flags | movie.flags) & kCopyNeverSkip) return Lateness::kLateCopied;
  movie.keepChangedMap = 1;
  ++movie.skippedCopies;
  return Lateness::kSkipped;
}

int CopyFrameRectToBuffer(Movie* movie, uint8_t* destination, int32_t pitch,
                          uint32_t destinationHeight, uint32_t x, uint32_t y, uint32_t flags,
                          const SourceRect& outputRect) {
  if (movie == nullptr || destination == nullptr) return 0;
  Movie& m = *movie;
  if (m.width == 0 || m.height == 0) return 0;
  uint32_t sx, sw, sy, sh;
  ScaleSpan(outputRect.x, outputRect.width, m.decodedWidth, m.width, sx, sw);
  ScaleSpan(outputRect.y, outputRect.height, m.decodedHeight, m.height, sy, sh);
  if (sw == 0 || sh == 0) return 0;

  flags |= m.flags & kCopyFromMovie;
  BusyCopy busy(m.input);
  BuildColourTables(static_cast<int32_t>(flags & kCopyFormatMask));
  // A bottom-up buffer: address target row y, the rows below it follow at the negative pitch.
  const uint32_t targetRow = y;
  const bool fits = y < destinationHeight;
  if (pitch < 0 && fits) {
    destination += size_t{static_cast<uint32_t>(-int64_t{pitch})} * (destinationHeight - y - 1);
    y = 0;
  }

  int result = 0;
  if (m.playedTrackCount != 0 && m.rateNumerator != 0 && m.paused == 0) {
    const Lateness lateness = CheckLateness(m, flags, m.soundTracks[0].clockFactor);
    if (lateness == Lateness::kSkipped) return 1;
    result = lateness == Lateness::kLateCopied ? 1 : 0;
  }
  ReadWhenIdle(m);
  m.lastCopyFlags = flags;

  const uint32_t code = flags & kCopyFormatMask;
  if (code == kFormatNone || !fits) return result;
  if (code == kFormatYV12) {
    CopyPlanes(m, destination, pitch, destinationHeight, x, y, sx, sy, sw, sh, flags);
    return result;
  }
  const uint8_t* alpha = m.alphaBuffers[m.currentPicture];
  PixelFamily* family = FamilyFor(code, alpha != nullptr);
  const auto rowBytes = static_cast<uint32_t>(pitch < 0 ? -int64_t{pitch} : int64_t{pitch});
  if (!ClipToDestination(code, DisplayModeOf(flags), rowBytes, destinationHeight, x, targetRow, sw,
                         sh)) {
    return result;
  }
  const FramePlanes planes = {m.pictureBuffers[m.currentPicture], m.lumaWidth, m.lumaHeight,
                              TakesAlpha(family) ? alpha : nullptr};
  const Destination target = {destination, pitch, x, y};
  const bool someUnchanged =
      m.changedMap != nullptr && std::memchr(m.changedMap, 0, m.changedMapCount) != nullptr;
  if ((flags & kCopyWholeFrame) == 0 && someUnchanged) {
    ConvertChangedBlocks(*family, target, m.changedMap, m.changedMapWidth, planes, sw, sh, flags);
  } else {
    ConvertWholeFrame(*family, target, planes, {sx, sy, sw, sh}, flags);
  }
  return result;
}

int CopyFrameToBuffer(Movie* movie, uint8_t* destination, int32_t pitch, uint32_t destinationHeight,
                      uint32_t x, uint32_t y, uint32_t flags) {
  if (movie == nullptr) return 0;
  return CopyFrameRectToBuffer(movie, destination, pitch, destinationHeight, x, y, flags,
                               {0, 0, movie->width, movie->height});
}

}  // namespace vexa
