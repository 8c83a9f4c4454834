// The two passes of smooth (bilinear) stretching over rows of 32-bit pixels, each byte of a
// pixel blended on its own: in plain code, and in vector forms chosen through the processor
// features.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa::platform {

// Where each destination column falls in a source row of width pixels: source pixels first[i]
// and second[i], and the second's weight in 1/256 (0 to 255).
struct SmoothColumns {
  const int32_t* first;
  const int32_t* second;
  const uint16_t* weight;
  int32_t width;
};

struct SmoothRowForms {
  // A source row filtered across into count pixels.
  void (*across)(uint8_t* out, const uint8_t* in, const SmoothColumns& columns, size_t count);
  // Two filtered rows blended, weight/256 (0 to 255) of lower, into count pixels.
  void (*down)(uint8_t* out, const uint8_t* upper, const uint8_t* lower, size_t count,
               uint32_t weight);
};

// Every form gives each byte of a pixel from bytes a (weight 256 - w) and b (weight w) as
// (a (256 - w) + b w + 128) / 256, rounded down.
SmoothRowForms ChooseSmoothRowForms(uint32_t flags);
// The forms that CpuFlags() allows.
const SmoothRowForms& SmoothRows();

}  // namespace vexa::platform
