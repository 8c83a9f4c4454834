#include "video/plane_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cpu_flags.h"
#include "video/block_readers.h"
#include "video/coefficients.h"
#include "video/inverse_transform.h"

namespace vexa {

// Run puts its i-th colour at scratch_[row[i]], an index of row * 8 + column: in the first scan i
// = 1 gives 8, the sample below the first. Values must stay below 64, and a scan that left out an
// index would leave a sample of an earlier block there.
const uint8_t kRunScans[16][64] = {
    {0,  8,  16, 24, 32, 40, 48, 56, 57, 49, 41, 33, 25, 17, 9,  1,  2,  10, 18, 26, 34, 42,
     50, 58, 59, 51, 43, 35, 27, 19, 11, 3,  4,  12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 37,
     29, 21, 13, 5,  6,  14, 22, 30, 38, 46, 54, 62, 63, 55, 47, 39, 31, 23, 15, 7},
    {59, 58, 57, 56, 48, 49, 50, 51, 43, 42, 41, 40, 32, 33, 34, 35, 27, 26, 25, 24, 16, 17,
     18, 19, 11, 10, 9,  8,  0,  1,  2,  3,  4,  5,  6,  7,  15, 14, 13, 12, 20, 21, 22, 23,
     31, 30, 29, 28, 36, 37, 38, 39, 47, 46, 45, 44, 52, 53, 54, 55, 63, 62, 61, 60},
    {25, 17, 18, 26, 27, 19, 11, 3,  2,  10, 9,  1,  0,  8,  16, 24, 32, 40, 48, 56, 57, 49,
     41, 42, 50, 58, 59, 51, 43, 35, 34, 33, 29, 21, 22, 30, 31, 23, 15, 7,  6,  14, 13, 5,
     4,  12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 46, 54, 62, 63, 55, 47, 39, 38, 37},
    {3,  11, 2,  10, 1,  9,  0,  8,  16, 24, 17, 25, 18, 26, 19, 27, 35, 43, 34, 42, 33, 41,
     32, 40, 48, 56, 49, 57, 50, 58, 51, 59, 60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38,
     45, 37, 44, 36, 28, 20, 29, 21, 30, 22, 31, 23, 15, 7,  14, 6,  13, 5,  12, 4},
    {24, 25, 16, 17, 8,  9,  0,  1,  2,  3,  10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13,
     4,  5,  6,  7,  14, 15, 22, 23, 30, 31, 39, 38, 47, 46, 55, 54, 63, 62, 61, 60, 53, 52,
     45, 44, 37, 36, 35, 34, 43, 42, 51, 50, 59, 58, 57, 56, 49, 48, 41, 40, 33, 32},
    {0,  1,  2,  3,  8,  9,  10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35, 40, 41,
     42, 43, 48, 49, 50, 51, 56, 57, 58, 59, 4,  5,  6,  7,  12, 13, 14, 15, 20, 21, 22, 23,
     28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47, 52, 53, 54, 55, 60, 61, 62, 63},
    {6,  7,  15, 14, 13, 5,  12, 4,  3,  11, 2,  10, 9,  1,  0,  8,  16, 24, 17, 25, 18, 26,
     19, 27, 20, 28, 21, 29, 22, 30, 23, 31, 39, 47, 38, 46, 37, 45, 36, 44, 35, 43, 34, 42,
     33, 41, 32, 40, 49, 48, 56, 57, 58, 50, 59, 51, 60, 52, 61, 53, 54, 55, 63, 62},
    {0,  1,  2,  3,  4,  5,  6,  7,  15, 14, 13, 12, 11, 10, 9,  8,  16, 17, 18, 19, 20, 21,
     22, 23, 31, 30, 29, 28, 27, 26, 25, 24, 32, 33, 34, 35, 36, 37, 38, 39, 47, 46, 45, 44,
     43, 42, 41, 40, 48, 49, 50, 51, 52, 53, 54, 55, 63, 62, 61, 60, 59, 58, 57, 56},
    {0,  8,  9,  1,  2,  3,  11, 10, 18, 19, 27, 26, 25, 17, 16, 24, 32, 40, 41, 33, 34, 35,
     43, 42, 50, 49, 48, 56, 57, 58, 59, 51, 52, 60, 61, 62, 63, 55, 54, 53, 45, 44, 36, 37,
     38, 46, 47, 39, 31, 23, 22, 30, 29, 28, 20, 21, 13, 12, 4,  5,  6,  14, 15, 7},
    {24, 25, 16, 17, 8,  9,  0,  1,  2,  3,  10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13,
     4,  5,  6,  7,  14, 15, 22, 23, 30, 31, 38, 39, 46, 47, 54, 55, 62, 63, 60, 61, 52, 53,
     44, 45, 36, 37, 34, 35, 42, 43, 50, 51, 58, 59, 56, 57, 48, 49, 40, 41, 32, 33},
    {0,  8,  1,  9,  2,  10, 3,  11, 19, 27, 18, 26, 17, 25, 16, 24, 32, 40, 33, 41, 34, 42,
     35, 43, 51, 59, 50, 58, 49, 57, 48, 56, 60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38,
     45, 37, 44, 36, 31, 23, 30, 22, 29, 21, 28, 20, 12, 4,  13, 5,  14, 6,  15, 7},
    {0,  8,  16, 24, 25, 26, 27, 19, 11, 3,  2,  1,  9,  17, 18, 10, 4,  12, 20, 28, 29, 30,
     31, 23, 15, 7,  6,  5,  13, 21, 22, 14, 36, 44, 52, 60, 61, 62, 63, 55, 47, 39, 38, 37,
     45, 53, 54, 46, 32, 40, 48, 56, 57, 58, 59, 51, 43, 35, 34, 33, 41, 49, 50, 42},
    {0,  8,  9,  1,  2,  3,  11, 10, 19, 27, 26, 18, 17, 16, 24, 25, 33, 32, 40, 41, 42, 34,
     35, 43, 51, 59, 58, 50, 49, 57, 56, 48, 52, 60, 61, 53, 54, 62, 63, 55, 47, 39, 38, 46,
     45, 44, 36, 37, 29, 28, 20, 21, 22, 30, 31, 23, 14, 15, 7,  6,  5,  13, 12, 4},
    {24, 16, 8,  0,  1,  2,  3,  11, 19, 27, 26, 25, 17, 10, 9,  18, 28, 20, 12, 4,  5,  6,
     7,  15, 23, 31, 30, 29, 21, 14, 13, 22, 60, 52, 44, 36, 37, 38, 39, 47, 55, 63, 62, 61,
     53, 46, 45, 54, 56, 48, 40, 32, 33, 34, 35, 43, 51, 59, 58, 57, 49, 42, 41, 50},
    {0,  8,  9,  1,  2,  10, 18, 17, 16, 24, 25, 26, 27, 19, 11, 3,  7,  6,  14, 15, 23, 22,
     21, 13, 5,  4,  12, 20, 28, 29, 30, 31, 63, 62, 54, 55, 47, 46, 45, 53, 61, 60, 52, 44,
     36, 37, 38, 39, 56, 48, 49, 57, 58, 50, 42, 41, 40, 32, 33, 34, 35, 43, 51, 59},
    {0,  1,  8,  9,  16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 56, 57, 58, 59, 50, 51, 42, 43,
     34, 35, 26, 27, 18, 19, 10, 11, 2,  3,  4,  5,  12, 13, 20, 21, 28, 29, 36, 37, 44, 45,
     52, 53, 60, 61, 62, 63, 54, 55, 46, 47, 38, 39, 30, 31, 22, 23, 14, 15, 6,  7},
};

namespace {

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t row;  // through a register: source and destination may overlap
  std::memcpy(&row, from, 8);
  std::memcpy(to, &row, 8);
}

// How many of the n bytes at bytes equal value (unlike it, for Unlike) before the first that
// does not; eight at a time.
template <bool Unlike = false>
inline uint32_t Prefix(const uint8_t* bytes, uint32_t n, uint8_t value) {
  const uint64_t all = value * uint64_t{0x0101010101010101};
  // The bytes that end the prefix, as their high bits.
  auto ends = [&](uint64_t word) {
    const uint64_t x = word ^ all;  // zero bytes where value stands
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu, kHigh = 0x8080808080808080u;
    if constexpr (Unlike) return (x - 0x0101010101010101u) & ~x & kHigh;  // the first is exact
    return (((x & kLow) + kLow) | x) & kHigh;
  };
  auto first = [](uint64_t marks) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                                : std::countl_zero(marks);
    return static_cast<uint32_t>(bits) / 8;
  };
  if (n < 8) {
    uint32_t count = 0;
    while (count < n && (bytes[count] == value) != Unlike) ++count;
    return count;
  }
  uint64_t word;
  for (uint32_t count = 0; count + 8 <= n; count += 8) {
    std::memcpy(&word, bytes + count, 8);
    if (const uint64_t marks = ends(word)) return count + first(marks);
  }
  // The last eight bytes, overlapping bytes already found in the prefix.
  std::memcpy(&word, bytes + n - 8, 8);
  const uint64_t marks = ends(word);
  return marks != 0 ? n - 8 + first(marks) : n;
}

