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

#include "convert/wide_routines.h"
#endif

namespace vexa {

// Destination layouts of the packed routines; Plain names the table-path twin.
template <uint32_t kBytesPerPixel, bool kReversed, bool kWithAlpha>
struct PackedRgb {
  using Plain = RgbPixel<kBytesPerPixel, kReversed, kWithAlpha>;
};
// An empty tag like PackedRgb. Layout<Packed16<kKind>> maps it to the store code, and Plain is the
// pixel type the routines fall back on when SSE2 is absent.
template <Alpha16 kKind>
struct Packed16 {
  using Plain = Pixel16<kKind>;
};

#if defined(__SSE2__)

namespace packed {

// The cast keeps the bit pattern, so 0xFFFF becomes a lane with all bits set. TermOf relies on
// this for its sign mask.
inline __m128i Lanes(uint16_t value) {
  return _mm_set1_epi16(static_cast<short>(value));
}

// kCount bytes (at most 8) widened to 16-bit lanes; reads nothing beyond them.
template <uint32_t kCount>
inline __m128i LoadLanes(const uint8_t* p) {
  // Starting from zero makes the bytes past kCount read as 0. An odd-column run loads three or
  // five chroma samples, and the terms computed from the zero lanes above them are never picked up
  // by Spread.
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, kCount);
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bytes)),
                           _mm_setzero_si128());
}

template <uint32_t kCount>
inline __m128i LoadBytes(const uint8_t* p) {
  if constexpr (kCount == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    uint64_t bytes = 0;
    std::memcpy(&bytes, p, kCount);
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bytes));
  }
}

