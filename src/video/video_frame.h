// Decodes a frame's video packet into a PlaneSet: Y (LumaStride x LumaRows), then the two
// chroma planes at half size in the order the packet carries them, and an optional alpha plane
// of the Y size in a buffer of its own.
#pragma once

#include <cstdint>

#include "video/bundles.h"
#include "video/plane_decoder.h"

namespace vexa {

// The planes of a w x h picture with LumaStride and LumaRows as the engine derives them
// (multiples of 16).
struct PlaneSetLayout {
  PlaneGeometry luma;        // Y and alpha
  PlaneGeometry chroma;      // each chroma plane
  uint64_t chromaOffset[2];  // from the Y base
  uint64_t bytes;            // of the whole PlaneSet buffer, without alpha
  uint64_t mapBytes;         // of ChangedBlockMap, with its closing zero byte
  // The record of the blocks that two pictures hold alike: a byte with the generation of the
  // last decode, then the parts of Y, the two chroma planes and alpha (see SameBlocks) at these
  // offsets, in sameBytes.
  uint64_t sameOffset[4];
  uint64_t sameBytes;
};
PlaneSetLayout ComputePlaneSetLayout(uint32_t width, uint32_t height, uint32_t lumaStride,
                                     uint32_t lumaRows);
// The sameBytes of every layout with these planes.
uint64_t SameBlocksBytes(uint32_t lumaStride, uint32_t lumaRows);

// Decodes the packet (packetLength bytes) into dest with ref as the previous frame (ref may be
// dest itself), marks changedMap (mapBytes of the layout) and keeps sameBlocks (sameBytes), the
// record of the blocks that the two pictures and their alpha planes hold alike; the alpha
// planes are used only when headerFlags has the alpha flag and movieFlags MOVIE_ALPHA.
// Returns true when the frame decoded cleanly, false when it is damaged:
// - a plane that breaks keeps the reference's samples from the block where it broke on (see
//   DecodePlane);
// - a plane that cannot be found keeps the reference's samples whole: one behind a length word
//   that is missing, below 4 or past the packet, and one that starts where a broken plane would
//   have ended (the first chroma plane after a Y plane without length word, the second after
//   the first);
// - a LumaStride or LumaRows that does not fit the picture writes nothing.
// Each plane's bitstream is bounded by its length word where it has one, else by the packet.
bool DecodeVideoFrame(uint8_t* dest, const uint8_t* ref, uint8_t* destAlpha,
                      const uint8_t* refAlpha, uint8_t* changedMap, uint8_t* sameBlocks,
                      uint32_t width, uint32_t height, uint32_t lumaStride, uint32_t lumaRows,
                      const uint8_t* packet, uint32_t packetLength, uint32_t keyFrame,
                      const BundleBuffers& bundles, uint32_t movieFlags, uint32_t headerFlags);

}  // namespace vexa
