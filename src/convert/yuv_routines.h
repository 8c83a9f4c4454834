// Routines of the packed-YUV families: no colour arithmetic, whole pixel pairs from an even
// column. kUyvy orders each pair Cb, Y0, Cr, Y1 instead of Y0, Cb, Y1, Cr.
#pragma once

#include <cstdint>

#include "convert/conversion_context.h"
#include "convert/packed_routines.h"
#include "convert/pixel_traits.h"
#include "convert/plain_routines.h"

namespace vexa {

// Byte 0 of the pair sits in the lowest bits, as a little-endian store needs. With y0 = 16, y1 =
// 235 and both chroma values 128 the word is 0x80EB8010, or 0xEB801080 for kUyvy.
template <bool kUyvy>
inline uint32_t PairWord(uint32_t y0, uint32_t y1, uint32_t cb, uint32_t cr) {
  return kUyvy ? (cb | y0 << 8 | cr << 16 | y1 << 24) : (y0 | cb << 8 | y1 << 16 | cr << 24);
}

// The pairs of one row: kWide turns every column into a pair of its own, otherwise columns
// 2k and 2k + 1 share one. chroma points at the chroma of the first column.
template <bool kUyvy, bool kWide, bool kGray>
inline void PutPairs(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t x,
                     uint32_t columns, uint32_t pairs) {
  for (uint32_t k = 0; k < (kWide ? columns : pairs); ++k) {
    // Doubled columns have to look up their chroma from x, since two neighbours share a sample;
    // undoubled pairs take sample k directly and ignore x. With kGray neither chroma plane is
    // read.
    const uint32_t ci = kWide ? ChromaIndex(x, k) : k;
    const uint32_t u = kGray ? 128 : cb[ci], v = kGray ? 128 : cr[ci];
    const uint32_t word =
        kWide ? PairWord<kUyvy>(y[k], y[k], u, v) : PairWord<kUyvy>(y[2 * k], y[2 * k + 1], u, v);
    StorePixel<4>(d + 4 * k, word);
  }
}

template <bool kUyvy, bool kWide, bool kTall, bool kGray>
inline void PutPairRows(ConversionContext& c, uint8_t* line, const uint8_t* y, uint32_t x,
                        uint32_t n, uint32_t pairs) {
  PutPairs<kUyvy, kWide, kGray>(line, y, c.cb, c.cr, x, n, pairs);
  // The repeated row reads the same luma and chroma again, so the callers may advance their
  // pointers only after this returns.
  if (kTall) PutPairs<kUyvy, kWide, kGray>(line + c.basePitch, y, c.cb, c.cr, x, n, pairs);
}

// A single row ends after its last whole pair.
template <bool kUyvy, bool kWide, bool kTall, bool kGray>
void YuvSingleRow(ConversionContext& c, uint32_t x, uint32_t n) {
  // Halving rounds down: n = 5 stores 2 pairs, 8 bytes. With kWide the pair count is ignored and
  // all 5 columns are stored, 20 bytes.
  PutPairRows<kUyvy, kWide, kTall, kGray>(c, c.line0, c.y0, x, n, n / 2);
  c.y0 += n;
  c.line0 += 2 * n * (kWide ? 2 : 1);
  AdvanceChroma(c, ChromaIndex(x, n));
}

// A row pair ends with a whole pair even when n is odd.
template <bool kUyvy, bool kWide, bool kTall, bool kGray>
uint32_t YuvRowPair(ConversionContext& c, uint32_t n, uint32_t x) {
  // Both rows are written from the same chroma, which moves on only after the second. Rounding up
  // makes n = 5 store 3 pairs, so the last pair takes its second luma from the column after the
  // run.
  PutPairRows<kUyvy, kWide, kTall, kGray>(c, c.line0, c.y0, x, n, (n + 1) / 2);
  PutPairRows<kUyvy, kWide, kTall, kGray>(c, c.line1, c.y1, x, n, (n + 1) / 2);
  c.y0 += n;
  c.y1 += n;
  c.line0 += 2 * n * (kWide ? 2 : 1);
  c.line1 += 2 * n * (kWide ? 2 : 1);
  AdvanceChroma(c, ChromaIndex(x, n));
  return x + n;
}

// Handles two rows in groups of four columns, starting at an even column, hence x = 0. Three
// groups are 12 columns: 6 chroma samples and 24 bytes per row, or 48 with kWide.
template <bool kUyvy, bool kWide, bool kGray>
void PlainYuvGroups(ConversionContext& c, uint32_t groups) {
  const uint32_t n = 4 * groups;
  PutPairs<kUyvy, kWide, kGray>(c.line0, c.y0, c.cb, c.cr, 0, n, n / 2);
  PutPairs<kUyvy, kWide, kGray>(c.line1, c.y1, c.cb, c.cr, 0, n, n / 2);
  c.y0 += n;
  c.y1 += n;
  c.line0 += 2 * n * (kWide ? 2 : 1);
  c.line1 += 2 * n * (kWide ? 2 : 1);
  AdvanceChroma(c, 2 * groups);
}

// The index is a bit set: 1 for kGray, 2 for kWide, 4 for kTall. Entry 5 is therefore tall and
// gray; a reordering would pick the wrong routine without any compile error.
template <bool kUyvy>
constexpr EdgeSlot kYuvEdgeSlots[8] = {
    {YuvSingleRow<kUyvy, false, false, false>, YuvRowPair<kUyvy, false, false, false>},
    {YuvSingleRow<kUyvy, false, false, true>, YuvRowPair<kUyvy, false, false, true>},
    {YuvSingleRow<kUyvy, true, false, false>, YuvRowPair<kUyvy, true, false, false>},
    {YuvSingleRow<kUyvy, true, false, true>, YuvRowPair<kUyvy, true, false, true>},
    {YuvSingleRow<kUyvy, false, true, false>, YuvRowPair<kUyvy, false, true, false>},
    {YuvSingleRow<kUyvy, false, true, true>, YuvRowPair<kUyvy, false, true, true>},
    {YuvSingleRow<kUyvy, true, true, false>, YuvRowPair<kUyvy, true, true, false>},
    {YuvSingleRow<kUyvy, true, true, true>, YuvRowPair<kUyvy, true, true, true>},
};

#if defined(__SSE2__)

namespace packed {

template <bool kUyvy>
inline __m128i Interleave(__m128i y, __m128i chroma, bool high) {
  if (high) return kUyvy ? _mm_unpackhi_epi8(chroma, y) : _mm_unpackhi_epi8(y, chroma);
  return kUyvy ? _mm_unpacklo_epi8(chroma, y) : _mm_unpacklo_epi8(y, chroma);
}

// kPixels columns of one row from luma bytes; chroma holds the Cb, Cr byte pairs of the
// columns' pairs.
template <bool kUyvy, bool kWide, uint32_t kPixels>
inline void StorePairs(uint8_t* d, __m128i luma, __m128i chroma) {
  if (kWide) {
    // Every column its own pair: four columns per 16 bytes.
    for (uint32_t part = 0; part < kPixels / 4; ++part) {
      // Parts 0 and 1 come from the low eight lumas, 2 and 3 from the high eight, and the low bit
      // of part picks the half of the doubled bytes. Part 1 yields columns 4 to 7, each luma
      // twice, with chroma samples 2, 2, 3, 3.
      const __m128i doubled =
          part < 2 ? _mm_unpacklo_epi8(luma, luma) : _mm_unpackhi_epi8(luma, luma);
      const __m128i pairs =
          part < 2 ? _mm_unpacklo_epi16(chroma, chroma) : _mm_unpackhi_epi16(chroma, chroma);
      StoreBytes<16>(d + 16 * part, Interleave<kUyvy>(doubled, pairs, (part & 1) != 0));
    }
  } else if constexpr (kPixels == 16) {
    StoreBytes<16>(d, Interleave<kUyvy>(luma, chroma, false));
    StoreBytes<16>(d + 16, Interleave<kUyvy>(luma, chroma, true));
  } else {
    StoreBytes<kPixels * 2>(d, Interleave<kUyvy>(luma, chroma, false));
  }
}

template <bool kUyvy, bool kWide, bool kGray, uint32_t kPixels>
inline void YuvStep(Cursor& c, __m128i neutral) {
  // One chroma vector serves both rows. Each plane gives kPixels / 2 samples, interleaved to Cb,
  // Cr so that a 16-bit lane holds the chroma of one pair.
  const __m128i chroma =
      kGray ? neutral
            : _mm_unpacklo_epi8(LoadBytes<kPixels / 2>(c.cb), LoadBytes<kPixels / 2>(c.cr));
  StorePairs<kUyvy, kWide, kPixels>(c.line0, LoadBytes<kPixels>(c.y0), chroma);
  StorePairs<kUyvy, kWide, kPixels>(c.line1, LoadBytes<kPixels>(c.y1), chroma);
  Advance(c, kPixels, kPixels * 2 * (kWide ? 2 : 1));
}

// pixels must be a multiple of four, because the last step stores four columns for whatever
// remains. 28 runs as 16 + 8 + 4.
template <bool kUyvy, bool kWide, bool kGray>
inline void YuvSteps(Cursor& c, __m128i neutral, uint32_t pixels) {
  for (; pixels >= 16; pixels -= 16) YuvStep<kUyvy, kWide, kGray, 16>(c, neutral);
  for (; pixels >= 8; pixels -= 8) YuvStep<kUyvy, kWide, kGray, 8>(c, neutral);
  if (pixels != 0) YuvStep<kUyvy, kWide, kGray, 4>(c, neutral);
}

}  // namespace packed

template <bool kUyvy, bool kWide, bool kGray>
void PackedYuvGroups(ConversionContext& context, uint32_t groups) {
  const __m128i neutral = packed::Lanes(VectorConstants.chromaNeutral);
  packed::Cursor c(context);
  uint32_t pixels = 4 * groups;
#if defined(VEXA_WIDE_VECTORS)
  // Only the undoubled colour form has a 256-bit run. It returns the count still to be done, which
  // the narrower steps below finish from where the cursor stands.
  if constexpr (!kWide && !kGray) {
    if (pixels >= 32 && context.wideVectors) pixels = wide::YuvRun<kUyvy>(c, pixels);
  }
#endif
  packed::YuvSteps<kUyvy, kWide, kGray>(c, neutral, pixels);
  c.Return(context);
}

// Colour only and without doubling. The 256-bit path takes over the whole band, remainders
// included, so nothing may follow it here; otherwise each run goes through the same steps as the
// groups.
template <bool kUyvy>
void PackedYuvBand(ConversionContext& context, const BandBlocks& band) {
#if defined(VEXA_WIDE_VECTORS)
  if (context.wideVectors) {
    wide::RunBand(wide::YuvKernel<kUyvy>{}, packed::Cursor(context), band);
    return;
  }
#endif
  const __m128i neutral = packed::Lanes(VectorConstants.chromaNeutral);
  packed::ForEachBandRun(context, band, 2, [&](packed::Cursor& c, uint32_t pixels) {
    packed::YuvSteps<kUyvy, false, false>(c, neutral, pixels);
  });
}

#else

template <bool kUyvy, bool kWide, bool kGray>
void PackedYuvGroups(ConversionContext& c, uint32_t groups) {
  PlainYuvGroups<kUyvy, kWide, kGray>(c, groups);
}
// Without SSE2 there is no band routine, so this must be tested for null before it is called.
template <bool kUyvy>
constexpr BandRoutine PackedYuvBand = nullptr;

#endif

}  // namespace vexa
