// 256-bit steps of the packed routines for the most used layouts, compiled for processors that
// have them and chosen at run time; each lane computes exactly what the 128-bit steps compute.
// The steps take the routine's local pointers (y0, y1, alpha0, alpha1, cb, cr, line0, line1).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "convert/colour_tables.h"
#include "convert/pixel_family.h"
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

// Each layout's Put writes the pixels of the 128-bit lanes' first halves (a) then second halves
// (b): those of the low lanes to low, of the high lanes to high.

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
  VEXA_WIDE static void Put(const Constants&, uint8_t* low, uint8_t* high, const Channels& a,
                            const Channels& b) {
    __m256i p0, p1, q0, q1;
    Words(a, p0, p1);
    Words(b, q0, q1);
    Store(low, _mm256_permute2x128_si256(p0, p1, 0x20));
    Store(low + 32, _mm256_permute2x128_si256(q0, q1, 0x20));
    Store(high, _mm256_permute2x128_si256(p0, p1, 0x31));
    Store(high + 32, _mm256_permute2x128_si256(q0, q1, 0x31));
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
  VEXA_WIDE static void Put(const Constants& k, uint8_t* low, uint8_t* high, const Channels& a,
                            const Channels& b) {
    const __m256i p = Pixels(k, a), q = Pixels(k, b);
    Store(low, _mm256_permute2x128_si256(p, q, 0x20));
    Store(high, _mm256_permute2x128_si256(p, q, 0x31));
  }
};

VEXA_WIDE inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The chroma contributions of 16 samples, one per lane.
struct ChromaTerms {
  __m256i blue, green, red;
};

VEXA_WIDE inline ChromaTerms TermsOf(const Constants& k, __m256i cb, __m256i cr) {
  return {ChromaTermOf(k, cb, k.cbBlue),
          _mm256_add_epi16(ChromaTermOf(k, cb, k.cbGreen), ChromaTermOf(k, cr, k.crGreen)),
          ChromaTermOf(k, cr, k.crRed)};
}

// The pixels of the lanes' first (h = 0) or second halves, each chroma term spread over two.
template <int h>
VEXA_WIDE inline Channels HalfOf(const Constants& k, const ChromaTerms& t, __m256i y, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  if (h == 0) {
    return ChannelsOf(k, _mm256_unpacklo_epi8(y, zero), _mm256_unpacklo_epi16(t.blue, t.blue),
                      _mm256_unpacklo_epi16(t.green, t.green), _mm256_unpacklo_epi16(t.red, t.red),
                      _mm256_unpacklo_epi8(a, zero));
  }
  return ChannelsOf(k, _mm256_unpackhi_epi8(y, zero), _mm256_unpackhi_epi16(t.blue, t.blue),
                    _mm256_unpackhi_epi16(t.green, t.green), _mm256_unpackhi_epi16(t.red, t.red),
                    _mm256_unpackhi_epi8(a, zero));
}

VEXA_WIDE inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen bytes of row 0 in the low lane, of row 1 in the high lane.
VEXA_WIDE inline __m256i LoadRows(const uint8_t* row0, const uint8_t* row1) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1)), 1);
}

// Eight bytes widened to 16-bit lanes, the same in both 128-bit lanes.
VEXA_WIDE inline __m256i WidenTwice(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(
      _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Sixteen bytes from each of columns a and b (even): a's in the low 128-bit lane, b's in the
// high one; one load when b follows a.
template <bool kApart>
VEXA_WIDE inline __m256i LoadBlocks(const uint8_t* row, size_t a, size_t b) {
  return kApart ? LoadRows(row + a, row + b) : Load(row + a);
}

// The eight chroma samples of each of columns a and b, widened: a's in the low lane.
template <bool kApart>
VEXA_WIDE inline __m256i WidenBlocks(const uint8_t* chroma, size_t a, size_t b) {
  if (!kApart) return Widen(chroma + a / 2);
  return _mm256_cvtepu8_epi16(
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma + a / 2)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma + b / 2))));
}

// 16 pixels of both rows from each of even columns a and b of the pointers' rows, in one step:
// a's in the low 128-bit lanes, b's in the high ones. With b = a + 16, 32 pixels from a.
template <class L, bool kAlpha, bool kApart, class Pointers>
VEXA_WIDE inline void ColourBlocks(const Constants& k, const Pointers& c, size_t a, size_t b) {
  const ChromaTerms t =
      TermsOf(k, WidenBlocks<kApart>(c.cb, a, b), WidenBlocks<kApart>(c.cr, a, b));
  const uint8_t* rows[2] = {c.y0, c.y1};
  const uint8_t* alphas[2] = {c.alpha0, c.alpha1};
  uint8_t* lines[2] = {c.line0, c.line1};
  for (int r = 0; r < 2; ++r) {
    const __m256i y = LoadBlocks<kApart>(rows[r], a, b);
    const __m256i alpha = kAlpha ? LoadBlocks<kApart>(alphas[r], a, b) : _mm256_setzero_si256();
    L::Put(k, lines[r] + a * L::kBytes, lines[r] + b * L::kBytes, HalfOf<0>(k, t, y, alpha),
           HalfOf<1>(k, t, y, alpha));
  }
}

