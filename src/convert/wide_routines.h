// 256-bit steps of the packed routines for the most used layouts, compiled for processors that
// have them and chosen at run time; each lane computes exactly what the 128-bit steps compute.
// The steps take the routine's local pointers (y0, y1, alpha0, alpha1, cb, cr, line0, line1).
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "convert/colour_tables.h"
#include "convert/pixel_traits.h"

#define VEXA_WIDE_VECTORS 1
#define VEXA_WIDE __attribute__((target("avx2")))

namespace vexa::wide {

VEXA_WIDE inline __m256i Lanes(uint16_t v) {
  return _mm256_set1_epi16(static_cast<short>(v));
}

struct Term {
  __m256i high, low, sign;
};

VEXA_WIDE inline Term TermOf(int32_t factor) {
  const uint32_t k = static_cast<uint32_t>(factor < 0 ? -factor : factor);
  return {Lanes(static_cast<uint16_t>(k >> 15)), Lanes(static_cast<uint16_t>(k & 0x7FFF)),
          Lanes(factor < 0 ? 0xFFFF : 0)};
}

struct Constants {
  __m256i lumaBias, lumaMultiplier, clampBias, centre;
  Term cbBlue, crGreen, cbGreen, crRed;
  __m128i shifts[6];
};

VEXA_WIDE inline Constants CurrentConstants() {
  const VectorConstantSet& v = VectorConstants;
  Constants k{Lanes(v.lumaBias),
              Lanes(v.lumaMultiplier),
              Lanes(v.clampBias),
              Lanes(128),
              TermOf(ChromaFactors.cbBlue),
              TermOf(ChromaFactors.crGreen),
              TermOf(ChromaFactors.cbGreen),
              TermOf(ChromaFactors.crRed),
              {}};
  for (int i = 0; i < 6; ++i) k.shifts[i] = _mm_cvtsi32_si128(static_cast<int>(v.fieldShifts[i]));
  return k;
}

// The chroma-table value trunc((s - 128) x factor / 32768) per lane, as the 128-bit steps.
VEXA_WIDE inline __m256i ChromaTermOf(const Constants& k, __m256i s, const Term& t) {
  const __m256i d = _mm256_sub_epi16(s, k.centre);
  const __m256i negative = _mm256_srai_epi16(d, 15);
  const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(d, negative), negative);
  const __m256i m = _mm256_add_epi16(_mm256_mullo_epi16(magnitude, t.high),
                                     _mm256_mulhi_epu16(_mm256_slli_epi16(magnitude, 1), t.low));
  const __m256i sign = _mm256_xor_si256(negative, t.sign);
  return _mm256_sub_epi16(_mm256_xor_si256(m, sign), sign);
}

VEXA_WIDE inline __m256i Clamp(__m256i v, __m256i bias) {
  return _mm256_subs_epu16(_mm256_adds_epi16(v, bias), bias);
}

struct Channels {
  __m256i blue, green, red, alpha;
};

// Pixels whose 16-bit lanes hold [0..7 | 16..23] (half 0) or [8..15 | 24..31] (half 1) of a
// 32-pixel step, as the in-lane unpacks leave them.
VEXA_WIDE inline Channels ChannelsOf(const Constants& k, __m256i y, __m256i blue, __m256i green,
                                     __m256i red, __m256i alpha) {
  const __m256i luma =
      _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_subs_epu16(y, k.lumaBias), 2), k.lumaMultiplier);
  return {Clamp(_mm256_add_epi16(luma, blue), k.clampBias),
          Clamp(_mm256_add_epi16(luma, green), k.clampBias),
          Clamp(_mm256_add_epi16(luma, red), k.clampBias), alpha};
}

