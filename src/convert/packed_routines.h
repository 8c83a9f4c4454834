// Packed-lane routines: 16-bit lanes with saturating arithmetic, eight pixels per step. On a
// processor without the vector instructions they forward to the table path.
#pragma once

#include <cstdint>
#include <cstring>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/pixel_traits.h"
#include "convert/plain_routines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

// Destination layouts of the packed routines; Plain names the table-path twin.
template <uint32_t kBytesPerPixel, bool kReversed, bool kWithAlpha>
struct PackedRgb {
  using Plain = RgbPixel<kBytesPerPixel, kReversed, kWithAlpha>;
};
template <Alpha16 kKind>
struct Packed16 {
  using Plain = Pixel16<kKind>;
};

#if defined(__SSE2__)

namespace packed {

inline __m128i Lanes(uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }

// kCount bytes (at most 8) widened to 16-bit lanes; reads nothing beyond them.
template <uint32_t kCount>
inline __m128i LoadLanes(const uint8_t* p) {
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, kCount);
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bytes)),
                           _mm_setzero_si128());
}

template <uint32_t kCount>
inline __m128i LoadBytes(const uint8_t* p) {
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, kCount);
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bytes));
}

template <uint32_t kCount>
inline void StoreBytes(uint8_t* p, __m128i v) {
  if constexpr (kCount == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    static_assert(kCount == 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// Y' = ((max(y - 16, 0) x 4) x 19077) >> 16, no upper clamp.
inline __m128i Luma(__m128i y) {
  return _mm_mulhi_epi16(_mm_slli_epi16(_mm_subs_epu16(y, Lanes(VectorConstants.lumaBias)), 2),
                         Lanes(VectorConstants.lumaMultiplier));
}

// Clamps a lane to 0..255: saturating signed add, then saturating unsigned subtract.
inline __m128i Clamp(__m128i v, uint16_t bias) {
  const __m128i b = Lanes(bias);
  return _mm_subs_epu16(_mm_adds_epi16(v, b), b);
}

// trunc(d x factor / 32768) per lane for d = s - 128, the value of the chroma tables.
struct ChromaTerm {
  __m128i high, low, sign;
};

inline ChromaTerm TermOf(int32_t factor) {
  const uint32_t k = static_cast<uint32_t>(factor < 0 ? -factor : factor);
  return {Lanes(static_cast<uint16_t>(k >> 15)), Lanes(static_cast<uint16_t>(k & 0x7FFF)),
          Lanes(factor < 0 ? 0xFFFF : 0)};
}

struct Factors {
  ChromaTerm cbBlue, crGreen, cbGreen, crRed;
};

inline Factors CurrentFactors() {
  return {TermOf(ChromaFactors.cbBlue), TermOf(ChromaFactors.crGreen),
          TermOf(ChromaFactors.cbGreen), TermOf(ChromaFactors.crRed)};
}

struct Centred {
  __m128i magnitude, doubled, negative;
};

inline Centred Centre(__m128i s) {
  const __m128i d = _mm_sub_epi16(s, Lanes(128));
  const __m128i negative = _mm_srai_epi16(d, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, negative), negative);
  return {magnitude, _mm_slli_epi16(magnitude, 1), negative};
}

// floor(|d| x k / 32768) = |d| x (k >> 15) + ((2|d| x (k & 0x7FFF)) >> 16), then the sign.
inline __m128i Term(const Centred& d, const ChromaTerm& t) {
  const __m128i m =
      _mm_add_epi16(_mm_mullo_epi16(d.magnitude, t.high), _mm_mulhi_epu16(d.doubled, t.low));
  const __m128i sign = _mm_xor_si128(d.negative, t.sign);
  return _mm_sub_epi16(_mm_xor_si128(m, sign), sign);
}

// Chroma lanes [c0, c0, c1, c1, ...] from an even column, [c0, c1, c1, c2, ...] from an odd one.
template <bool kOdd>
inline __m128i Spread(__m128i t) {
  const __m128i low = _mm_unpacklo_epi16(t, t);
  if (!kOdd) return low;
  return _mm_or_si128(_mm_srli_si128(low, 2), _mm_slli_si128(_mm_unpackhi_epi16(t, t), 14));
}

struct PixelChroma {
  __m128i blue, green, red;
};

template <uint32_t kPixels, bool kOdd>
inline PixelChroma ChromaOf(const Factors& f, const uint8_t* cb, const uint8_t* cr) {
  constexpr uint32_t count = kPixels / 2 + (kOdd ? 1 : 0);
  const Centred b = Centre(LoadLanes<count>(cb));
  const Centred r = Centre(LoadLanes<count>(cr));
  return {Spread<kOdd>(Term(b, f.cbBlue)),
          Spread<kOdd>(_mm_add_epi16(Term(b, f.cbGreen), Term(r, f.crGreen))),
          Spread<kOdd>(Term(r, f.crRed))};
}

struct PixelChannels {
  __m128i blue, green, red, alpha;
};

template <uint32_t kPixels, bool kAlpha>
inline PixelChannels ChannelsOf(const PixelChroma& chroma, const uint8_t* y,
                                const uint8_t* alpha) {
  const __m128i luma = Luma(LoadLanes<kPixels>(y));
  const uint16_t bias = VectorConstants.clampBias;
  return {Clamp(_mm_add_epi16(luma, chroma.blue), bias),
          Clamp(_mm_add_epi16(luma, chroma.green), bias),
          Clamp(_mm_add_epi16(luma, chroma.red), bias),
          kAlpha ? LoadLanes<kPixels>(alpha) : _mm_setzero_si128()};
}

// Stores 32-bit pixel words p0 (pixels 0..3) and p1 (4..7), each twice when doubling.
template <uint32_t kPixels, bool kWide>
inline void Store32(uint8_t* d, __m128i p0, __m128i p1) {
  if (kWide) {
    StoreBytes<16>(d, _mm_unpacklo_epi32(p0, p0));
    StoreBytes<16>(d + 16, _mm_unpackhi_epi32(p0, p0));
    if (kPixels == 8) {
      StoreBytes<16>(d + 32, _mm_unpacklo_epi32(p1, p1));
      StoreBytes<16>(d + 48, _mm_unpackhi_epi32(p1, p1));
    }
  } else {
    StoreBytes<16>(d, p0);
    if (kPixels == 8) StoreBytes<16>(d + 16, p1);
  }
}

// Keeps the low three bytes of each 32-bit pixel word, end to end.
template <uint32_t kPixels, bool kWide>
inline void Store24(uint8_t* d, __m128i p0, __m128i p1) {
  uint32_t words[8];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words), p0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4), p1);
  for (uint32_t i = 0; i < kPixels; ++i) {
    for (uint32_t k = 0; k < (kWide ? 2u : 1u); ++k) std::memcpy(d, &words[i], 3), d += 3;
  }
}