// Writes exactly kCount bytes, so a 4-pixel step in a 16-bit layout touches 8 bytes and nothing
// after them.
template <uint32_t kCount>
inline void StoreBytes(uint8_t* p, __m128i v) {
  if constexpr (kCount == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    static_assert(kCount == 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// trunc(d x factor / 32768) per lane for d = s - 128, the value of the chroma tables.
struct ChromaTerm {
  // The factor's size is split at bit 15, with high holding the whole part and low the 15-bit
  // fraction. sign is all ones for a negative factor and 0 otherwise.
  __m128i high, low, sign;
};

// The sign is taken off first because Term multiplies magnitudes. A factor of 40000 gives high 1
// and low 7232 (40000 - 32768), and -40000 gives the same pair with sign 0xFFFF.
inline ChromaTerm TermOf(int32_t factor) {
  const uint32_t k = static_cast<uint32_t>(factor < 0 ? -factor : factor);
  return {Lanes(static_cast<uint16_t>(k >> 15)), Lanes(static_cast<uint16_t>(k & 0x7FFF)),
          Lanes(factor < 0 ? 0xFFFF : 0)};
}

// The lane constants of one routine call, loaded once: the destination may alias the globals.
struct Constants {
  __m128i lumaBias, lumaMultiplier, clampBias, centre;
  ChromaTerm cbBlue, crGreen, cbGreen, crRed;
  // Right and left shift per channel, in the order blue, green, red. StoreFields reads them by
  // these positions.
  __m128i shifts[6];

  static Constants Current() {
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
    // The shift instructions take their count from the whole low 64 bits of a register, so each
    // count gets its own register with the upper bits zero instead of being spread over lanes.
    for (int i = 0; i < 6; ++i) k.shifts[i] = _mm_cvtsi32_si128(static_cast<int>(v.fieldShifts[i]));
    return k;
  }
};

// Y' = ((max(y - 16, 0) x 4) x 19077) >> 16, no upper clamp.
inline __m128i Luma(const Constants& k, __m128i y) {
  // At y = 255 this is 956 x 19077 >> 16 = 278, so white overshoots 255 and needs Clamp after the
  // chroma is added. The largest product operand, 956, is well inside the signed range that the
  // multiply needs.
  return _mm_mulhi_epi16(_mm_slli_epi16(_mm_subs_epu16(y, k.lumaBias), 2), k.lumaMultiplier);
}

// Clamps a lane to 0..255 (or less): saturating signed add, then saturating unsigned subtract.
inline __m128i Clamp(__m128i v, __m128i bias) {
  // With a bias of 32512 the top is 32767 - 32512 = 255: a lane of 278 saturates at 32767 and
  // comes back as 255, while -20 becomes 32492 and the unsigned subtract stops at 0. A lane must
  // not lie below -bias, since a negative sum would be read as a large unsigned number.
  return _mm_subs_epu16(_mm_adds_epi16(v, bias), bias);
}

// A chroma sample's distance from 128, held as a size and a sign mask. doubled is twice the size,
// which lets Term use a multiply that shifts by 16 where the factor's fraction has 15 bits.
struct Centred {
  __m128i magnitude, doubled, negative;
};

inline Centred Centre(const Constants& k, __m128i s) {
  const __m128i d = _mm_sub_epi16(s, k.centre);
  // The arithmetic shift fills the lane with the sign bit, giving -1 or 0. Xor with that mask
  // followed by subtracting it negates just the negative lanes, so a sample of 28 gives d = -100
  // and magnitude 100.
  const __m128i negative = _mm_srai_epi16(d, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, negative), negative);
  return {magnitude, _mm_slli_epi16(magnitude, 1), negative};
}

// floor(|d| x k / 32768) = |d| x (k >> 15) + ((2|d| x (k & 0x7FFF)) >> 16), then the sign.
inline __m128i Term(const Centred& d, const ChromaTerm& t) {
  // For |d| = 100 and a factor of 40000 this is 100 x 1 + (200 x 7232 >> 16) = 100 + 22 = 122, the
  // same as 100 x 40000 / 32768 rounded down.
  const __m128i m =
      _mm_add_epi16(_mm_mullo_epi16(d.magnitude, t.high), _mm_mulhi_epu16(d.doubled, t.low));
  // The two sign masks cancel when sample and factor are both negative. Applying the sign after
  // the rounding makes the result truncate towards zero: -122 for d = -100, where a shift of the
  // signed product would give -123.
  const __m128i sign = _mm_xor_si128(d.negative, t.sign);
  return _mm_sub_epi16(_mm_xor_si128(m, sign), sign);
}

// Chroma lanes [c0, c0, c1, c1, ...] from an even column, [c0, c1, c1, c2, ...] from an odd one.
template <bool kOdd>
inline __m128i Spread(__m128i t) {
  const __m128i low = _mm_unpacklo_epi16(t, t);
  if (!kOdd) return low;
  // Dropping the first lane leaves c0, c1, c1, c2, c2, c3, c3 and a zero in the last lane. The
  // high unpack has c4 in its lowest lane, and shifting it up by 14 bytes puts it into that gap.
  return _mm_or_si128(_mm_srli_si128(low, 2), _mm_slli_si128(_mm_unpackhi_epi16(t, t), 14));
}

// Chroma contributions already spread to one lane per pixel, ready to be added to the luma of
// either row. ChromaSet holds the same values one lane per sample, before spreading.
struct PixelChroma {
  __m128i blue, green, red;
};

// Contributions of up to eight chroma samples, one per lane.
struct ChromaSet {
  __m128i blue, green, red;
};

// Blue depends on cb alone and red on cr alone, while green sums a term from each. The two green
// terms are truncated separately before the sum, so merging them into one multiply could change
// results by one.
inline ChromaSet TermsOf(const Constants& k, __m128i cb, __m128i cr) {
  const Centred b = Centre(k, cb), r = Centre(k, cr);
  return {Term(b, k.cbBlue), _mm_add_epi16(Term(b, k.cbGreen), Term(r, k.crGreen)),
          Term(r, k.crRed)};
}

template <uint32_t kPixels, bool kOdd>
inline PixelChroma ChromaOf(const Constants& k, const uint8_t* cb, const uint8_t* cr) {
  // An odd start splits the first and last chroma pairs, so it needs one sample more: eight pixels
  // take c0 to c4. Advance moves chroma by four, and the next step reads c4 again for the other
  // half of its pair.
  constexpr uint32_t count = kPixels / 2 + (kOdd ? 1 : 0);
  const ChromaSet t = TermsOf(k, LoadLanes<count>(cb), LoadLanes<count>(cr));
  return {Spread<kOdd>(t.blue), Spread<kOdd>(t.green), Spread<kOdd>(t.red)};
}

// One 16-bit lane per pixel for each channel. Colours are clamped and alpha is at most 255, which
// StoreRgb needs because it ORs two channels into one lane.
struct PixelChannels {
  __m128i blue, green, red, alpha;
};

// Luma is computed once and added to the three chroma terms. Clamping must come after that sum,
// since a luma above 255 can still be brought back into range by a negative term. Alpha passes
// through unchanged.
inline PixelChannels ChannelsOf(const Constants& k, const PixelChroma& chroma, __m128i y,
                                __m128i alpha) {
  const __m128i luma = Luma(k, y);
  return {Clamp(_mm_add_epi16(luma, chroma.blue), k.clampBias),
          Clamp(_mm_add_epi16(luma, chroma.green), k.clampBias),
          Clamp(_mm_add_epi16(luma, chroma.red), k.clampBias), alpha};
}

// Stores 32-bit pixel words p0 (pixels 0..3) and p1 (4..7), each twice when doubling.
template <uint32_t kPixels, bool kWide>
inline void Store32(uint8_t* d, __m128i p0, __m128i p1) {
  // A 4-pixel step has nothing useful in p1, so the stores from it are left out. Storing it would
  // write past the step's end in the destination line.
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
    // Copying three bytes at a time keeps the last pixel from writing a fourth byte beyond the
    // line. The low three bytes are the colour ones because the words are little-endian, with
    // alpha on top.
    for (uint32_t n = 0; n < (kWide ? 2u : 1u); ++n) std::memcpy(d, &words[i], 3), d += 3;
  }
}

// Stores 16-bit pixels (lanes 0..kPixels-1), each twice when doubling.
template <uint32_t kPixels, bool kWide>
inline void Store16(uint8_t* d, __m128i pixels) {
  if (kWide) {
    StoreBytes<16>(d, _mm_unpacklo_epi16(pixels, pixels));
    if (kPixels == 8) StoreBytes<16>(d + 16, _mm_unpackhi_epi16(pixels, pixels));
  } else {
    // Four pixels go out as 8 bytes and eight as 16, the two sizes StoreBytes accepts.
    StoreBytes<kPixels * 2>(d, pixels);
  }
}

template <uint32_t kBytes, bool kReversed, uint32_t kPixels, bool kWide>
inline void StoreRgb(uint8_t* d, const PixelChannels& c) {
  // Each lane becomes a byte pair, blue-green and red-alpha, or red-green and blue-alpha when
  // reversed. Interleaving the pairs gives the bytes B, G, R, A or R, G, B, A in memory. Layouts
  // without alpha pass zero lanes, so their fourth byte is 0.
  const __m128i low = _mm_or_si128(kReversed ? c.red : c.blue, _mm_slli_epi16(c.green, 8));
  const __m128i high = _mm_or_si128(kReversed ? c.blue : c.red, _mm_slli_epi16(c.alpha, 8));
  const __m128i p0 = _mm_unpacklo_epi16(low, high), p1 = _mm_unpackhi_epi16(low, high);
  if constexpr (kBytes == 4) {
    Store32<kPixels, kWide>(d, p0, p1);
  } else {
    Store24<kPixels, kWide>(d, p0, p1);
  }
}

// The right shift drops the low bits a narrow field cannot hold and the left shift moves the rest
// into place. With shifts of 3 and 11, for instance, 255 becomes 31 and then 0xF800.
inline __m128i Field(__m128i channel, __m128i right, __m128i left) {
  return _mm_sll_epi16(_mm_srl_epi16(channel, right), left);
}

template <Alpha16 kKind, uint32_t kPixels, bool kWide>
inline void StoreFields(const Constants& k, uint8_t* d, const PixelChannels& c) {
  // The fields are joined with OR, so the six shifts must describe fields that do not overlap each
  // other or the alpha bits added below.
  __m128i pixels = _mm_or_si128(_mm_or_si128(Field(c.blue, k.shifts[0], k.shifts[1]),
                                             Field(c.green, k.shifts[2], k.shifts[3])),
                                Field(c.red, k.shifts[4], k.shifts[5]));
  if constexpr (kKind == Alpha16::kFour) {
    // The top four alpha bits land in bits 12 to 15, so an alpha of 0xAB gives 0xA000.
    pixels = _mm_or_si128(pixels, _mm_slli_epi16(_mm_and_si128(c.alpha, Lanes(0xF0)), 8));
  } else if constexpr (kKind == Alpha16::kOne) {
    // Only the top alpha bit survives, as bit 15: 127 gives 0 and 128 gives 0x8000.
    pixels = _mm_or_si128(pixels, _mm_slli_epi16(_mm_and_si128(c.alpha, Lanes(0x80)), 8));
  }
  Store16<kPixels, kWide>(d, pixels);
}

// Maps a destination tag to its pixel size, its need for alpha and its store function. The step
// templates use only these members, so a new layout needs a specialization here and no change to
// the steps.
template <class P>
struct Layout;
template <uint32_t kBytes, bool kReversed, bool kAlpha>
struct Layout<PackedRgb<kBytes, kReversed, kAlpha>> {
  static constexpr uint32_t kPixelBytes = kBytes;
  static constexpr bool kHasAlpha = kAlpha;
  // The constants go unused here but stay in the signature so that both specializations can be
  // called alike.
  template <uint32_t kPixels, bool kWide>
  static void Put(const Constants&, uint8_t* d, const PixelChannels& c) {
    StoreRgb<kBytes, kReversed, kPixels, kWide>(d, c);
  }
};
template <Alpha16 kKind>
struct Layout<Packed16<kKind>> {
  static constexpr uint32_t kPixelBytes = 2;
  static constexpr bool kHasAlpha = kKind != Alpha16::kNone;
  template <uint32_t kPixels, bool kWide>
  static void Put(const Constants& k, uint8_t* d, const PixelChannels& c) {
    StoreFields<kKind, kPixels, kWide>(k, d, c);
  }
};

// The context's pointers held in locals while a routine runs, so that stores to the
// destination cannot be taken to change them.
struct Cursor {
  const uint8_t *y0, *y1, *alpha0, *alpha1, *cb, *cr;
  uint8_t *line0, *line1;

  explicit Cursor(const ConversionContext& c)
      : y0(c.y0),
        y1(c.y1),
        alpha0(c.alpha0),
        alpha1(c.alpha1),
        cb(c.cb),
        cr(c.cr),
        line0(c.line0),
        line1(c.line1) {}
  // Writes the advanced pointers back, so that a later call on the same context goes on where this
  // one stopped. A group routine that skipped it would leave the context at its old position.
  void Return(ConversionContext& c) const {
    c.y0 = y0, c.y1 = y1, c.alpha0 = alpha0, c.alpha1 = alpha1, c.cb = cb, c.cr = cr;
    c.line0 = line0, c.line1 = line1;
  }
};

inline void Advance(Cursor& c, uint32_t pixels, uint32_t destinationBytes) {
  c.y0 += pixels;
  c.y1 += pixels;
  // A null alpha pointer has to stay null, because this test is what tells a picture without alpha
  // from one with it. Only alpha0 is tested, so both alpha pointers must be null or set together.
  if (c.alpha0 != nullptr) {
    c.alpha0 += pixels;
    c.alpha1 += pixels;
  }
  c.line0 += destinationBytes;
  c.line1 += destinationBytes;
  // Two pixels share a chroma sample across, so the step must be an even number of pixels. Both
  // rows use the same samples, hence a single cb and cr pointer.
  c.cb += pixels / 2;
  c.cr += pixels / 2;
}

template <class P, bool kWide, bool kOdd, uint32_t kPixels>
inline void ColourStep(const Constants& k, Cursor& c) {
  using L = Layout<P>;
  // The chroma is worked out once and used for both rows. An alpha layout reads the alpha pointers
  // without testing them, so its context must have an alpha plane.
  const PixelChroma chroma = ChromaOf<kPixels, kOdd>(k, c.cb, c.cr);
  const __m128i none = _mm_setzero_si128();
  L::template Put<kPixels, kWide>(k, c.line0,
                                  ChannelsOf(k, chroma, LoadLanes<kPixels>(c.y0),
                                             L::kHasAlpha ? LoadLanes<kPixels>(c.alpha0) : none));
  L::template Put<kPixels, kWide>(k, c.line1,
                                  ChannelsOf(k, chroma, LoadLanes<kPixels>(c.y1),
                                             L::kHasAlpha ? LoadLanes<kPixels>(c.alpha1) : none));
  Advance(c, kPixels, kPixels * L::kPixelBytes * (kWide ? 2 : 1));
}

// Sixteen pixels from an even column: eight chroma samples fill the lanes once for both halves.
template <class P, bool kWide>
inline void ColourStep16(const Constants& k, Cursor& c) {
  using L = Layout<P>;
  // Destination bytes of eight source pixels: 32 for a 32-bit layout, 64 when it is doubled. The
  // second half of each line starts at this offset.
  constexpr uint32_t half = 8 * L::kPixelBytes * (kWide ? 2 : 1);
  // Eight samples fill one register exactly. An odd start would need nine, which is why
  // ColourSteps uses this step only from an even column.
  const ChromaSet t = TermsOf(k, LoadLanes<8>(c.cb), LoadLanes<8>(c.cr));
  // The low four samples, each doubled, serve pixels 0 to 7 and the high four serve pixels 8 to
  // 15. This is the even case of Spread applied to both halves.
  const PixelChroma low = {_mm_unpacklo_epi16(t.blue, t.blue), _mm_unpacklo_epi16(t.green, t.green),
                           _mm_unpacklo_epi16(t.red, t.red)};
  const PixelChroma high = {_mm_unpackhi_epi16(t.blue, t.blue),
                            _mm_unpackhi_epi16(t.green, t.green), _mm_unpackhi_epi16(t.red, t.red)};
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* rows[2] = {c.y0, c.y1};
  const uint8_t* alphas[2] = {c.alpha0, c.alpha1};
  uint8_t* lines[2] = {c.line0, c.line1};
  for (int r = 0; r < 2; ++r) {
    const __m128i y = LoadBytes<16>(rows[r]);
    __m128i alphaLow = zero, alphaHigh = zero;
    if (L::kHasAlpha) {
      const __m128i a = LoadBytes<16>(alphas[r]);
      alphaLow = _mm_unpacklo_epi8(a, zero);
      alphaHigh = _mm_unpackhi_epi8(a, zero);
    }
    L::template Put<8, kWide>(k, lines[r],
                              ChannelsOf(k, low, _mm_unpacklo_epi8(y, zero), alphaLow));
    L::template Put<8, kWide>(k, lines[r] + half,
                              ChannelsOf(k, high, _mm_unpackhi_epi8(y, zero), alphaHigh));
  }
  Advance(c, 16, 2 * half);
}

// Gray levels of eight pixels as 16-bit lanes.
inline __m128i Gray8(const Constants& k, const uint8_t* y) {
  return Clamp(Luma(k, LoadLanes<8>(y)), k.clampBias);
}

// Repeats the four multipliers in the upper half, so that one register covers the two 64-bit pixel
// pairs of a product.
inline __m128i Multipliers(const uint16_t (&lanes)[4]) {
  const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes));
  return _mm_unpacklo_epi64(m, m);
}