// n bytes of value, inline: in stores of 8, 4, 2 or 1 bytes that may overlap each other.
inline void FillBytes(uint8_t* bytes, uint32_t n, uint8_t value) {
  const uint64_t all = value * uint64_t{0x0101010101010101};
  if (n >= 8) {
    for (uint32_t i = 0; i + 8 < n; i += 8) std::memcpy(bytes + i, &all, 8);
    std::memcpy(bytes + n - 8, &all, 8);
  } else if (n >= 4) {
    std::memcpy(bytes, &all, 4);
    std::memcpy(bytes + n - 4, &all, 4);
  } else if (n >= 2) {
    std::memcpy(bytes, &all, 2);
    std::memcpy(bytes + n - 2, &all, 2);
  } else if (n == 1) {
    bytes[0] = value;
  }
}

// The strides are separate so that either side can be scratch_, whose rows lie 8 bytes apart.
inline void CopyBlock(uint8_t* to, uint32_t toStride, const uint8_t* from, uint32_t fromStride) {
  for (int j = 0; j < 8; ++j) Copy8(to + j * toStride, from + j * fromStride);
}

// Eight rows of 8 x blocks bytes between two different pictures, inline: the rows are short.
inline void CopyRows(uint8_t* to, const uint8_t* from, uint32_t stride, uint32_t blocks) {
  // A multiple of 8, so the two inner loops end exactly at the run's edge: 5 blocks are 40 bytes,
  // one step of 32 and one of 8.
  const uint32_t bytes = 8 * blocks;
  for (int j = 0; j < 8; ++j, to += stride, from += stride) {
    uint32_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
      uint64_t words[4];
      std::memcpy(words, from + i, 32);
      std::memcpy(to + i, words, 32);
    }
    for (; i < bytes; i += 8) Copy8(to + i, from + i);
  }
}