// Stores 16-bit pixels (lanes 0..kPixels-1), each twice when doubling.
template <uint32_t kPixels, bool kWide>
inline void Store16(uint8_t* d, __m128i pixels) {
  if (kWide) {
    StoreBytes<16>(d, _mm_unpacklo_epi16(pixels, pixels));
    if (kPixels == 8) StoreBytes<16>(d + 16, _mm_unpackhi_epi16(pixels, pixels));
  } else {
    StoreBytes<kPixels * 2>(d, pixels);
  }
}

template <uint32_t kBytes, bool kReversed, bool kAlpha, uint32_t kPixels, bool kWide>
inline void StoreRgb(uint8_t* d, const PixelChannels& c) {
  const __m128i low = _mm_or_si128(kReversed ? c.red : c.blue, _mm_slli_epi16(c.green, 8));
  const __m128i high = _mm_or_si128(kReversed ? c.blue : c.red, _mm_slli_epi16(c.alpha, 8));
  const __m128i p0 = _mm_unpacklo_epi16(low, high), p1 = _mm_unpackhi_epi16(low, high);
  if constexpr (kBytes == 4) {
    Store32<kPixels, kWide>(d, p0, p1);
  } else {
    Store24<kPixels, kWide>(d, p0, p1);
  }
}

inline __m128i Field(__m128i channel, uint32_t right, uint32_t left) {
  return _mm_sll_epi16(_mm_srl_epi16(channel, _mm_cvtsi32_si128(static_cast<int>(right))),
                       _mm_cvtsi32_si128(static_cast<int>(left)));
}

