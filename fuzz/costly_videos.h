// What the whole-video fuzz targets skip: headers whose numbers only cost time and memory (large
// pictures, many frames, high frame rates), which libFuzzer would report as running out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/movie_file.h"

namespace vexa::fuzzing {

// Fills header from data; true when the input is to be skipped.
inline bool IsCostlyVideo(const uint8_t* data, size_t size, MovieHeader* header) {
  if (size < kMovieHeaderBytes) return true;
  ParseMovieHeader(data, header);
  return PictureBytes(header->width, header->height) > (1 << 22) || header->frameCount > 64 ||
         (header->rateDenominator != 0 &&
          WholeFps(header->rateNumerator, header->rateDenominator) > 1000);
}

}  // namespace vexa::fuzzing
