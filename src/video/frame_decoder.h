// The buffers that a movie's video decodes into, owned together, for callers without an engine
// (the tool, tests, benchmarks, fuzzing): two pictures that take turns as the frame decoded and
// its reference, their alpha planes, the changed-block map, the record of the blocks that the
// two pictures hold alike and the bundle buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "video/bundles.h"
#include "video/video_frame.h"

namespace vexa {

struct FrameDecoder {
  // Zeroed pictures of width x height in planes of lumaStride x lumaRows; alpha planes only
  // with alpha.
  FrameDecoder(uint32_t width, uint32_t height, uint32_t lumaStride, uint32_t lumaRows, bool alpha);

  // Decodes the packet (see DecodeVideoFrame) into the spare picture with the current one as
  // the reference, then makes it current. The map is marked, never cleared.
  bool Decode(const uint8_t* packet, uint32_t packetLength, uint32_t keyFrame, uint32_t movieFlags,
              uint32_t headerFlags);
  int spare() const { return 1 - current; }

  uint32_t width, height, lumaStride, lumaRows;
  PlaneSetLayout layout;
  // Whoever writes a picture but Decode must zero sameBlocks.
  std::vector<uint8_t> pictures[2], alphas[2], map, sameBlocks;
  BundleStorage bundles;
  int current = 0;  // the picture decoded last
};

}  // namespace vexa
