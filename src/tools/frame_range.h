// The frames a command works on: --start N (counted from 1, as everywhere in the tool) and
// --frames N.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "tools/arguments.h"

namespace vexa::tools {

struct FrameRange {
  uint32_t start = 1;
  uint32_t count = UINT32_MAX;
  // Frames counted from 1.
  bool Contains(uint32_t frame) const { return frame >= start && frame - start < count; }
  // One past the last frame of the range in a video of frames frames.
  uint32_t End(uint32_t frames) const {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + count, uint64_t{frames} + 1));
  }
};

// Takes --start or --frames into range; false with the usage message for another value.
bool ReadRangeOption(const GivenOption& option, FrameRange* range, std::string* error);

// Empty, or why a video of frames frames has nothing in the range.
std::string CheckRange(const FrameRange& range, uint32_t frames);

}  // namespace vexa::tools
