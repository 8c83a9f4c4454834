// The two conversion drivers: a whole rectangle row pair by row pair, or only the 16x16 blocks
// the changed map marks, through one family's routines, with doubling and interlacing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/conversion_context.h"
#include "convert/pixel_family.h"

namespace vexa {

// Where the rectangle's top-left pixel goes; pitch is signed, base addresses row 0.
struct Destination {
  uint8_t* base;
  ptrdiff_t pitch;
  uint32_t x, y;
};

// The decoded picture: Y plane base (the two chroma planes follow it, Cr first), its stride and
// allocated rows, and the alpha plane or null.
struct FramePlanes {
  const uint8_t* y;
  uint32_t stride;
  uint32_t rows;
  const uint8_t* alpha;
};

struct SourceRect {
  uint32_t x, y, width, height;
};

// Picks the routines for the flags' display mode, path and colour or gray; doubles pitch for
// line doubling and returns the distance from the end of one converted line to the next.
// Every conversion starts here. The conversion's state (the context, the tuning words, the
// colour tables, MmxInUse) is process-wide and for one thread: a debug build stops when a
// second thread converts.
ptrdiff_t SelectRoutines(ConversionContext& context, uint32_t flags, ptrdiff_t& pitch,
                         uint32_t width, uint32_t rows, PixelFamily& family);

void ConvertWholeFrame(PixelFamily& family, const Destination& destination,
                       const FramePlanes& planes, const SourceRect& source, uint32_t flags);

// Converts the marked blocks of the picture's width x height area (from its top-left corner),
// then the right and bottom strips the map does not cover.
void ConvertChangedBlocks(PixelFamily& family, const Destination& destination, const uint8_t* map,
                          uint32_t mapStride, const FramePlanes& planes, uint32_t width,
                          uint32_t height, uint32_t flags);

// The two ways of line doubling a group run: convert both lines independently, or convert once
// into the scratch rows and copy each row to both lines.
void ConvertTwice(ConversionContext& context, GroupRoutine inner, uint32_t groups);
void ConvertOnceCopyTwice(ConversionContext& context, GroupRoutine inner, uint32_t groups);

}  // namespace vexa
