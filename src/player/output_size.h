// How big the picture is shown, and how that size relates to the movie's: the stretch classes
// a display buffer must serve, and the doubling the copy can do instead of stretching.
#pragma once

#include <cstdint>

namespace vexa {

// The stretch-class bits of one axis, from enlarge-by-a-whole-factor down to shrink-by-a-ratio.
struct AxisClasses {
  uint32_t enlargeInteger, enlargeRatio, shrinkInteger, shrinkRatio;
};
extern const AxisClasses kWidthClasses;
extern const AxisClasses kHeightClasses;

// The size requested by a ratio switch (n / d; -1 / 1 the screen, other negative n a scale of
// -n / d, 0 the source size) and the class bit it needs, or 0. A size below one pixel is one.
uint32_t OutputSize(int32_t n, int32_t d, uint32_t source, uint32_t screen,
                    const AxisClasses& classes, uint32_t* classBit);

// The display option that doubles the picture to exactly the output size: 1 (height), 3
// (width) or 4 (both); 0 when none does.
uint32_t DoublingOption(uint32_t width, uint32_t height, uint32_t outputWidth,
                        uint32_t outputHeight);

// Where a window of size extent goes on a screen of size screen to be centred: at minus the
// client area's offset when it is larger than the screen (so the client starts at the edge).
// Rounded down to a multiple of 4 across, as the copy's positions want.
int32_t CentredX(int32_t extent, int32_t screen, int32_t clientOffset);
int32_t CentredY(int32_t extent, int32_t screen, int32_t clientOffset);

}  // namespace vexa
