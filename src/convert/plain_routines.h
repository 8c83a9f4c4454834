// Table-path routines, written once for every family and instantiated per family.
#pragma once

#include <cstdint>

#include "convert/conversion_context.h"
#include "convert/pixel_traits.h"

namespace vexa {

// Chroma index, relative to the current chroma position, of pixel i of a run from column x.
inline uint32_t ChromaIndex(uint32_t x, uint32_t i) {
  return ((x & 1) + i) / 2;
}

inline void AdvanceChroma(ConversionContext& c, uint32_t steps) {
  c.cb += steps;
  c.cr += steps;
}

// Stores one computed pixel: twice side by side for pixel doubling, also one base pitch below
// for line doubling.
template <uint32_t kBytes, bool kWide, bool kTall>
inline void PutPixel([[maybe_unused]] const ConversionContext& c, uint8_t* destination,
                     uint32_t value) {
  StorePixel<kBytes>(destination, value);
  if (kWide) StorePixel<kBytes>(destination + kBytes, value);
  if (kTall) {
    StorePixel<kBytes>(destination + c.basePitch, value);
    if (kWide) StorePixel<kBytes>(destination + c.basePitch + kBytes, value);
  }
}

template <class F, bool kGray>
inline uint32_t PixelValue(const ChromaSums& sums, uint8_t y, const uint8_t* alpha, uint32_t i) {
  const uint8_t a = F::kAlpha ? alpha[i] : 0;
  return kGray ? F::Gray(y, a) : F::Colour(y, sums, a);
}

template <class F, bool kWide>
inline void AdvanceRows(ConversionContext& c, uint32_t n, bool bothRows) {
  c.y0 += n;
  c.line0 += n * F::kBytes * (kWide ? 2 : 1);
  // Routines shared with the alpha families keep the alpha rows in step without reading them.
  if (c.alpha0 != nullptr) c.alpha0 += n;
  if (bothRows) {
    c.y1 += n;
    c.line1 += n * F::kBytes * (kWide ? 2 : 1);
    if (c.alpha1 != nullptr) c.alpha1 += n;
  }
}

template <class F, bool kWide, bool kTall, bool kGray>
void EdgeSingleRow(ConversionContext& c, uint32_t x, uint32_t n) {
  constexpr uint32_t step = F::kBytes * (kWide ? 2 : 1);
  ChromaSums sums{};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ci = ChromaIndex(x, i);
    if (!kGray) sums = SumsAt(c.cb + ci, c.cr + ci);
    PutPixel<F::kBytes, kWide, kTall>(c, c.line0 + i * step,
                                      PixelValue<F, kGray>(sums, c.y0[i], c.alpha0, i));
  }
  AdvanceRows<F, kWide>(c, n, false);
  AdvanceChroma(c, ChromaIndex(x, n));
}

template <class F, bool kWide, bool kTall, bool kGray>
uint32_t EdgeRowPair(ConversionContext& c, uint32_t n, uint32_t x) {
  constexpr uint32_t step = F::kBytes * (kWide ? 2 : 1);
  ChromaSums sums{};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ci = ChromaIndex(x, i);
    if (!kGray && (i == 0 || ci != ChromaIndex(x, i - 1))) sums = SumsAt(c.cb + ci, c.cr + ci);
    PutPixel<F::kBytes, kWide, kTall>(c, c.line0 + i * step,
                                      PixelValue<F, kGray>(sums, c.y0[i], c.alpha0, i));
    PutPixel<F::kBytes, kWide, kTall>(c, c.line1 + i * step,
                                      PixelValue<F, kGray>(sums, c.y1[i], c.alpha1, i));
  }
  AdvanceRows<F, kWide>(c, n, true);
  AdvanceChroma(c, ChromaIndex(x, n));
  return x + n;
}

// Two equal 16-bit pixels as one word, from the pair tables.
inline uint32_t FieldPair16(uint8_t y, const ChromaSums& s) {
  const int32_t luma = LumaTable[y];
  return RedFieldPairTable[luma + s.red] | GreenFieldPairTable[luma + s.green] |
         BlueFieldPairTable[luma + s.blue];
}

template <class F, bool kWide>
inline void PutGroupPixel(const ConversionContext& c, uint8_t* destination, uint8_t y,
                          const ChromaSums& sums, const uint8_t* alpha, uint32_t i) {
  if constexpr (kWide && F::kBytes == 2 && !F::kAlpha) {
    StorePixel<4>(destination, FieldPair16(y, sums));
  } else {
    PutPixel<F::kBytes, kWide, false>(c, destination, PixelValue<F, false>(sums, y, alpha, i));
  }
}

// kOdd: the run starts at an odd column, whose chroma the pixel before it has already used.
template <class F, bool kWide, bool kOdd>
void PlainColourGroups(ConversionContext& c, uint32_t groups) {
  constexpr uint32_t step = F::kBytes * (kWide ? 2 : 1);
  const uint32_t n = 4 * groups;
  ChromaSums sums = SumsAt(c.cb, c.cr);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ci = ChromaIndex(kOdd ? 1 : 0, i);
    if (i > 0 && ci != ChromaIndex(kOdd ? 1 : 0, i - 1)) sums = SumsAt(c.cb + ci, c.cr + ci);
    PutGroupPixel<F, kWide>(c, c.line0 + i * step, c.y0[i], sums, c.alpha0, i);
    PutGroupPixel<F, kWide>(c, c.line1 + i * step, c.y1[i], sums, c.alpha1, i);
  }
  AdvanceRows<F, kWide>(c, n, true);
  AdvanceChroma(c, 2 * groups);
}

template <class F, bool kWide>
void PlainGrayGroups(ConversionContext& c, uint32_t groups) {
  constexpr uint32_t step = F::kBytes * (kWide ? 2 : 1);
  const uint32_t n = 4 * groups;
  for (uint32_t i = 0; i < n; ++i) {
    if constexpr (kWide && F::kBytes == 2) {
      StorePixel<4>(c.line0 + i * step, Gray16PairTable[c.y0[i]]);
      StorePixel<4>(c.line1 + i * step, Gray16PairTable[c.y1[i]]);
    } else {
      PutPixel<F::kBytes, kWide, false>(c, c.line0 + i * step, F::Gray(c.y0[i], 0));
      PutPixel<F::kBytes, kWide, false>(c, c.line1 + i * step, F::Gray(c.y1[i], 0));
    }
  }
  AdvanceRows<F, kWide>(c, n, true);
  AdvanceChroma(c, 2 * groups);
}

// The sixteen edge routines of a family whose colour and gray pixels come from F and G.
template <class F, class G = F>
constexpr EdgeSlot kEdgeSlots[8] = {
    {EdgeSingleRow<F, false, false, false>, EdgeRowPair<F, false, false, false>},
    {EdgeSingleRow<G, false, false, true>, EdgeRowPair<G, false, false, true>},
    {EdgeSingleRow<F, true, false, false>, EdgeRowPair<F, true, false, false>},
    {EdgeSingleRow<G, true, false, true>, EdgeRowPair<G, true, false, true>},
    {EdgeSingleRow<F, false, true, false>, EdgeRowPair<F, false, true, false>},
    {EdgeSingleRow<G, false, true, true>, EdgeRowPair<G, false, true, true>},
    {EdgeSingleRow<F, true, true, false>, EdgeRowPair<F, true, true, false>},
    {EdgeSingleRow<G, true, true, true>, EdgeRowPair<G, true, true, true>},
};

}  // namespace vexa
