// Decodes arbitrary video packets: three bytes choose the picture size and the flags, the rest
// is the packet. Each input is decoded twice, the second time onto the first result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/movie_flags.h"
#include "video/bundles.h"
#include "video/video_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  if (size < 3) return 0;
  const uint32_t width = 1 + data[0] % 72, height = 1 + data[1] % 72;
  const uint8_t choice = data[2];
  const uint32_t movieFlags = (choice & 1 ? MOVIE_REV_BEFORE_I : 0) |
                              (choice & 2 ? MOVIE_GRAYSCALE : 0) | (choice & 4 ? MOVIE_ALPHA : 0);
  const uint32_t headerFlags = choice & 8 ? 0x00100000 : 0;
  const uint32_t lumaStride = 2 * (((width + 1) / 2 + 7) & ~7u);
  const uint32_t lumaRows = 2 * (((height + 1) / 2 + 7) & ~7u);
  const PlaneSetLayout layout = ComputePlaneSetLayout(width, height, lumaStride, lumaRows);
  // Exact sizes, so that any access outside them is caught.
  std::vector<uint8_t> pictures[2], alphas[2];
  for (int i = 0; i < 2; ++i) {
    pictures[i].assign(layout.bytes, static_cast<uint8_t>(i));
    alphas[i].assign(layout.chromaOffset[0], static_cast<uint8_t>(i));
  }
  std::vector<uint8_t> map(layout.mapBytes, 0);
  const BundleStorage bundles(lumaStride);
  const std::vector<uint8_t> packet(data + 3, data + size);
  for (int i = 0; i < 2; ++i) {
    DecodeVideoFrame(pictures[1 - i].data(), pictures[i].data(), alphas[1 - i].data(),
                     alphas[i].data(), map.data(), width, height, lumaStride, lumaRows,
                     packet.data(), static_cast<uint32_t>(packet.size()), 0, bundles.buffers(),
                     movieFlags, headerFlags);
  }
  return 0;
}
