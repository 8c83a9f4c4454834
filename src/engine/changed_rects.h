// Turning the map of changed 16x16 areas into at most eight rectangles to present.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr int kMaxChangedRects = 8;

struct ChangedRect {
  int32_t x, y, width, height;
};

// What the rectangles are worked out from.
struct ChangedArea {
  const uint8_t* map;  // one byte per 16x16 luma area, non-zero = changed
  uint32_t mapWidth;   // bytes per map row: lumaWidth / 16
  uint32_t lumaWidth, lumaHeight;
  uint32_t outputWidth, outputHeight;
  uint32_t displayOption;  // of the copy that showed the frame: how its areas are scaled
  bool wholePicture;       // any change presents the whole picture (a stretching presentation)
};

// Covers every marked area with at most eight rectangles that leave out as much unmarked area as
// splitting in halves finds, sorted top to bottom and left to right, scaled by the display option
// and clipped to the output size. Returns their count.
int FindChangedRects(const ChangedArea& area, ChangedRect rects[kMaxChangedRects]);

struct Movie;

// Display-buffer flags the movie's rectangles depend on.
inline constexpr uint32_t kBufferWithoutPresentation = 0x04000000;  // no rectangles needed
inline constexpr uint32_t kBufferStretched = 0x08000000;  // any change presents the whole picture

// The rectangles of the last decoded frame into the movie's changedRects, worked out once per
// frame; 0 when the frame's copy was skipped (its changes stay in the map for the next frame)
// unless MOVIE_NEVER_SKIP is in bufferFlags or the movie's flags.
int ComputeChangedRects(Movie* movie, uint32_t bufferFlags);

}  // namespace vexa