// The four bytes of word, each twice, in the same memory order.
inline uint64_t DoubleBytes(uint32_t word) {
  // Spreads the bytes apart, then fills each gap with its neighbour: 0x44332211 becomes
  // 0x0000443300002211, then 0x0044003300220011, and finally 0x4444333322221111. Each pair holds
  // equal bytes, so the result suits either byte order.
  uint64_t v = word;
  v = (v | v << 16) & 0x0000FFFF0000FFFFu;
  v = (v | v << 8) & 0x00FF00FF00FF00FFu;
  return v | v << 8;
}

// The loops in other units that a form of DecodePlane calls: those of its own form.
struct BlockLoops {
  CoefficientReader readCoefficients;
  ResidueReader readResidue;
  BundleRefiller refillBundles;
  InverseTransformForms transform;
};

class PlaneDecoder {
 public:
  PlaneDecoder(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry,
               uint8_t* changedMap, SameBlocks same, BlockLoops loops)
      : dest_(dest), ref_(ref), g_(geometry), map_(changedMap), same_(same), loops_(loops) {}

  // False at a breach, with x_ and y_ at the block where it was found. Either way, finish
  // with FlushCopies.
  bool Decode(BitReader& reader, const BundleBuffers& buffers, uint32_t movieFlags);
  void FlushCopies();
  uint32_t x() const { return x_; }
  uint32_t y() const { return y_; }

