#include "encoder/bit_writer.h"

#include <algorithm>
#include <bit>

namespace vexa {

void BitWriter::WriteBits(uint32_t value, uint32_t n) {
  if (n == 0) return;
  if (n < 32) value &= (1u << n) - 1;
  pending_ |= value << pendingBits_;
  if (pendingBits_ + n < 32) {
    pendingBits_ += n;
    return;
  }
  words_.push_back(pending_);
  const uint32_t used = 32 - pendingBits_;  // bits of value that went into the word
  pending_ = used < 32 ? value >> used : 0;
  pendingBits_ = n - used;
}

void BitWriter::FlushWord() {
  words_.push_back(pending_);
  pending_ = pendingBits_ = 0;
}

void BitWriter::Append(const BitWriter& other) {
  for (const uint32_t word : other.words_) WriteBits(word, 32);
  WriteBits(other.pending_, other.pendingBits_);
}

std::vector<uint8_t> BitWriter::Bytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 * (words_.size() + 1));
  auto put = [&](uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  };
  for (const uint32_t word : words_) put(word);
  if (pendingBits_ != 0) put(pending_);
  return bytes;
}

bool WriteSymbol(BitWriter& out, const ValueTree& tree, uint32_t symbol) {
  const uint8_t* position = std::find(tree.order, tree.order + 16, symbol);
  if (position == tree.order + 16) return false;
  const Codeword& word = CodewordOf(tree.code, static_cast<uint32_t>(position - tree.order));
  out.WriteBits(word.bits, word.length);
  return true;
}

void WriteExplicitTree(BitWriter& out, uint32_t code, const uint8_t* list, uint32_t count) {
  out.WriteBits(code, 4);
  out.WriteBit(1);
  out.WriteBits(count - 1, 3);
  for (uint32_t i = 0; i < count; ++i) out.WriteBits(list[i], 4);
}

namespace {

// Bits of a shuffle header, level by level as the reader takes them: level 0 holds the pair
// bits, level k the bits of the merges into runs of 2^(k+1) entries.
struct ShuffleBits {
  std::vector<uint32_t> level[4];
};

// Splits order[0..size) (the values start..start+size-1) into the two runs it was merged from.
bool Unmerge(const uint8_t* order, uint32_t start, uint32_t size, ShuffleBits* bits) {
  if (size == 2) {
    const bool swapped = order[0] == start + 1 && order[1] == start;
    if (!swapped && !(order[0] == start && order[1] == start + 1)) return false;
    bits->level[0].push_back(swapped ? 1 : 0);
    return true;
  }
  const uint32_t half = size / 2;
  uint8_t a[8], b[8];
  uint32_t na = 0, nb = 0;
  std::vector<uint32_t>& level = bits->level[std::countr_zero(size) - 1];
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t value = order[i];
    if (value < start || value >= start + size) return false;
    const bool second = value >= start + half;
    if (na < half && nb < half) level.push_back(second ? 1 : 0);
    (second ? b[nb++] : a[na++]) = static_cast<uint8_t>(value);
  }
  return Unmerge(a, start, half, bits) && Unmerge(b, start + half, half, bits);
}

bool FindShuffle(const ValueTree& tree, uint32_t depth, ShuffleBits* bits) {
  const uint32_t size = 2u << depth;
  for (uint32_t start = 0; start < 16; start += size) {
    if (!Unmerge(tree.order + start, start, size, bits)) return false;
  }
  return true;
}

uint64_t ShuffleBitCount(const ShuffleBits& bits) {
  uint64_t count = 0;
  for (const auto& level : bits.level) count += level.size();
  return count;
}

// Listed entries an explicit header needs: the rest of the order must be ascending.
uint32_t ExplicitCount(const ValueTree& tree) {
  uint32_t count = 15;
  while (count > 1 && tree.order[count - 1] < tree.order[count]) --count;
  // The unlisted values follow in ascending order only if they are exactly the missing ones,
  // which holds for a permutation.
  return count;
}

}  // namespace

bool WriteShuffleTree(BitWriter& out, const ValueTree& tree, uint32_t depth) {
  ShuffleBits bits;
  if (tree.code == 0 || !FindShuffle(tree, depth, &bits)) return false;
  out.WriteBits(tree.code, 4);
  out.WriteBit(0);
  out.WriteBits(depth, 2);
  for (const auto& level : bits.level) {
    for (const uint32_t bit : level) out.WriteBit(bit);
  }
  return true;
}

bool WriteValueTree(BitWriter& out, const ValueTree& tree) {
  bool identity = true;
  for (uint32_t i = 0; i < 16; ++i) identity = identity && tree.order[i] == i;
  if (tree.code == 0) {
    if (identity) out.WriteBits(0, 4);
    return identity;
  }
  uint64_t best = ~uint64_t{0};
  int bestDepth = -1;
  for (uint32_t depth = 0; depth < 4; ++depth) {
    ShuffleBits bits;
    if (FindShuffle(tree, depth, &bits) && ShuffleBitCount(bits) + 2 < best) {
      best = ShuffleBitCount(bits) + 2;
      bestDepth = static_cast<int>(depth);
    }
  }
  const uint32_t listed = ExplicitCount(tree);
  if (listed <= 8 && 3 + 4 * uint64_t{listed} < best) {
    WriteExplicitTree(out, tree.code, tree.order, listed);
    return true;
  }
  return bestDepth >= 0 && WriteShuffleTree(out, tree, static_cast<uint32_t>(bestDepth));
}

}  // namespace vexa