// 16 pixels of both rows from even column x: one row in each 128-bit lane, the eight chroma
// samples in both.
template <class L, bool kAlpha, class Pointers>
VEXA_WIDE inline void ColourStep16(const Constants& k, const Pointers& c, size_t x) {
  const ChromaTerms t = TermsOf(k, WidenTwice(c.cb + x / 2), WidenTwice(c.cr + x / 2));
  const __m256i y = LoadRows(c.y0 + x, c.y1 + x);
  const __m256i a = kAlpha ? LoadRows(c.alpha0 + x, c.alpha1 + x) : _mm256_setzero_si256();
  L::Put(k, c.line0 + x * L::kBytes, c.line1 + x * L::kBytes, HalfOf<0>(k, t, y, a),
         HalfOf<1>(k, t, y, a));
}

VEXA_WIDE inline void FetchAhead(const uint8_t* p, size_t distance = 512) {
  _mm_prefetch(reinterpret_cast<const char*>(p + distance), _MM_HINT_T0);
}

// Normal-width colour from an even column, 32 pixels a step, with the constants given; returns
// the pixels left over. Row 0 of up to 4096 pixels, then row 1 with the chroma terms that row 0
// kept: each row is then one stream in and one out, which keeps up better with frames that come
// from memory than both rows side by side; the planes are fetched a little ahead, and the
// destination's lines 16 lines ahead (about 5% faster with a destination not in the cache).
template <class L, bool kAlpha, class Pointers>
VEXA_WIDE uint32_t ColourSteps(const Constants& k, Pointers& pointers, uint32_t pixels) {
  Pointers c = pointers;              // a local copy: stores to the destination cannot change it
  constexpr uint32_t kStretch = 128;  // steps
  ChromaTerms terms[kStretch];
  const uint32_t steps = pixels / 32;
  for (uint32_t start = 0; start < steps; start += kStretch) {
    const uint32_t count = std::min(kStretch, steps - start);
    for (int r = 0; r < 2; ++r) {
      const uint8_t* row = r == 0 ? c.y0 : c.y1;
      const uint8_t* alphaRow = r == 0 ? c.alpha0 : c.alpha1;
      uint8_t* line = r == 0 ? c.line0 : c.line1;
      for (uint32_t i = 0; i < count; ++i) {
        const size_t x = size_t{32} * (start + i);
        FetchAhead(row + x);
        for (uint32_t b = 0; b < 32 * L::kBytes; b += 64)
          FetchAhead(line + x * L::kBytes + b, 1024);
        if (r == 0) {
          FetchAhead(c.cb + x / 2);
          FetchAhead(c.cr + x / 2);
          terms[i] = TermsOf(k, Widen(c.cb + x / 2), Widen(c.cr + x / 2));
        }
        const __m256i y = Load(row + x);
        const __m256i alpha = kAlpha ? Load(alphaRow + x) : _mm256_setzero_si256();
        L::Put(k, line + x * L::kBytes, line + (x + 16) * L::kBytes,
               HalfOf<0>(k, terms[i], y, alpha), HalfOf<1>(k, terms[i], y, alpha));
      }
    }
  }
  const uint32_t done = 32 * steps;
  c.y0 += done, c.y1 += done, c.cb += done / 2, c.cr += done / 2;
  if (kAlpha) c.alpha0 += done, c.alpha1 += done;
  c.line0 += done * L::kBytes, c.line1 += done * L::kBytes;
  pointers = c;
  return pixels - done;
}

template <class L, bool kAlpha, class Pointers>
VEXA_WIDE uint32_t ColourRun(Pointers& pointers, uint32_t pixels) {
  return ColourSteps<L, kAlpha>(CurrentConstants(), pointers, pixels);
}

// Every changed block of every row pair of a band, all in one loop with the kernel's constants
// held throughout. Where the kernel takes two blocks a step, a changed block and its changed
// neighbour go in one 32-pixel step, and a block without one waits for the next such block of
// the row pair, however far, to share a step; the last alone when none comes. Otherwise one by
// one. row addresses column 0 of the band's first row pair.
template <class Kernel, class Pointers>
VEXA_WIDE void RunBand(const Kernel& kernel, Pointers row, const BandBlocks& band) {
  const uint32_t words = (band.blocks + 63) / 64;
  for (uint32_t pair = 0; pair < band.pairs; ++pair) {
    bool waiting = false;  // for a second block
    size_t first = 0;
    for (uint32_t word = 0; word < words; ++word) {
      for (uint64_t bits = band.marks[word]; bits != 0;) {
        const auto block = static_cast<uint32_t>(std::countr_zero(bits));
        const size_t x = 16 * (64 * size_t{word} + block);
        bits &= bits - 1;
        if constexpr (!Kernel::kTwoBlocks) {
          kernel.Step16(row, x);
        } else if (((bits >> block) & 2) != 0) {
          kernel.template StepTwo<false>(row, x, x + 16);
          bits &= bits - 1;
        } else if (waiting) {
          kernel.template StepTwo<true>(row, first, x);
          waiting = false;
        } else {
          first = x;
          waiting = true;
        }
      }
    }
    if (waiting && Kernel::kTwoBlocks) kernel.Step16(row, first);
    NextRowPair(row, band);
  }
}

