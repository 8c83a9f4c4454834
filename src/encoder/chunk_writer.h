// Writes bundle chunks as the decoder reads them at band starts.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "video/bundles.h"

namespace vexa {

// How often each tree's symbols were written: the bundles' own trees, then the sixteen
// high-nibble trees of the colours.
struct SymbolCounts {
  uint32_t tree[kBundleCount + 16][16];
};

// What the chunks of one plane are written with; the previous high nibble runs on from chunk
// to chunk as in the decoder.
struct ChunkCoder {
  ValueTree trees[kBundleCount];
  ValueTree highNibbleTrees[16];
  uint32_t previousHighNibble = 0;
  bool olderColours = false;  // the sign-and-magnitude colours of the revisions before i
  uint32_t countWidth[kBundleCount];
  SymbolCounts* counts = nullptr;  // when set, every symbol written is counted
};

// A coder with identity trees of code 0 for a plane of decodedWidth.
ChunkCoder StartChunkCoder(uint32_t decodedWidth, uint32_t movieFlags);

// Writes the count and the values (stored bundle values: types, colours, pattern rows, signed
// offsets, DC values, run lengths less one). No values write count 0, which finishes the bundle.
// Uses a fill wherever every value is the same and the coding has one. False when a value
// cannot be coded (a type of 12 or more among others, colour 0 in the older coding, a DC step
// of 32768, a count too large for its field).
bool WriteChunk(BitWriter& out, ChunkCoder& coder, BundleId id, const std::vector<int32_t>& values);

}  // namespace vexa
