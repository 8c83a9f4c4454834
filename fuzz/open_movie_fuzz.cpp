// Opens arbitrary bytes as a video image in memory and plays every frame of what opens: the
// engine's open (header, tables, index, buffers) and its frame cycle on hostile numbers.
// The image is made whole first: the open takes an image that holds the size its header gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "costly_videos.h"
#include "engine/changed_rects.h"
#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "format/movie_file.h"

namespace {

constexpr uint64_t kMostPadding = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  MovieHeader header;
  if (fuzzing::IsCostlyVideo(data, size, &header)) return 0;
  std::vector<uint8_t> image(data, data + size);
  const uint64_t videoBytes = uint64_t{header.sizeField} + 8;
  if (videoBytes > size) {
    if (videoBytes - size > kMostPadding) return 0;
    image.resize(videoBytes, 0);
  }
  Movie* movie = OpenMovie(image.data(), MOVIE_SOURCE_MEMORY | (data[36] & 1 ? MOVIE_ALPHA : 0));
  if (movie == nullptr) return 0;
  for (uint32_t i = 0; i < movie->frameCount && DecodeFrame(movie) == 0; ++i) {
    ComputeChangedRects(movie, 0);
    AdvanceFrame(movie);
  }
  CloseMovie(movie);
  return 0;
}