// Eight gray levels as (a, a, b, b) lane sets times (257, 1, 257, 1): bytes a, a, a, 0, b, b, b, 0.
inline void StoreGray32(uint8_t* d, __m128i levels, __m128i multipliers) {
  // Multiplying by 257 copies a level into both bytes of its lane, and by 1 leaves the upper byte
  // 0. A level of 0x80 gives 0x8080 and 0x0080, stored as 80 80 80 00.
  Store32<8, false>(d, _mm_mullo_epi16(_mm_unpacklo_epi16(levels, levels), multipliers),
                    _mm_mullo_epi16(_mm_unpackhi_epi16(levels, levels), multipliers));
}

// Eight gray levels times (256, 257, 257, 1): each 64-bit lane holds 0, a, a, a, b, b, b, 0,
// shifted down one byte and packed end to end in three 64-bit stores.
inline void StoreGray24(uint8_t* d, __m128i levels, __m128i multipliers) {
  uint64_t w[4];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(w),
      _mm_srli_epi64(_mm_mullo_epi16(_mm_unpacklo_epi16(levels, levels), multipliers), 8));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(w + 2),
      _mm_srli_epi64(_mm_mullo_epi16(_mm_unpackhi_epi16(levels, levels), multipliers), 8));
  // After the shift each word holds six bytes, a, a, a, b, b, b, with two zero bytes on top. The
  // first output takes all of w[0] and two bytes of w[1], the second the other four and four of
  // w[2], the third the last two and all of w[3]: 8 + 8 + 8 = 24 bytes.
  const uint64_t out[3] = {w[0] | w[1] << 48, w[1] >> 16 | w[2] << 32, w[2] >> 32 | w[3] << 16};
  std::memcpy(d, out, 24);
}

