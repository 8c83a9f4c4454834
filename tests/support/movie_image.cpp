#include "support/movie_image.h"

#include <algorithm>

#include "engine/movie_file.h"

namespace vexa::testing {

void PutLE32(std::vector<uint8_t>* image, size_t offset, uint32_t value) {
  if (image->size() < offset + 4) image->resize(offset + 4);
  StoreLE32(image->data() + offset, value);
}

std::vector<uint8_t> BuildMovieImage(const TestMovie& movie) {
  const auto trackCount = static_cast<uint32_t>(movie.tracks.size());
  const auto frameCount = static_cast<uint32_t>(movie.frames.size());
  std::vector<uint8_t> image(FrameIndexOffset(trackCount) + 4 * (frameCount + 1), 0);
  std::copy(movie.magic.begin(), movie.magic.begin() + 4, image.begin());
  for (uint32_t t = 0; t < trackCount; ++t) {
    PutLE32(&image, TrackTableOffset(0, trackCount) + 4 * t, movie.tracks[t].bufferSize);
    PutLE32(&image, TrackTableOffset(1, trackCount) + 4 * t, movie.tracks[t].format);
    PutLE32(&image, TrackTableOffset(2, trackCount) + 4 * t, movie.tracks[t].id);
  }
  uint32_t largest = 0;
  std::vector<uint32_t> offsets;
  for (const TestFrame& frame : movie.frames) {
    const auto start = static_cast<uint32_t>(image.size());
    offsets.push_back(start | (frame.key ? 1u : 0u));
    for (uint32_t t = 0; t < trackCount; ++t) {
      const std::vector<uint8_t> empty;
      const std::vector<uint8_t>& packet =
          t < frame.trackPackets.size() ? frame.trackPackets[t] : empty;
      PutLE32(&image, image.size(), static_cast<uint32_t>(packet.size()));
      image.insert(image.end(), packet.begin(), packet.end());
    }
    image.insert(image.end(), frame.video.begin(), frame.video.end());
    if (image.size() % 2) image.push_back(0);  // the next frame starts at an even offset
    largest = std::max(largest, static_cast<uint32_t>(image.size()) - start);
  }
  offsets.push_back(static_cast<uint32_t>(image.size()));

  const uint32_t header[] = {static_cast<uint32_t>(image.size() - 8),
                             frameCount,
                             largest,
                             frameCount,
                             movie.width,
                             movie.height,
                             movie.rateNumerator,
                             movie.rateDenominator,
                             movie.videoFlags,
                             trackCount};
  for (size_t i = 0; i < std::size(header); ++i) PutLE32(&image, 4 + 4 * i, header[i]);
  for (uint32_t i = 0; i <= frameCount; ++i) {
    PutLE32(&image, FrameIndexOffset(trackCount) + 4 * i, offsets[i]);
  }
  return image;
}

}  // namespace vexa::testing
