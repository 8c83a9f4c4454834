// The record of one destination pixel layout: its routines by path, width and colour or gray,
// its tuning words and its edge routines, all reached through slots.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vexa {

struct ConversionContext;

// n pixels of one luma row from source column x.
using SingleRowRoutine = void (*)(ConversionContext& context, uint32_t x, uint32_t n);
// n pixels of both rows of the pair from column x; returns x + n.
using RowPairRoutine = uint32_t (*)(ConversionContext& context, uint32_t n, uint32_t x);
// 4 x groups pixels of both rows of the pair.
using GroupRoutine = void (*)(ConversionContext& context, uint32_t groups);

// The changed 16-pixel blocks of one band, converted row pair by row pair. The context's
// pointers address column 0 of the band's first row pair; block b is changed when bit b % 64 of
// marks[b / 64] is set (no bit at or past blocks is).
struct BandBlocks {
  const uint64_t* marks;
  uint32_t blocks;
  uint32_t pairs;  // row pairs
  uint32_t stride, chromaStride;
  ptrdiff_t pitch;  // from one destination line to the next
};
// Every changed block of every row pair of a band, normal width, colour; the constants loaded
// once.
using BandRoutine = void (*)(ConversionContext& context, const BandBlocks& band);

// The first block from `from` whose mark is `marked`, or band.blocks when there is none.
inline uint32_t NextBlock(const BandBlocks& band, uint32_t from, bool marked) {
  for (uint32_t word = from / 64; 64 * word < band.blocks; ++word) {
    uint64_t bits = marked ? band.marks[word] : ~band.marks[word];
    if (word == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (bits != 0) {
      return std::min(64 * word + static_cast<uint32_t>(std::countr_zero(bits)), band.blocks);
    }
  }
  return band.blocks;
}

// Calls f(first block, blocks) for each run of neighbouring changed blocks, left to right.
template <class F>
void ForEachRun(const BandBlocks& band, F&& f) {
  for (uint32_t block = NextBlock(band, 0, true); block < band.blocks;) {
    const uint32_t end = NextBlock(band, block, false);
    f(block, end - block);
    block = NextBlock(band, end, true);
  }
}

// Moves a band's row pointers (y0, y1, alpha0, alpha1, cb, cr, line0, line1) one row pair down.
template <class Pointers>
void NextRowPair(Pointers& row, const BandBlocks& band) {
  const size_t rows = 2 * size_t{band.stride};
  row.y0 += rows, row.y1 += rows;
  if (row.alpha0 != nullptr) row.alpha0 += rows, row.alpha1 += rows;
  row.cb += band.chromaStride, row.cr += band.chromaStride;
  row.line0 += 2 * band.pitch, row.line1 += 2 * band.pitch;
}

struct GroupSlot {
  uint32_t granularity;  // log2 of the pixel multiple the routine needs
  GroupRoutine routine;
};

struct EdgeSlot {
  SingleRowRoutine singleRow;
  RowPairRoutine rowPair;
};

// Group slot index: path (plain, packed) x width (normal, double) x variant.
enum GroupVariant : uint32_t { kGroupEven = 0, kGroupOdd = 1, kGroupGray = 2 };
constexpr uint32_t GroupSlotIndex(bool packed, bool doubleWidth, GroupVariant variant) {
  return (packed ? 6u : 0u) + (doubleWidth ? 3u : 0u) + variant;
}

// Display-mode classes: N one pixel per pixel, W pixel doubling, H line doubling, WH both.
enum ModeClass : uint32_t { kClassN = 0, kClassW = 1, kClassH = 2, kClassWH = 3 };
constexpr uint32_t EdgeSlotIndex(ModeClass modeClass, bool gray) {
  return modeClass * 2 + (gray ? 1u : 0u);
}

// Tuning word index, within the doubling words and within the alignment words.
constexpr uint32_t DoublingWordIndex(bool bothDoubled, bool gray, bool packed) {
  return (bothDoubled ? 4u : 0u) + (gray ? 2u : 0u) + (packed ? 1u : 0u);
}
constexpr uint32_t AlignmentWordIndex(bool doubleWidth, bool gray, bool packed) {
  return 8 + (doubleWidth ? 4u : 0u) + (gray ? 2u : 0u) + (packed ? 1u : 0u);
}

struct PixelFamily {
  uint32_t bytesPerPixel;
  GroupSlot groups[12];
  uint32_t tuning[16];  // eight doubling words, then eight alignment words; start at 0
  EdgeSlot edges[8];
  BandRoutine packedBand;  // null: the driver calls the even group routine run by run
};

extern PixelFamily Family32;
extern PixelFamily Family32R;
extern PixelFamily Family32A;
extern PixelFamily Family32RA;
extern PixelFamily Family24;
extern PixelFamily Family24R;
extern PixelFamily Family16;
extern PixelFamily Family4444;
extern PixelFamily Family5551;
extern PixelFamily FamilyYUY2;
extern PixelFamily FamilyUYVY;

}  // namespace vexa
