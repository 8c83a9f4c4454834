/*
 * Writes bundles of values as chunks: a count, then either one fill value or each value, through
 * prefix trees or as plain bits. StartChunkCoder sets up the state for a plane and WriteChunk uses
 * it for one bundle at a time. Chunks must be written in the order they are read, because the
 * previous high nibble of the colours carries over. A false result can come after part of the
 * chunk is already in the output.
 */
#include "encoder/chunk_writer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "format/movie_flags.h"

namespace vexa {

namespace {

bool AllSame(const std::vector<int32_t>& values) {
  return std::all_of(values.begin(), values.end(), [&](int32_t v) { return v == values[0]; });
}

// The sign bit follows only a nonzero magnitude: -3 in four bits is 3, then a 1. The magnitude has
// to fit, as WriteBits drops higher bits.
void WriteSigned(BitWriter& out, int32_t value, uint32_t bits) {
  out.WriteBits(static_cast<uint32_t>(std::abs(value)), bits);
  if (value != 0) out.WriteBit(value < 0);
}

// A symbol through tree number index (a bundle, or kBundleCount + a high nibble).
void Put(BitWriter& out, const ChunkCoder& coder, uint32_t index, uint32_t symbol) {
  const ValueTree& tree =
      index < kBundleCount ? coder.trees[index] : coder.highNibbleTrees[index - kBundleCount];
  WriteSymbol(out, tree, symbol);
  if (coder.counts != nullptr) ++coder.counts->tree[index][symbol];
}

// Symbols 12 to 15 repeat the last value 4, 8, 12 or 32 times, which is why plain values must be
// below 12. The last value starts as 0, so leading zeros can be repeats at once. Five 5s become
// the symbols 5 and 12; a run of 35 becomes one repeat of 32 and three plain values.
bool WriteTypes(BitWriter& out, const ChunkCoder& coder, BundleId id,
                const std::vector<int32_t>& values) {
  size_t i = 0;
  int32_t last = 0;
  while (i < values.size()) {
    size_t run = 0;
    while (i + run < values.size() && values[i + run] == last) ++run;
    if (run >= 4) {
      const uint32_t repeat = run >= 32 ? 32 : run >= 12 ? 12 : run >= 8 ? 8 : 4;
      Put(out, coder, id, repeat == 32 ? 15 : 11 + repeat / 4);
      i += repeat;
      continue;
    }
    if (values[i] < 0 || values[i] >= 12) return false;
    last = values[i++];
    Put(out, coder, id, static_cast<uint32_t>(last));
  }
  return true;
}

bool WriteColour(BitWriter& out, ChunkCoder& coder, int32_t colour) {
  uint32_t v = static_cast<uint32_t>(colour);
  // The older coding maps 200 to 72 and 100 to 156. Colour 0 would give 256, which does not fit in
  // a byte.
  if (coder.olderColours) {
    if (colour == 0) return false;
    v = colour >= 128 ? colour - 128 : 256 - colour;
  }
  // The high nibble of the colour before selects the tree, so it is updated only after this symbol
  // is written.
  Put(out, coder, kBundleCount + coder.previousHighNibble, v >> 4);
  coder.previousHighNibble = v >> 4;
  Put(out, coder, kColours, v & 15);
  return true;
}

// The first value is written whole, the rest as steps in groups of up to eight that share a width.
// Steps 3, -5 and 0 need width 3 and take 4 + 4 + 4 + 3 = 15 bits. Values must not be empty.
bool WriteDc(BitWriter& out, const std::vector<int32_t>& values, bool inter) {
  if (inter) {
    if (std::abs(values[0]) > 1023) return false;
    WriteSigned(out, values[0], 10);
  } else {
    if (values[0] < 0 || values[0] > 2047) return false;
    out.WriteBits(static_cast<uint32_t>(values[0]), 11);
  }
  for (size_t i = 1; i < values.size(); i += 8) {
    const size_t end = std::min(values.size(), i + 8);
    int32_t steps[8];
    uint32_t width = 0;
    for (size_t j = i; j < end; ++j) {
      steps[j - i] = static_cast<int16_t>(static_cast<uint16_t>(values[j] - values[j - 1]));
      // Its magnitude needs 16 bits, while the four-bit width field ends at 15.
      if (steps[j - i] == -32768) return false;
      width = std::max(width, static_cast<uint32_t>(
                                  std::bit_width(static_cast<uint32_t>(std::abs(steps[j - i])))));
    }
    out.WriteBits(width, 4);
    // A group without change costs just its width field.
    if (width == 0) continue;
    for (size_t j = i; j < end; ++j) WriteSigned(out, steps[j - i], width);
  }
  return true;
}

}  // namespace

ChunkCoder StartChunkCoder(uint32_t decodedWidth, uint32_t movieFlags) {
  ChunkCoder coder;
  ValueTree identity{0, {}};
  for (uint8_t i = 0; i < 16; ++i) identity.order[i] = i;
  for (ValueTree& tree : coder.trees) tree = identity;
  for (ValueTree& tree : coder.highNibbleTrees) tree = identity;
  coder.olderColours = (movieFlags & MOVIE_REV_BEFORE_I) != 0;
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    coder.countWidth[id] = BundleCountWidth(static_cast<BundleId>(id), decodedWidth);
  }
  return coder;
}

bool WriteChunk(BitWriter& out, ChunkCoder& coder, BundleId id,
                const std::vector<int32_t>& values) {
  // The count must fit its field: a width of 9 allows up to 511 values.
  if (values.size() >= (size_t{1} << coder.countWidth[id])) return false;
  out.WriteBits(static_cast<uint32_t>(values.size()), coder.countWidth[id]);
  if (values.empty()) return true;
  const bool fill = AllSame(values);
  switch (id) {
    case kBlockTypes:
    case kScaledSubtypes:
    case kRunLengths:
      out.WriteBit(fill);
      if (fill) {
        // Fill values bypass the tree, so they are not added to the symbol counts.
        out.WriteBits(static_cast<uint32_t>(values[0]), 4);
        return true;
      }
      if (id == kRunLengths) {
        for (const int32_t v : values) Put(out, coder, id, static_cast<uint32_t>(v));
        return true;
      }
      return WriteTypes(out, coder, id, values);
    case kColours:
      out.WriteBit(fill);
      // A colour fill still goes through the trees and moves the previous high nibble on.
      if (fill) return WriteColour(out, coder, values[0]);
      for (const int32_t v : values) {
        if (!WriteColour(out, coder, v)) return false;
      }
      return true;
    // Rows have no fill flag; the low nibble goes first, so 0xA3 is written as 3, then 10.
    case kPatternRows:
      for (const int32_t v : values) {
        Put(out, coder, id, static_cast<uint32_t>(v) & 15);
        Put(out, coder, id, static_cast<uint32_t>(v) >> 4 & 15);
      }
      return true;
    case kOffsetsX:
    case kOffsetsY:
      out.WriteBit(fill);
      if (fill) {
        WriteSigned(out, values[0], 4);
        return true;
      }
      for (const int32_t v : values) {
        Put(out, coder, id, static_cast<uint32_t>(std::abs(v)));
        if (v != 0) out.WriteBit(v < 0);
      }
      return true;
    default:
      return WriteDc(out, values, id == kDcInter);
  }
}

}  // namespace vexa