template <uint32_t kBytes>
inline void StoreGrayRgb(uint8_t* d, __m128i levels, __m128i multipliers) {
  if constexpr (kBytes == 4) {
    StoreGray32(d, levels, multipliers);
  } else {
    StoreGray24(d, levels, multipliers);
  }
}

#if defined(VEXA_WIDE_VECTORS)
// The 256-bit step of a layout, where there is one.
template <class P>
struct WideStep {
  // Layouts without a specialization, the 24-bit ones among them, stay on the 128-bit steps.
  static constexpr bool kPresent = false;
};
template <bool kReversed, bool kAlpha>
struct WideStep<PackedRgb<4, kReversed, kAlpha>> {
  static constexpr bool kPresent = true;
  // Moves the cursor past what it converts and returns the number of pixels still to do, which
  // PackedColourGroups hands to ColourSteps.
  static uint32_t Run(Cursor& c, uint32_t pixels) {
    return wide::ColourRun<wide::Rgb32<kReversed>, kAlpha>(c, pixels);
  }
  VEXA_WIDE static void Band(const Cursor& row, const BandBlocks& band) {
    wide::RunBand(wide::ColourKernel<wide::Rgb32<kReversed>, kAlpha>{wide::CurrentConstants()}, row,
                  band);
  }
};
template <Alpha16 kKind>
struct WideStep<Packed16<kKind>> {
  static constexpr bool kPresent = true;
  static uint32_t Run(Cursor& c, uint32_t pixels) {
    return wide::ColourRun<wide::Fields16<kKind>, kKind != Alpha16::kNone>(c, pixels);
  }
  VEXA_WIDE static void Band(const Cursor& row, const BandBlocks& band) {
    wide::RunBand(
        wide::ColourKernel<wide::Fields16<kKind>, kKind != Alpha16::kNone>{
            wide::CurrentConstants()},
        row, band);
  }
};
#endif

}  // namespace packed