VEXA_WIDE inline void Store(uint8_t* d, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

// 32-bit pixels: channel bytes in order, alpha on top.
template <bool kReversed>
struct Rgb32 {
  static constexpr uint32_t kBytes = 4;
  VEXA_WIDE static void Words(const Channels& c, __m256i& w0, __m256i& w1) {
    const __m256i low = _mm256_or_si256(kReversed ? c.red : c.blue, _mm256_slli_epi16(c.green, 8));
    const __m256i high = _mm256_or_si256(kReversed ? c.blue : c.red, _mm256_slli_epi16(c.alpha, 8));
    w0 = _mm256_unpacklo_epi16(low, high);
    w1 = _mm256_unpackhi_epi16(low, high);
  }
  VEXA_WIDE static void Put(const Constants&, uint8_t* d, const Channels& a, const Channels& b) {
    __m256i p0, p1, q0, q1;
    Words(a, p0, p1);
    Words(b, q0, q1);
    Store(d, _mm256_permute2x128_si256(p0, p1, 0x20));
    Store(d + 32, _mm256_permute2x128_si256(q0, q1, 0x20));
    Store(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
    Store(d + 96, _mm256_permute2x128_si256(q0, q1, 0x31));
  }
};

// 16-bit fields of the current packing, with the alpha bits of the kind.
template <Alpha16 kKind>
struct Fields16 {
  static constexpr uint32_t kBytes = 2;
  VEXA_WIDE static __m256i Field(__m256i v, __m128i right, __m128i left) {
    return _mm256_sll_epi16(_mm256_srl_epi16(v, right), left);
  }
  VEXA_WIDE static __m256i Pixels(const Constants& k, const Channels& c) {
    __m256i p = _mm256_or_si256(_mm256_or_si256(Field(c.blue, k.shifts[0], k.shifts[1]),
                                                Field(c.green, k.shifts[2], k.shifts[3])),
                                Field(c.red, k.shifts[4], k.shifts[5]));
    if constexpr (kKind == Alpha16::kFour) {
      p = _mm256_or_si256(p, _mm256_slli_epi16(_mm256_and_si256(c.alpha, Lanes(0xF0)), 8));
    } else if constexpr (kKind == Alpha16::kOne) {
      p = _mm256_or_si256(p, _mm256_slli_epi16(_mm256_and_si256(c.alpha, Lanes(0x80)), 8));
    }
    return p;
  }
  VEXA_WIDE static void Put(const Constants& k, uint8_t* d, const Channels& a, const Channels& b) {
    const __m256i p = Pixels(k, a), q = Pixels(k, b);
    Store(d, _mm256_permute2x128_si256(p, q, 0x20));
    Store(d + 32, _mm256_permute2x128_si256(p, q, 0x31));
  }
};

VEXA_WIDE inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Normal-width colour from an even column, 32 pixels a step, with the constants given; returns
// the pixels left over.
template <class L, bool kAlpha, class Pointers>
VEXA_WIDE uint32_t ColourSteps(const Constants& k, Pointers& pointers, uint32_t pixels) {
  Pointers c = pointers;  // a local copy: stores to the destination cannot change it
  const __m256i zero = _mm256_setzero_si256();
  for (; pixels >= 32; pixels -= 32) {
    const __m256i cb = Widen(c.cb), cr = Widen(c.cr);
    const __m256i blue = ChromaTermOf(k, cb, k.cbBlue);
    const __m256i green =
        _mm256_add_epi16(ChromaTermOf(k, cb, k.cbGreen), ChromaTermOf(k, cr, k.crGreen));
    const __m256i red = ChromaTermOf(k, cr, k.crRed);
    const __m256i chroma[2][3] = {
        {_mm256_unpacklo_epi16(blue, blue), _mm256_unpacklo_epi16(green, green),
         _mm256_unpacklo_epi16(red, red)},
        {_mm256_unpackhi_epi16(blue, blue), _mm256_unpackhi_epi16(green, green),
         _mm256_unpackhi_epi16(red, red)}};
    const uint8_t* rows[2] = {c.y0, c.y1};
    const uint8_t* alphas[2] = {c.alpha0, c.alpha1};
    uint8_t* lines[2] = {c.line0, c.line1};
    for (int r = 0; r < 2; ++r) {
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r]));
      __m256i a = zero;
      if (kAlpha) a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphas[r]));
      Channels half[2];
      for (int h = 0; h < 2; ++h) {
        const __m256i yh = h == 0 ? _mm256_unpacklo_epi8(y, zero) : _mm256_unpackhi_epi8(y, zero);
        const __m256i ah = h == 0 ? _mm256_unpacklo_epi8(a, zero) : _mm256_unpackhi_epi8(a, zero);
        half[h] = ChannelsOf(k, yh, chroma[h][0], chroma[h][1], chroma[h][2], ah);
      }
      L::Put(k, lines[r], half[0], half[1]);
    }
    c.y0 += 32, c.y1 += 32, c.cb += 16, c.cr += 16;
    if (kAlpha) c.alpha0 += 32, c.alpha1 += 32;
    c.line0 += 32 * L::kBytes, c.line1 += 32 * L::kBytes;
  }
  pointers = c;
  return pixels;
}

template <class L, bool kAlpha, class Pointers>
VEXA_WIDE uint32_t ColourRun(Pointers& pointers, uint32_t pixels) {
  return ColourSteps<L, kAlpha>(CurrentConstants(), pointers, pixels);
}

// Normal-width packed YUV colour, 32 pixels a step; returns the pixels left over. One row after
// the other: each row is then one stream in and one out (the chroma, read twice, comes from the
// cache the second time), which keeps up better with frames that come from memory.
template <bool kUyvy, class Pointers>
VEXA_WIDE uint32_t YuvRun(Pointers& pointers, uint32_t pixels) {
  const uint32_t steps = pixels / 32;
  for (int r = 0; r < 2; ++r) {
    const uint8_t* y = r == 0 ? pointers.y0 : pointers.y1;
    uint8_t* line = r == 0 ? pointers.line0 : pointers.line1;
    for (uint32_t i = 0; i < steps; ++i) {
      const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pointers.cb + 16 * i));
      const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pointers.cr + 16 * i));
      const __m256i chroma =
          _mm256_set_m128i(_mm_unpackhi_epi8(cb, cr), _mm_unpacklo_epi8(cb, cr));
      const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32 * i));
      const __m256i low =
          kUyvy ? _mm256_unpacklo_epi8(chroma, luma) : _mm256_unpacklo_epi8(luma, chroma);
      const __m256i high =
          kUyvy ? _mm256_unpackhi_epi8(chroma, luma) : _mm256_unpackhi_epi8(luma, chroma);
      Store(line + 64 * i, _mm256_permute2x128_si256(low, high, 0x20));
      Store(line + 64 * i + 32, _mm256_permute2x128_si256(low, high, 0x31));
    }
  }
  pointers.y0 += 32 * steps, pointers.y1 += 32 * steps;
  pointers.cb += 16 * steps, pointers.cr += 16 * steps;
  pointers.line0 += 64 * steps, pointers.line1 += 64 * steps;
  return pixels - 32 * steps;
}

}  // namespace vexa::wide

#endif