template <class L, bool kAlpha>
struct ColourKernel {
  static constexpr bool kTwoBlocks = true;
  Constants k;
  template <bool kApart, class Pointers>
  VEXA_WIDE void StepTwo(const Pointers& c, size_t a, size_t b) const {
    ColourBlocks<L, kAlpha, kApart>(k, c, a, b);
  }
  template <class Pointers>
  VEXA_WIDE void Step16(const Pointers& c, size_t x) const {
    ColourStep16<L, kAlpha>(k, c, x);
  }
};

// Packed YUV pixels of luma bytes and their chroma pairs, in-lane: the first halves of the lanes
// in low, the second halves in high.
template <bool kUyvy>
VEXA_WIDE inline void YuvPixels(__m256i luma, __m256i chroma, __m256i& low, __m256i& high) {
  low = kUyvy ? _mm256_unpacklo_epi8(chroma, luma) : _mm256_unpacklo_epi8(luma, chroma);
  high = kUyvy ? _mm256_unpackhi_epi8(chroma, luma) : _mm256_unpackhi_epi8(luma, chroma);
}

// 32 pixels of one row.
template <bool kUyvy>
VEXA_WIDE inline void YuvRow32(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               uint8_t* line) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
  __m256i low, high;
  YuvPixels<kUyvy>(Load(y), _mm256_set_m128i(_mm_unpackhi_epi8(u, v), _mm_unpacklo_epi8(u, v)), low,
                   high);
  // Four 16-byte stores straight from the lanes: no lane crossing, and a little faster than
  // two lane permutes and 32-byte stores.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm256_castsi256_si128(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 16), _mm256_castsi256_si128(high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 32), _mm256_extracti128_si256(low, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 48), _mm256_extracti128_si256(high, 1));
}

// Normal-width packed YUV colour, 32 pixels a step; returns the pixels left over. One row after
// the other: each row is then one stream in and one out (the chroma, read twice, comes from the
// cache the second time), which keeps up better with frames that come from memory. The
// destination's lines are fetched 16 lines ahead (into the next row at a row's end): with a
// destination not in the cache, that is about 8% faster, where a fetch for writing was slower and
// fetching the luma as well gained nothing more.
template <bool kUyvy, class Pointers>
VEXA_WIDE uint32_t YuvRun(Pointers& pointers, uint32_t pixels) {
  const uint32_t steps = pixels / 32;
  // In locals: the stores could otherwise be taken to change the pointers.
  const uint8_t* const cb = pointers.cb;
  const uint8_t* const cr = pointers.cr;
  for (int r = 0; r < 2; ++r) {
    const uint8_t* const y = r == 0 ? pointers.y0 : pointers.y1;
    uint8_t* const line = r == 0 ? pointers.line0 : pointers.line1;
    for (size_t i = 0; i < steps; ++i) {
      FetchAhead(line + 64 * i, 1024);
      YuvRow32<kUyvy>(y + 32 * i, cb + 16 * i, cr + 16 * i, line + 64 * i);
    }
  }
  pointers.y0 += 32 * steps, pointers.y1 += 32 * steps;
  pointers.cb += 16 * steps, pointers.cr += 16 * steps;
  pointers.line0 += 64 * steps, pointers.line1 += 64 * steps;
  return pixels - 32 * steps;
}

template <bool kUyvy>
struct YuvKernel {
  static constexpr bool kTwoBlocks = false;  // no arithmetic to share: a block costs its bytes
  // One row in each 128-bit lane, the eight chroma pairs in both.
  template <class Pointers>
  VEXA_WIDE void Step16(const Pointers& c, size_t x) const {
    const __m128i pairs =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.cb + x / 2)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.cr + x / 2)));
    __m256i low, high;
    YuvPixels<kUyvy>(LoadRows(c.y0 + x, c.y1 + x), _mm256_broadcastsi128_si256(pairs), low, high);
    Store(c.line0 + 2 * x, _mm256_permute2x128_si256(low, high, 0x20));
    Store(c.line1 + 2 * x, _mm256_permute2x128_si256(low, high, 0x31));
  }
};

}  // namespace vexa::wide

#endif
