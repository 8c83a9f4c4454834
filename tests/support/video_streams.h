// Video streams for tests: planes of random blocks with the samples they decode to, video
// packets, whole files, and buffers to decode frames into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/bundles.h"
#include "video/frame_decoder.h"
#include "video/video_frame.h"

namespace vexa::testing {

// A plane bitstream and what decoding it over `before` (with reference `ref`) must give.
struct PlaneScene {
  std::vector<uint8_t> bitstream;
  std::vector<uint8_t> expected;  // stride x rows
  std::vector<uint8_t> map;       // the marks on a cleared ChangedBlockMap
};

// Blocks of every kind that the decoded area allows (copy, motion copy, run, motion with
// residue, intra and inter DCT, fill, pattern, raw, scaled fill), chosen by seed, with
// random trees. Colour 0 is avoided for the revisions before i, which cannot code it.
PlaneScene RandomPlane(const PlaneGeometry& geometry, uint32_t lumaStride, uint32_t lumaRows,
                       const std::vector<uint8_t>& before, const std::vector<uint8_t>& ref,
                       uint32_t movieFlags, uint32_t seed);

// A plane where every block is a fill of colour.
std::vector<uint8_t> FillPlane(const PlaneGeometry& geometry, uint32_t lumaStride,
                               uint32_t movieFlags, uint8_t colour);

// Frames a video packet: the alpha part (when given) with its length word, the Y plane with a
// length word when yLength, then the chroma planes (when given).
std::vector<uint8_t> FramePacket(const std::vector<uint8_t>* alpha, const std::vector<uint8_t>& y,
                                 bool yLength, const std::vector<uint8_t>* chroma0,
                                 const std::vector<uint8_t>* chroma1);

// A whole file without sound tracks, one video packet a frame.
struct VideoOnlyMovie {
  char revision = 'i';
  uint32_t width = 0, height = 0;
  uint32_t rateNumerator = 25, rateDenominator = 1;
  uint32_t videoFlags = 0;
  std::vector<std::vector<uint8_t>> packets;
};
std::vector<uint8_t> BuildVideoOnlyMovie(const VideoOnlyMovie& movie);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Everything a w x h movie decodes into, double-buffered; pictures start zeroed.
struct FrameBuffers : FrameDecoder {
  FrameBuffers(uint32_t width, uint32_t height);
  // Decodes an exact copy of a key frame's packet (so that reading past it is caught).
  bool Decode(const std::vector<uint8_t>& packet, uint32_t movieFlags, uint32_t headerFlags);
  // A plane (0 Y, 1 and 2 chroma) of picture buffer 0 or 1, stride x rows.
  std::vector<uint8_t> Plane(int buffer, int plane) const;
};

// A packet of random planes (see RandomPlane) for the next decode of buffers, and what each
// plane must become.
struct FrameScene {
  std::vector<uint8_t> packet;
  std::vector<uint8_t> planes[3];  // the bitstreams of Y and the two chroma planes
  std::vector<uint8_t> expected[3];
  std::vector<uint8_t> expectedAlpha;
};
FrameScene RandomFrame(const FrameBuffers& buffers, uint32_t movieFlags, bool withAlpha,
                       uint32_t seed);

// A video with alpha of frames random frames at 25 a second, so that every sample of a picture
// and its alpha counts.
std::vector<uint8_t> RandomAlphaVideo(uint32_t width, uint32_t height, uint32_t frames);

}  // namespace vexa::testing