namespace packed {

// The 16-, 8- and 4-pixel steps of a colour run.
template <class P, bool kWide, bool kOdd>
inline void ColourSteps(const Constants& k, Cursor& c, uint32_t pixels) {
  // The count must be a multiple of 4, as the last step handles a remainder as a full four pixels.
  // From an even column 28 pixels run as 16 + 8 + 4, from an odd one as 8 + 8 + 8 + 4.
  if (!kOdd) {
    for (; pixels >= 16; pixels -= 16) ColourStep16<P, kWide>(k, c);
  }
  for (; pixels >= 8; pixels -= 8) ColourStep<P, kWide, kOdd, 8>(k, c);
  if (pixels != 0) ColourStep<P, kWide, kOdd, 4>(k, c);
}

// Calls f(cursor, pixels) for each run of changed blocks of each row pair of a band, the cursor
// at the run's first column.
template <class F>
void ForEachBandRun(const ConversionContext& context, const BandBlocks& band, uint32_t pixelBytes,
                    F&& f) {
  // Stays at the start of the row pair while each run works on a copy, so the columns of a run are
  // always counted from the left edge and NextRowPair starts from an unmoved position.
  Cursor row(context);
  for (uint32_t pair = 0; pair < band.pairs; ++pair) {
    ForEachRun(band, [&](uint32_t first, uint32_t blocks) {
      // Blocks are 16 pixels wide. Block 3 starts at column 48, which is 24 samples into the
      // chroma rows and 192 bytes into a 32-bit line.
      const size_t column = 16 * size_t{first};
      Cursor c = row;
      c.y0 += column, c.y1 += column;
      // Adding an offset to a null pointer would make it look like a real plane to the test in
      // Advance.
      if (c.alpha0 != nullptr) c.alpha0 += column, c.alpha1 += column;
      c.cb += column / 2, c.cr += column / 2;
      // There is no doubling factor here, so f must write at normal width, as PackedColourBand
      // does.
      c.line0 += column * pixelBytes, c.line1 += column * pixelBytes;
      f(c, 16 * blocks);
    });
    NextRowPair(row, band);
  }
}

}  // namespace packed