 private:
  bool Block(uint32_t type);                     // any type but 0
  void CopyRun();                                // type 0 and the copies that follow it in the band
  void CopyBlocks(uint32_t x, uint32_t blocks);  // of the reference, at (x, y_)
  bool MotionRun();  // type 2 and the motion copies with its offsets that follow it
  bool Scaled();
  bool ScaledArea();              // the 16x16 area of a scaled block by its subtype
  bool Source(uint32_t subtype);  // an 8x8 block by subtype into scratch_
  bool Run();
  bool Pattern();
  bool Colours(uint32_t n, const uint8_t** values) { return Take(kColours, n, values); }
  bool Take(BundleId id, uint32_t n, const uint8_t** values) {
    *values = TakeValue(bundles_.bundle[id], n);
    return *values != nullptr;
  }
  bool TakeWord(BundleId id, uint16_t* value) { return TakeValue(bundles_.bundle[id], value); }
  // The reference block at the offsets taken for the block at (x_, y_), or null.
  const uint8_t* MotionSource();
  // The values of an intra block into coefficients_, and its table; null at a breach.
  const QuantTable* Intra();
  void Mark(uint32_t q) { mapRow_[q / 2] = 1; }
  uint8_t* At(uint32_t x, uint32_t y) { return dest_ + uint64_t{y} * g_.stride + x; }

  uint8_t* dest_;
  const uint8_t* ref_;
  PlaneGeometry g_;
  uint8_t* map_;
  SameBlocks same_;
  uint8_t* sameRow_ = nullptr;  // the band's row of same_
  BlockLoops loops_;
  const QuantTable* intraTables_ = &IntraQuantTable(0);
  const QuantTable* interTables_ = &InterQuantTable(0);
  // Copies of whole bands wait here and join into one stretch: no block reads the picture
  // being decoded, so copying later gives the same picture.
  uint64_t copyStart_ = 0, copyBytes_ = 0;
  uint8_t* mapRow_ = nullptr;
  BitReader* reader_ = nullptr;
  BundleSet bundles_;
  uint32_t x_ = 0, y_ = 0, q_ = 0;
  alignas(16) uint8_t scratch_[64];
  // Zero between blocks: the transform leaves it so for the next block's values.
  alignas(16) int16_t coefficients_[64] = {};
  alignas(16) int8_t residue_[64];
};

bool PlaneDecoder::Decode(BitReader& reader, const BundleBuffers& buffers, uint32_t movieFlags) {
  reader_ = &reader;
  bool treesValid = ReadValueTree(reader, &bundles_.bundle[kBlockTypes].tree);
  treesValid &= ReadValueTree(reader, &bundles_.bundle[kScaledSubtypes].tree);
  for (ValueTree& tree : bundles_.highNibbleTrees) treesValid &= ReadValueTree(reader, &tree);
  for (BundleId id : {kColours, kPatternRows, kOffsetsX, kOffsetsY, kRunLengths}) {
    treesValid &= ReadValueTree(reader, &bundles_.bundle[id].tree);
  }
  if (!treesValid || reader.overrun) return false;
  StartBundles(&bundles_, buffers, g_.width, movieFlags);
  mapRow_ = map_;
  const uint32_t mapRowBytes = g_.kind == 1 ? g_.stride / 16 : g_.stride / 8;
  for (y_ = 0; y_ < g_.height; y_ += 8) {
    x_ = 0;
    sameRow_ = same_.blocks + uint64_t{y_ / 8} * (g_.stride / 8);
    if (!loops_.refillBundles(&bundles_, reader) || reader.overrun) return false;
    q_ = 0;
    while (x_ < g_.width) {
      const uint8_t* type;
      if (!Take(kBlockTypes, 1, &type)) return false;
      if (*type == 0) {
        CopyRun();
        continue;
      }
      if (*type == 2 && dest_ != ref_) {
        if (!MotionRun()) return false;
        continue;
      }
      if (!Block(*type) || reader.overrun) return false;
      const bool scaled = *type == 1;
      x_ += scaled ? 16 : 8;
      q_ += scaled ? 2 * g_.kind : g_.kind;
    }
    if (g_.kind == 2 || (y_ & 8) != 0) mapRow_ += mapRowBytes;
  }
  return true;
}

