// Decodes arbitrary video packets: three bytes choose the picture size and the flags, the rest
// is the packet. Each input is decoded twice, the second time onto the first result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/movie_flags.h"
#include "video/frame_decoder.h"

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
  // Exact sizes, so that any access outside them is caught.
  FrameDecoder decoder(width, height, lumaStride, lumaRows, true);
  const std::vector<uint8_t> packet(data + 3, data + size);
  for (int i = 0; i < 2; ++i) {
    decoder.Decode(packet.data(), static_cast<uint32_t>(packet.size()), 0, movieFlags, headerFlags);
  }
  return 0;
}