template <class P, bool kWide, bool kOdd>
void PackedColourGroups(ConversionContext& context, uint32_t groups) {
  const packed::Constants k = packed::Constants::Current();
  packed::Cursor c(context);
  uint32_t pixels = 4 * groups;
#if defined(VEXA_WIDE_VECTORS)
  if constexpr (!kOdd && !kWide && packed::WideStep<P>::kPresent) {
    // The 256-bit path covers only normal width from an even column, needs at least 32 pixels and
    // depends on the context's flag. Whatever it leaves over goes through the smaller steps below,
    // so its remainder must also be a multiple of 4.
    if (pixels >= 32 && context.wideVectors) pixels = packed::WideStep<P>::Run(c, pixels);
  }
#endif
  packed::ColourSteps<P, kWide, kOdd>(k, c, pixels);
  // Must follow the last step, since until then only the cursor has moved.
  c.Return(context);
}

template <class P>
void PackedColourBand(ConversionContext& context, const BandBlocks& band) {
#if defined(VEXA_WIDE_VECTORS)
  if constexpr (packed::WideStep<P>::kPresent) {
    if (context.wideVectors) {
      // Handles every row pair of the band itself, hence the return straight after it.
      packed::WideStep<P>::Band(packed::Cursor(context), band);
      return;
    }
  }
#endif
  const packed::Constants k = packed::Constants::Current();
  packed::ForEachBandRun(context, band, packed::Layout<P>::kPixelBytes,
                         [&](packed::Cursor& c, uint32_t pixels) {
                           // Runs start on a block boundary, so the column is even and the
                           // 16-pixel step consumes each run completely. The context's own
                           // pointers are not moved by a band, unlike in PackedColourGroups.
                           packed::ColourSteps<P, false, false>(k, c, pixels);
                         });
}

