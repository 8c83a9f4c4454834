/*
 * Reads the two range options and tests a range's start against the video's length; a count
 * reaching past the end is left to FrameRange::End.
 */
#include "tools/frame_range.h"

#include "tools/decimal.h"

namespace vexa::tools {

bool ReadRangeOption(const GivenOption& option, FrameRange* range, std::string* error) {
  uint32_t* field = option.id() == kStartOption ? &range->start : &range->count;
  // Zero is stored before it is refused, so range is unusable after a failure.
  if (!ParseDecimal(option.value, UINT32_MAX, field) || *field == 0) {
    *error = option.Name() + (option.id() == kStartOption
                                  ? " takes a frame number, from 1"
                                  : " takes a number of frames, at least 1");
    return false;
  }
  return true;
}

std::string CheckRange(const FrameRange& range, uint32_t frames) {
  if (range.start <= frames) return {};
  return "--start " + std::to_string(range.start) + " is past the last frame (" +
         std::to_string(frames) + ")";
}

}  // namespace vexa::tools