template <Alpha16 kKind, uint32_t kPixels, bool kWide>
inline void StoreFields(uint8_t* d, const PixelChannels& c) {
  const uint32_t* s = VectorConstants.fieldShifts;
  __m128i pixels = _mm_or_si128(_mm_or_si128(Field(c.blue, s[0], s[1]), Field(c.green, s[2], s[3])),
                                Field(c.red, s[4], s[5]));
  if constexpr (kKind == Alpha16::kFour) {
    pixels = _mm_or_si128(pixels, _mm_slli_epi16(_mm_and_si128(c.alpha, Lanes(0xF0)), 8));
  } else if constexpr (kKind == Alpha16::kOne) {
    pixels = _mm_or_si128(pixels, _mm_slli_epi16(_mm_and_si128(c.alpha, Lanes(0x80)), 8));
  }
  Store16<kPixels, kWide>(d, pixels);
}

template <class P, uint32_t kPixels, bool kWide>
struct Store;
template <uint32_t kBytes, bool kReversed, bool kAlpha, uint32_t kPixels, bool kWide>
struct Store<PackedRgb<kBytes, kReversed, kAlpha>, kPixels, kWide> {
  static constexpr uint32_t kPixelBytes = kBytes;
  static constexpr bool kHasAlpha = kAlpha;
  static void Put(uint8_t* d, const PixelChannels& c) {
    StoreRgb<kBytes, kReversed, kAlpha, kPixels, kWide>(d, c);
  }
};
template <Alpha16 kKind, uint32_t kPixels, bool kWide>
struct Store<Packed16<kKind>, kPixels, kWide> {
  static constexpr uint32_t kPixelBytes = 2;
  static constexpr bool kHasAlpha = kKind != Alpha16::kNone;
  static void Put(uint8_t* d, const PixelChannels& c) { StoreFields<kKind, kPixels, kWide>(d, c); }
};

inline void Advance(ConversionContext& c, uint32_t pixels, uint32_t destinationBytes) {
  c.y0 += pixels;
  c.y1 += pixels;
  if (c.alpha0 != nullptr) {
    c.alpha0 += pixels;
    c.alpha1 += pixels;
  }
  c.line0 += destinationBytes;
  c.line1 += destinationBytes;
  AdvanceChroma(c, pixels / 2);
}

template <class P, bool kWide, bool kOdd, uint32_t kPixels>
inline void ColourStep(ConversionContext& c, const Factors& f) {
  using S = Store<P, kPixels, kWide>;
  const PixelChroma chroma = ChromaOf<kPixels, kOdd>(f, c.cb, c.cr);
  S::Put(c.line0, ChannelsOf<kPixels, S::kHasAlpha>(chroma, c.y0, c.alpha0));
  S::Put(c.line1, ChannelsOf<kPixels, S::kHasAlpha>(chroma, c.y1, c.alpha1));
  Advance(c, kPixels, kPixels * S::kPixelBytes * (kWide ? 2 : 1));
}

// Gray levels of eight pixels as 16-bit lanes.
inline __m128i Gray8(const uint8_t* y) {
  return Clamp(Luma(LoadLanes<8>(y)), VectorConstants.clampBias);
}

// Eight gray levels into four 32-bit pixels each of two registers.
inline void GrayWords(__m128i levels, __m128i& p0, __m128i& p1) {
  const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(VectorConstants.grayReplication4));
  const __m128i multipliers = _mm_unpacklo_epi64(m, m);
  p0 = _mm_mullo_epi16(_mm_unpacklo_epi16(levels, levels), multipliers);
  p1 = _mm_mullo_epi16(_mm_unpackhi_epi16(levels, levels), multipliers);
}

// Eight gray levels into 24 bytes: each 64-bit lane holds 0, a, a, a, b, b, b, 0, shifted down one
// byte and packed end to end in three 64-bit stores.
inline void StoreGray24(uint8_t* d, __m128i levels) {
  const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(VectorConstants.grayReplication3));
  const __m128i multipliers = _mm_unpacklo_epi64(m, m);
  uint64_t w[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w),
                   _mm_srli_epi64(_mm_mullo_epi16(_mm_unpacklo_epi16(levels, levels), multipliers), 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 2),
                   _mm_srli_epi64(_mm_mullo_epi16(_mm_unpackhi_epi16(levels, levels), multipliers), 8));
  const uint64_t out[3] = {w[0] | w[1] << 48, w[1] >> 16 | w[2] << 32, w[2] >> 32 | w[3] << 16};
  std::memcpy(d, out, 24);
}