// RGB gray, eight pixels per pass (an even number of groups).
template <uint32_t kBytes, bool kWide>
void PackedGrayRgbGroups(ConversionContext& context, uint32_t groups) {
  const packed::Constants k = packed::Constants::Current();
  packed::Cursor c(context);
  // Fetched before the loop for the same reason as the constants: a store to the destination could
  // otherwise force a reload on each pass.
  const __m128i multipliers = packed::Multipliers(kBytes == 4 ? VectorConstants.grayReplication4
                                                              : VectorConstants.grayReplication3);
  for (uint32_t pass = 0; pass < groups / 2; ++pass) {
    const __m128i l0 = packed::Gray8(k, c.y0), l1 = packed::Gray8(k, c.y1);
    if (kWide) {
      // Doubling the levels before the store gives a, a, b, b and so on, so the normal-width store
      // writes each pixel twice. The second half starts 8 x kBytes further on, after eight
      // destination pixels.
      packed::StoreGrayRgb<kBytes>(c.line0, _mm_unpacklo_epi16(l0, l0), multipliers);
      packed::StoreGrayRgb<kBytes>(c.line0 + 8 * kBytes, _mm_unpackhi_epi16(l0, l0), multipliers);
      packed::StoreGrayRgb<kBytes>(c.line1, _mm_unpacklo_epi16(l1, l1), multipliers);
      packed::StoreGrayRgb<kBytes>(c.line1 + 8 * kBytes, _mm_unpackhi_epi16(l1, l1), multipliers);
    } else {
      packed::StoreGrayRgb<kBytes>(c.line0, l0, multipliers);
      packed::StoreGrayRgb<kBytes>(c.line1, l1, multipliers);
    }
    packed::Advance(c, 8, 8 * kBytes * (kWide ? 2 : 1));
  }
  c.Return(context);
}

