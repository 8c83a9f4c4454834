// Feeds arbitrary bytes to the container checks, then walks every frame of what they accept.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/movie_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::MovieImage image;
  if (vexa::CheckMovieImage(data, size, &image) != nullptr) return 0;
  const vexa::MovieHeader& h = image.header;
  vexa::ComputePlaneSizes(h.width, h.height);
  const uint32_t fps = vexa::WholeFps(h.rateNumerator, h.rateDenominator);
  vexa::ComputePeakRate(image.index, h.frameCount, fps);
  vexa::CountKeyFrames(image.index, h.frameCount);
  std::vector<vexa::TrackPacket> packets(h.trackCount);
  uint32_t sum = 0;
  // Frames past the end of an image that ends early are not there to walk.
  for (uint32_t i = 0; i < image.completeFrames; ++i) {
    const uint32_t start = image.index.Offset(i);
    vexa::TrackPacket video;
    if (vexa::WalkFrame(data + start, image.index.Offset(i + 1) - start, h.trackCount,
                        packets.data(), &video) != nullptr) {
      continue;
    }
    for (const vexa::TrackPacket& packet : packets) {
      if (packet.length) sum += packet.data[packet.length - 1];
    }
    if (video.length) sum += video.data[video.length - 1];
  }
  return static_cast<int>(sum & 0);
}