template <uint32_t kBytes>
inline void StoreGrayRgb(uint8_t* d, __m128i levels) {
  if constexpr (kBytes == 4) {
    __m128i p0, p1;
    GrayWords(levels, p0, p1);
    Store32<8, false>(d, p0, p1);
  } else {
    StoreGray24(d, levels);
  }
}

}  // namespace packed

template <class P, bool kWide, bool kOdd>
void PackedColourGroups(ConversionContext& c, uint32_t groups) {
  const packed::Factors f = packed::CurrentFactors();
  uint32_t pixels = 4 * groups;
  for (; pixels >= 8; pixels -= 8) packed::ColourStep<P, kWide, kOdd, 8>(c, f);
  if (pixels != 0) packed::ColourStep<P, kWide, kOdd, 4>(c, f);
}

// RGB gray, eight pixels per pass (an even number of groups).
template <uint32_t kBytes, bool kWide>
void PackedGrayRgbGroups(ConversionContext& c, uint32_t groups) {
  for (uint32_t pass = 0; pass < groups / 2; ++pass) {
    const __m128i l0 = packed::Gray8(c.y0), l1 = packed::Gray8(c.y1);
    if (kWide) {
      packed::StoreGrayRgb<kBytes>(c.line0, _mm_unpacklo_epi16(l0, l0));
      packed::StoreGrayRgb<kBytes>(c.line0 + 8 * kBytes, _mm_unpackhi_epi16(l0, l0));
      packed::StoreGrayRgb<kBytes>(c.line1, _mm_unpacklo_epi16(l1, l1));
      packed::StoreGrayRgb<kBytes>(c.line1 + 8 * kBytes, _mm_unpackhi_epi16(l1, l1));
    } else {
      packed::StoreGrayRgb<kBytes>(c.line0, l0);
      packed::StoreGrayRgb<kBytes>(c.line1, l1);
    }
    packed::Advance(c, 8, 8 * kBytes * (kWide ? 2 : 1));
  }
}

namespace packed {

// 16-bit gray: ((y - 16, saturated) x multiplier) >> 16, clamped, times the unit pattern.
template <uint32_t kPixels>
inline __m128i Gray16(const uint8_t* y) {
  const __m128i level =
      _mm_mulhi_epi16(_mm_subs_epu16(LoadLanes<kPixels>(y), Lanes(VectorConstants.lumaBias)),
                      Lanes(VectorConstants.grayMultiplier16));
  return _mm_mullo_epi16(Clamp(level, VectorConstants.grayClampBias16),
                         Lanes(VectorConstants.grayUnitPattern16));
}

template <bool kWide, uint32_t kPixels>
inline void Gray16Step(ConversionContext& c) {
  Store16<kPixels, kWide>(c.line0, Gray16<kPixels>(c.y0));
  Store16<kPixels, kWide>(c.line1, Gray16<kPixels>(c.y1));
  Advance(c, kPixels, kPixels * 2 * (kWide ? 2 : 1));
}

}  // namespace packed

// 16-bit gray, eight pixels per pass (an even number of groups).
template <bool kWide>
void PackedGray16Groups(ConversionContext& c, uint32_t groups) {
  for (uint32_t pass = 0; pass < groups / 2; ++pass) packed::Gray16Step<kWide, 8>(c);
}

#else  // without the vector instructions the packed slots hold the table-path routines

template <class P, bool kWide, bool kOdd>
void PackedColourGroups(ConversionContext& c, uint32_t groups) {
  PlainColourGroups<typename P::Plain, kWide, kOdd>(c, groups);
}
template <uint32_t kBytes, bool kWide>
void PackedGrayRgbGroups(ConversionContext& c, uint32_t groups) {
  PlainGrayGroups<RgbPixel<kBytes, false, false>, kWide>(c, groups);
}
template <bool kWide>
void PackedGray16Groups(ConversionContext& c, uint32_t groups) {
  PlainGrayGroups<Pixel16Plain, kWide>(c, groups);
}

#endif

}  // namespace vexa