// 16-bit gray: ((y - 16, saturated) x multiplier) >> 16, clamped, times the unit pattern; eight
// pixels per pass (an even number of groups).
template <bool kWide>
void PackedGray16Groups(ConversionContext& context, uint32_t groups) {
  packed::Cursor c(context);
  const __m128i bias = packed::Lanes(VectorConstants.lumaBias);
  const __m128i multiplier = packed::Lanes(VectorConstants.grayMultiplier16);
  const __m128i clamp = packed::Lanes(VectorConstants.grayClampBias16);
  const __m128i pattern = packed::Lanes(VectorConstants.grayUnitPattern16);
  // Unlike Luma there is no x4 before the multiply, so the multiplier alone sets the scale and
  // brings the level down to the size of a field. Multiplying by the pattern then copies it into
  // the fields: a level of 5 with a pattern of 0x0421, for instance, gives 0x14A5. The clamp must
  // come first, or a level too large for its field would carry into the next one.
  auto gray = [&](const uint8_t* y) {
    const __m128i level =
        _mm_mulhi_epi16(_mm_subs_epu16(packed::LoadLanes<8>(y), bias), multiplier);
    return _mm_mullo_epi16(packed::Clamp(level, clamp), pattern);
  };
  for (uint32_t pass = 0; pass < groups / 2; ++pass) {
    packed::Store16<8, kWide>(c.line0, gray(c.y0));
    packed::Store16<8, kWide>(c.line1, gray(c.y1));
    packed::Advance(c, 8, 8 * 2 * (kWide ? 2 : 1));
  }
  c.Return(context);
}

#else  // without the vector instructions the packed slots hold the table-path routines

template <class P, bool kWide, bool kOdd>
void PackedColourGroups(ConversionContext& c, uint32_t groups) {
  PlainColourGroups<typename P::Plain, kWide, kOdd>(c, groups);
}
// Null means there is no band routine in this build, so a caller has to test packedBand before
// using it.
template <class P>
constexpr BandRoutine PackedColourBand = nullptr;
template <uint32_t kBytes, bool kWide>
void PackedGrayRgbGroups(ConversionContext& c, uint32_t groups) {
  // Gray has three equal channels, so the unreversed layout serves both byte orders.
  PlainGrayGroups<RgbPixel<kBytes, false, false>, kWide>(c, groups);
}
template <bool kWide>
void PackedGray16Groups(ConversionContext& c, uint32_t groups) {
  PlainGrayGroups<Pixel16Plain, kWide>(c, groups);
}

#endif

}  // namespace vexa
