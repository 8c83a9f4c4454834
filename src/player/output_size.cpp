/*
 * Works out the shown size of one axis from its ratio switch, the stretch class that size needs,
 * and where the window goes.
 */
#include "player/output_size.h"

#include "display/buffer_flags.h"

namespace vexa {

const AxisClasses kWidthClasses = {BUFFER_WIDTH_ENLARGE_INTEGER, BUFFER_WIDTH_ENLARGE_RATIO,
                                   BUFFER_WIDTH_SHRINK_INTEGER, BUFFER_WIDTH_SHRINK_RATIO};
const AxisClasses kHeightClasses = {BUFFER_HEIGHT_ENLARGE_INTEGER, BUFFER_HEIGHT_ENLARGE_RATIO,
                                    BUFFER_HEIGHT_SHRINK_INTEGER, BUFFER_HEIGHT_SHRINK_RATIO};

uint32_t OutputSize(int32_t n, int32_t d, uint32_t source, uint32_t screen,
                    const AxisClasses& classes, uint32_t* classBit) {
  *classBit = 0;
  uint32_t t;
  if (n < 0) {
    // "/W-1.5" is -3/2: a source of 320 gives 320 * 3 / 2 = 480. Multiplying first keeps the half.
    t = n == -1 && d == 1 ? screen
                          : source * (0u - static_cast<uint32_t>(n)) / static_cast<uint32_t>(d);
  } else if (n == 0 || d == 0) {
    return source;
  } else {
    t = static_cast<uint32_t>(n) / static_cast<uint32_t>(d);
  }
  // 1/2 divides to 0 and becomes 1, which also keeps source % t below from dividing by zero.
  if (t == 0) t = 1;
  if (source == 0 || t == source) return t;
  // From 320, 640 is a whole enlargement and 480 a ratio; 160 is a whole shrink and 200 a ratio.
  if (t > source) {
    *classBit = t % source == 0 ? classes.enlargeInteger : classes.enlargeRatio;
  } else {
    *classBit = source % t == 0 ? classes.shrinkInteger : classes.shrinkRatio;
  }
  return t;
}

uint32_t DoublingOption(uint32_t width, uint32_t height, uint32_t outputWidth,
                        uint32_t outputHeight) {
  const bool wide = outputWidth == 2 * width, tall = outputHeight == 2 * height;
  // Both axes are tested first; the later cases need the other axis unchanged.
  if (wide && tall) return 4;
  if (tall && outputWidth == width) return 1;
  if (wide && outputHeight == height) return 3;
  return 0;
}

int32_t CentredX(int32_t extent, int32_t screen, int32_t clientOffset) {
  if (extent > screen) return -clientOffset;
  // For 650 on 1024, 374 / 2 = 187 is rounded down to 184.
  return (screen - extent) / 2 & ~3;
}

int32_t CentredY(int32_t extent, int32_t screen, int32_t clientOffset) {
  if (extent > screen) return -clientOffset;
  return (screen - extent) / 2;
}

}  // namespace vexa
