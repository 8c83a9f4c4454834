/*
 * Allocates zeroed buffers once, then alternates two pictures, each decode writing one with the
 * other as reference, while one map and one same-block record serve every call.
 */
#include "video/frame_decoder.h"

namespace vexa {

FrameDecoder::FrameDecoder(uint32_t w, uint32_t h, uint32_t stride, uint32_t rows, bool alpha)
    : width(w),
      height(h),
      lumaStride(stride),
      lumaRows(rows),
      layout(ComputePlaneSetLayout(w, h, stride, rows)),
      bundles(stride) {
  for (std::vector<uint8_t>& picture : pictures) picture.assign(layout.bytes, 0);
  if (alpha) {
    // Sized by the bytes ahead of the first chroma plane; without alpha both vectors stay empty.
    for (std::vector<uint8_t>& plane : alphas) plane.assign(layout.chromaOffset[0], 0);
  }
  map.assign(layout.mapBytes, 0);
  sameBlocks.assign(layout.sameBytes, 0);
}

bool FrameDecoder::Decode(const uint8_t* packet, uint32_t packetLength, uint32_t keyFrame,
                          uint32_t movieFlags, uint32_t headerFlags) {
  const int to = spare();
  const bool clean = DecodeVideoFrame(
      pictures[to].data(), pictures[current].data(), alphas[to].data(), alphas[current].data(),
      map.data(), sameBlocks.data(), width, height, lumaStride, lumaRows, packet, packetLength,
      keyFrame, bundles.buffers(), movieFlags, headerFlags);
  // Switches even when decoding returned false, so a damaged picture becomes the next reference:
  // from 0, current goes to 1, then back to 0.
  current = to;
  return clean;
}

}  // namespace vexa