constexpr uint32_t kLongCopyRun = 16;  // blocks

void PlaneDecoder::CopyRun() {
  // Copies, the commonest blocks, come in runs: the run's rows are copied whole, but for the
  // blocks that the picture already holds from the reference.
  Bundle& types = bundles_.bundle[kBlockTypes];
  const uint32_t room = std::min((g_.width - x_) / 8 - 1, types.Available());
  const uint32_t blocks = 1 + Prefix(types.bytes + types.read, room, 0);
  types.read += blocks - 1;
  if (blocks < kLongCopyRun) {
    // Short runs are copied whole and left out of the record: in moving pictures, where they
    // are common, weighing and recording them cost more than the copies saved.
    if (dest_ != ref_) CopyBlocks(x_, blocks);
  } else {
    uint8_t* const same = sameRow_ + x_ / 8;
    const uint8_t previous = same_.previous, current = same_.current;
    if (dest_ != ref_ && previous == 0) {
      CopyBlocks(x_, blocks);
    } else if (dest_ != ref_) {
      // In an odd band, a block holds alike only when the one above was copied too: the band
      // above may have written this one as the lower half of a scaled block.
      const uint8_t* above = (y_ & 8) != 0 ? same - g_.stride / 8 : nullptr;
      for (uint32_t b = 0; b < blocks;) {
        uint32_t agree = Prefix(same + b, blocks - b, previous);
        if (above != nullptr) agree = std::min(agree, Prefix(above + b, blocks - b, current));
        b += agree;
        if (b == blocks) break;
        const uint32_t differ = std::max(1u, Prefix<true>(same + b, blocks - b, previous));
        CopyBlocks(x_ + 8 * b, differ);
        b += differ;
      }
    }
    FillBytes(same, blocks, current);
  }
  x_ += 8 * blocks;
  q_ += g_.kind * blocks;
}

void PlaneDecoder::CopyBlocks(uint32_t x, uint32_t blocks) {
  uint8_t* to = At(x, y_);
  if (8 * blocks == g_.stride) {  // whole rows: one stretch of bytes
    const uint64_t start = static_cast<uint64_t>(to - dest_);
    if (start != copyStart_ + copyBytes_) FlushCopies();
    if (copyBytes_ == 0) copyStart_ = start;
    copyBytes_ += 8 * g_.stride;
  } else {
    CopyRows(to, ref_ + (to - dest_), g_.stride, blocks);
  }
}

bool PlaneDecoder::MotionRun() {
  // In a pan, neighbouring blocks move alike: the rows of such a run are copied whole. Only
  // between two pictures, where no block reads what another wrote.
  const uint8_t* from = MotionSource();
  if (from == nullptr) return false;
  Bundle& types = bundles_.bundle[kBlockTypes];
  Bundle& dx = bundles_.bundle[kOffsetsX];
  Bundle& dy = bundles_.bundle[kOffsetsY];
  // MotionSource has just taken this block's offsets, so they lie one behind the read positions.
  const uint8_t offsetX = dx.bytes[dx.read - 1], offsetY = dy.bytes[dy.read - 1];
  // Later blocks whose source stays inside the decoded width: sx + 8 (more + 1) + 8 <= width.
  const int64_t sx = (from - ref_) % g_.stride;
  // MotionSource guarantees sx + 8 <= width, so this is not negative. With a width of 320 and sx =
  // 300 it is 12 / 8 = 1: one more block, up to column 315. Rows need no test, as the run shares
  // one band and one vertical offset. A block beyond the limit is left for the next call, where
  // MotionSource rejects it at its own position.
  const uint64_t sourceRoom = static_cast<uint64_t>(int64_t{g_.width} - sx - 8) / 8;
  const uint32_t room = std::min({(g_.width - x_) / 8 - 1, types.Available(), dx.Available(),
                                  dy.Available(), static_cast<uint32_t>(sourceRoom)});
  uint32_t more = 0;
  while (more < room && types.bytes[types.read + more] == 2 &&
         dx.bytes[dx.read + more] == offsetX && dy.bytes[dy.read + more] == offsetY) {
    ++more;
  }
  // The three bundles advance by the same count, because each joined block stands for one type and
  // one offset of each kind.
  types.read += more;
  dx.read += more;
  dy.read += more;
  CopyRows(At(x_, y_), from, g_.stride, more + 1);
  for (uint32_t b = 0; b <= more; ++b) Mark(q_ + b * g_.kind);
  x_ += 8 * (more + 1);
  q_ += g_.kind * (more + 1);
  return true;
}

