// Writes bitstreams exactly as the video decoder reads them: 32-bit little-endian words, each
// filled from its lowest bit upwards; and the value trees and symbols of its prefix codes.
#pragma once

#include <cstdint>
#include <vector>

#include "video/value_tree.h"

namespace vexa {

class BitWriter {
 public:
  // The low n bits of value (0 <= n <= 32), bit 0 first.
  void WriteBits(uint32_t value, uint32_t n);
  void WriteBit(uint32_t bit) {  // the low bit; inline, as most bits come one at a time
    pending_ |= (bit & 1) << pendingBits_;
    if (++pendingBits_ == 32) FlushWord();
  }
  void WriteZeros(uint64_t n) {
    for (; n > 0; n -= n > 32 ? 32 : n) WriteBits(0, n > 32 ? 32 : static_cast<uint32_t>(n));
  }
  void Append(const BitWriter& other);
  void Clear() {
    words_.clear();
    pending_ = pendingBits_ = 0;
  }
  uint64_t bitCount() const { return uint64_t{32} * words_.size() + pendingBits_; }
  // Whole words; the bits of the last one that were not written are 0.
  std::vector<uint8_t> Bytes() const;

 private:
  void FlushWord();
  std::vector<uint32_t> words_;
  uint32_t pending_ = 0;
  uint32_t pendingBits_ = 0;
};

// False when the tree's order does not hold symbol (it always does for a permutation).
bool WriteSymbol(BitWriter& out, const ValueTree& tree, uint32_t symbol);

// The shortest header that gives the tree (code 0 has only the identity order). False when no
// header form can give its order.
bool WriteValueTree(BitWriter& out, const ValueTree& tree);
// The explicit-list header: code, then the 1..8 listed values. The order is the list followed by
// the other values ascending.
void WriteExplicitTree(BitWriter& out, uint32_t code, const uint8_t* list, uint32_t count);
// The shuffle header of the given merge depth (0..3) for a code other than 0; false when no
// shuffle of that depth gives the order.
bool WriteShuffleTree(BitWriter& out, const ValueTree& tree, uint32_t depth);

}  // namespace vexa