void PlaneDecoder::FlushCopies() {
  // In pieces of a kilobyte: the C library may copy a long stretch with a string instruction
  // that some processors run ten times slower when the two pictures lie at different distances
  // from a cache line.
  constexpr uint64_t kPiece = 1024;
  for (uint64_t at = copyStart_, end = copyStart_ + copyBytes_; at < end; at += kPiece) {
    std::memcpy(dest_ + at, ref_ + at, std::min(kPiece, end - at));
  }
  copyBytes_ = 0;
}

const uint8_t* PlaneDecoder::MotionSource() {
  const uint8_t *dx, *dy;
  if (!Take(kOffsetsX, 1, &dx) || !Take(kOffsetsY, 1, &dy)) return nullptr;
  // Offsets are signed bytes, -128..127, so the sums are made in 64 bits where they can go below
  // zero: x_ = 0 with byte 0xFF gives -1 and is rejected. The whole 8x8 source must lie inside the
  // plane, which lets callers read it without further tests.
  const int64_t sx = int64_t{x_} + static_cast<int8_t>(*dx);
  const int64_t sy = int64_t{y_} + static_cast<int8_t>(*dy);
  if (sx < 0 || sy < 0 || sx + 8 > g_.width || sy + 8 > g_.height) return nullptr;
  return ref_ + sy * g_.stride + sx;
}

const QuantTable* PlaneDecoder::Intra() {
  uint16_t dc;
  if (!TakeWord(kDcIntra, &dc)) return nullptr;
  coefficients_[0] = static_cast<int16_t>(dc);
  // The reader's body is built in here, which spares a call a block; not for the blocks that
  // predict, where it makes the whole band loop slower (by half at quality 25). The form is
  // called only near the end of the bitstream.
  ReadCoefficientsBody(*reader_, coefficients_, loops_.readCoefficients);
  return &intraTables_[ReadBits(*reader_, 4)];
}

bool PlaneDecoder::Block(uint32_t type) {
  uint8_t* to = At(x_, y_);
  const uint8_t* values;
  switch (type) {
    case 1:
      return Scaled();
    case 2: {
      const uint8_t* from = MotionSource();
      if (from == nullptr) return false;
      CopyBlock(to, g_.stride, from, g_.stride);
      break;
    }
    case 4: {
      const uint8_t* from = MotionSource();
      if (from == nullptr) return false;
      CopyBlock(scratch_, 8, from, g_.stride);
      loops_.readResidue(*reader_, residue_, ReadBits(*reader_, 7));
      for (int p = 0; p < 64; ++p) {
        const uint32_t n = kCodedOrder[p];
        scratch_[n] = static_cast<uint8_t>(scratch_[n] + residue_[p]);
      }
      CopyBlock(to, g_.stride, scratch_, 8);
      break;
    }
    case 5: {
      const QuantTable* table = Intra();
      if (table == nullptr) return false;
      loops_.transform.samples(coefficients_, *table, nullptr, to, g_.stride);
      break;
    }
    case 6:
      if (!Colours(1, &values)) return false;
      for (int j = 0; j < 8; ++j) std::memset(to + j * g_.stride, values[0], 8);
      break;
    case 7: {
      const uint8_t* from = MotionSource();
      uint16_t dc;
      if (from == nullptr || !TakeWord(kDcInter, &dc)) return false;
      coefficients_[0] = static_cast<int16_t>(dc);
      loops_.readCoefficients(*reader_, coefficients_);
      const QuantTable& table = interTables_[ReadBits(*reader_, 4)];
      // The prediction is read whole first: source and destination may be the same buffer.
      CopyBlock(scratch_, 8, from, g_.stride);
      loops_.transform.samples(coefficients_, table, scratch_, to, g_.stride);
      break;
    }
    case 3:
    case 8:
    case 9:
      if (!Source(type)) return false;
      CopyBlock(to, g_.stride, scratch_, 8);
      break;
    default:
      return true;  // types 10..15 are skipped
  }
  Mark(q_);
  return true;
}

bool PlaneDecoder::Scaled() {
  // A scaled block is 16 rows high but its type appears in both bands it covers. The upper band
  // writes all 16 rows; the lower one takes nothing more and only marks. The upper band must
  // therefore have 16 rows left, while the width is tested in both.
  const bool lowerHalf = (y_ & 8) != 0;  // of the block decoded in the band above
  if (x_ + 16 > g_.width || (!lowerHalf && y_ + 16 > g_.rows)) return false;
  if (!lowerHalf && !ScaledArea()) return false;
  Mark(q_);
  // The second block across: at x_ = 16 kind 1 marks byte 1 twice, and kind 2 marks bytes 2 and 3.
  Mark(q_ + g_.kind);
  return true;
}

bool PlaneDecoder::ScaledArea() {
  const uint8_t* subtype;
  if (!Take(kScaledSubtypes, 1, &subtype)) return false;
  uint8_t* to = At(x_, y_);
  const uint8_t* values;
  switch (*subtype) {
    case 6:
      if (!Colours(1, &values)) return false;
      for (int j = 0; j < 16; ++j) std::memset(to + j * g_.stride, values[0], 16);
      return true;
    case 5: {
      const QuantTable* table = Intra();
      if (table == nullptr) return false;
      loops_.transform.doubled(coefficients_, *table, to, g_.stride);
      return true;
    }
    case 3:
    case 8:
    case 9:
      if (!Source(*subtype)) return false;
      break;
    default:
      return true;  // other subtypes take and write nothing
  }
  // Each sample twice across and each row twice down.
  for (int j = 0; j < 8; ++j) {
    uint32_t half[2];
    std::memcpy(half, scratch_ + 8 * j, 8);
    const uint64_t wide[2] = {DoubleBytes(half[0]), DoubleBytes(half[1])};
    uint8_t* row = to + 2 * j * g_.stride;
    std::memcpy(row, wide, 16);
    std::memcpy(row + g_.stride, wide, 16);
  }
  return true;
}

// Callers pass 3, 8 or 9 only; 9 is the case left over, 64 colours stored row by row.
bool PlaneDecoder::Source(uint32_t subtype) {
  if (subtype == 3) return Run();
  if (subtype == 8) return Pattern();
  const uint8_t* values;
  if (!Colours(64, &values)) return false;
  std::memcpy(scratch_, values, 64);
  return true;
}

bool PlaneDecoder::Run() {
  const uint8_t* scan = kRunScans[ReadBits(*reader_, 4)];
  uint32_t i = 0;
  const uint8_t* values;
  // Each run is a flag bit, then a length from its bundle: flag 1 repeats one colour, flag 0 takes
  // one colour per sample. A length of 3 means 4 samples, so from i = 60 it ends the block
  // exactly, while a length of 2 stops at 63.
  while (i < 63) {
    const uint32_t flag = ReadBit(*reader_);
    const uint8_t* length;
    if (!Take(kRunLengths, 1, &length)) return false;
    const uint32_t r = *length + 1u;
    // The bound is tested first, so a run that is too long takes no colours and never indexes past
    // the scan.
    if (i + r > 64 || !Colours(flag ? 1 : r, &values)) return false;
    for (uint32_t k = 0; k < r; ++k) scratch_[scan[i + k]] = values[flag ? 0 : k];
    i += r;
  }
  // A single sample left over has no flag or length in the stream, only its colour.
  if (i == 63) {
    if (!Colours(1, &values)) return false;
    scratch_[scan[63]] = values[0];
  }
  return true;
}

bool PlaneDecoder::Pattern() {
  const uint8_t *colours, *rows;
  if (!Colours(2, &colours) || !Take(kPatternRows, 8, &rows)) return false;
  for (int j = 0; j < 8; ++j) {
    // Bit 0 is the leftmost sample: a row byte of 1 puts the second colour at the left and the
    // first in the other seven.
    for (int i = 0; i < 8; ++i) scratch_[8 * j + i] = colours[(rows[j] >> i) & 1];
  }
  return true;
}

}  // namespace

void KeepReference(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry, uint32_t x,
                   uint32_t y) {
  if (dest == ref || y >= geometry.height) return;
  const uint64_t stride = geometry.stride;
  for (uint32_t row = y; row < geometry.height; ++row) {
    // Only the failing band has finished blocks to its left. With a width of 320 and a breach at
    // (16, 8), rows 8..15 are copied from column 16 and rows 16 onwards whole, which also replaces
    // lower halves already written by scaled blocks in that band.
    const uint32_t from = row < y + 8 ? x : 0;
    if (from < geometry.width) {
      std::memcpy(dest + row * stride + from, ref + row * stride + from, geometry.width - from);
    }
  }
}

namespace {

VEXA_BIT_LOOP_BODY const uint8_t* DecodePlaneBody(uint8_t* dest, const uint8_t* ref,
                                                  const PlaneGeometry& geometry,
                                                  const uint8_t* bitstream, const uint8_t* end,
                                                  uint8_t* changedMap, SameBlocks same,
                                                  const BundleBuffers& buffers, uint32_t movieFlags,
                                                  BlockLoops loops) {
  BitReader reader;
  StartBitReader(&reader, bitstream, end);
  PlaneDecoder decoder(dest, ref, geometry, changedMap, same, loops);
  const bool decoded = decoder.Decode(reader, buffers, movieFlags);
  decoder.FlushCopies();
  if (!decoded) {
    KeepReference(dest, ref, geometry, decoder.x(), decoder.y());
    return nullptr;
  }
  return reader.next;
}

}  // namespace

__attribute__((flatten)) const uint8_t* DecodePlanePlain(
    uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry, const uint8_t* bitstream,
    const uint8_t* end, uint32_t /*keyFrame*/, uint8_t* changedMap, SameBlocks same,
    const BundleBuffers& buffers, uint32_t movieFlags) {
  return DecodePlaneBody(dest, ref, geometry, bitstream, end, changedMap, same, buffers, movieFlags,
                         {&ReadCoefficientsPlain, &ReadResiduePlain, &RefillBundlesPlain,
                          ChooseInverseTransformForms(0)});
}

#if VEXA_BMI2_FORMS
VEXA_BMI2 __attribute__((flatten)) const uint8_t* DecodePlaneBmi2(
    uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry, const uint8_t* bitstream,
    const uint8_t* end, uint32_t /*keyFrame*/, uint8_t* changedMap, SameBlocks same,
    const BundleBuffers& buffers, uint32_t movieFlags) {
  return DecodePlaneBody(dest, ref, geometry, bitstream, end, changedMap, same, buffers, movieFlags,
                         {&ReadCoefficientsBmi2, &ReadResidueBmi2, &RefillBundlesBmi2,
                          ChooseInverseTransformForms(kCpuAvx2)});
}
#endif

PlaneDecoderForm ChoosePlaneDecoder(uint32_t flags) {
#if VEXA_BMI2_FORMS
  if ((flags & kCpuBmi2) && (flags & kCpuAvx2)) return &DecodePlaneBmi2;
#endif
  (void)flags;
  return &DecodePlanePlain;
}

const uint8_t* DecodePlane(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry,
                           const uint8_t* bitstream, const uint8_t* end, uint32_t keyFrame,
                           uint8_t* changedMap, SameBlocks same, const BundleBuffers& buffers,
                           uint32_t movieFlags) {
  static const FormTable<PlaneDecoderForm> form(&ChoosePlaneDecoder);
  return (*form)(dest, ref, geometry, bitstream, end, keyFrame, changedMap, same, buffers,
                 movieFlags);
}

}  // namespace vexa
