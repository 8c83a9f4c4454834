#include "platform/smooth_rows.h"

#include <cstring>

#include "base/cpu_flags.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXA_SMOOTH_AVX2 1
#endif

namespace vexa::platform {

namespace {

// All four bytes at once, in two pairs of 16-bit lanes: no sum reaches the next lane, as
// 255 x 256 + 128 < 65536.
uint32_t BlendPixel(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t w = weight, v = 256 - weight;
  const uint32_t even = ((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
  const uint32_t odd = ((a >> 8 & 0x00FF00FF) * v + (b >> 8 & 0x00FF00FF) * w + 0x00800080) >> 8;
  return (even & 0x00FF00FF) | (odd & 0x00FF00FF) << 8;
}

uint32_t Pixel(const uint8_t* p, size_t i) {
  uint32_t value;
  std::memcpy(&value, p + 4 * i, 4);
  return value;
}

void PutPixel(uint8_t* p, size_t i, uint32_t value) {
  std::memcpy(p + 4 * i, &value, 4);
}

void AcrossPlain(uint8_t* out, const uint8_t* in, const SmoothColumns& c, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    PutPixel(out, i, BlendPixel(Pixel(in, c.first[i]), Pixel(in, c.second[i]), c.weight[i]));
  }
}

void DownPlain(uint8_t* out, const uint8_t* upper, const uint8_t* lower, size_t count,
               uint32_t weight) {
  for (size_t i = 0; i < count; ++i) {
    PutPixel(out, i, BlendPixel(Pixel(upper, i), Pixel(lower, i), weight));
  }
}

#if defined(VEXA_SMOOTH_AVX2)

#define VEXA_AVX2 __attribute__((target("avx2")))

// The bytes of a and b blended in 16-bit lanes, with the weights of b in w (and 256 - w in v)
// lane by lane.
VEXA_AVX2 inline __m256i Mix(__m256i a, __m256i b, __m256i v, __m256i w) {
  const __m256i rounding = _mm256_set1_epi16(128);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, v), _mm256_mullo_epi16(b, w)),
                       rounding),
      8);
}

// Eight pixels of a and of b blended: the low halves of the 128-bit lanes with weights wLow,
// the high halves with wHigh.
VEXA_AVX2 inline __m256i MixPixels(__m256i a, __m256i b, __m256i wLow, __m256i wHigh) {
  const __m256i zero = _mm256_setzero_si256(), whole = _mm256_set1_epi16(256);
  const __m256i low = Mix(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                          _mm256_sub_epi16(whole, wLow), wLow);
  const __m256i high = Mix(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                           _mm256_sub_epi16(whole, wHigh), wHigh);
  return _mm256_packus_epi16(low, high);
}

// Whether every 32-bit lane of x is at most 7.
VEXA_AVX2 inline __m256i WithinEight(__m256i x) {
  return _mm256_cmpeq_epi32(_mm256_min_epu32(x, _mm256_set1_epi32(7)), x);
}

VEXA_AVX2 void AcrossAvx2(uint8_t* out, const uint8_t* in, const SmoothColumns& c, size_t count) {
  const auto* pixels = reinterpret_cast<const int*>(in);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.first + i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.second + i));
    // Where all sixteen pixels lie among the eight from the first column's (as when the row is
    // stretched), one load and two permutes; otherwise two gathers.
    const int32_t base = c.first[i];
    const __m256i from = _mm256_set1_epi32(base);
    const __m256i a0 = _mm256_sub_epi32(first, from), b0 = _mm256_sub_epi32(second, from);
    __m256i a, b;
    if (base + 8 <= c.width &&
        _mm256_movemask_epi8(_mm256_and_si256(WithinEight(a0), WithinEight(b0))) == -1) {
      const __m256i near = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + base));
      a = _mm256_permutevar8x32_epi32(near, a0);
      b = _mm256_permutevar8x32_epi32(near, b0);
    } else {
      a = _mm256_i32gather_epi32(pixels, first, 4);
      b = _mm256_i32gather_epi32(pixels, second, 4);
    }
    // Each pixel's weight in both 16-bit halves of its 32-bit lane, then in all four lanes of
    // its bytes: pixels 0, 1 | 4, 5 in the low halves, 2, 3 | 6, 7 in the high ones.
    const __m256i weight =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.weight + i)));
    const __m256i weights = _mm256_or_si256(weight, _mm256_slli_epi32(weight, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                        MixPixels(a, b, _mm256_unpacklo_epi32(weights, weights),
                                  _mm256_unpackhi_epi32(weights, weights)));
  }
  const SmoothColumns rest{c.first + i, c.second + i, c.weight + i, c.width};
  AcrossPlain(out + 4 * i, in, rest, count - i);
}

VEXA_AVX2 void DownAvx2(uint8_t* out, const uint8_t* upper, const uint8_t* lower, size_t count,
                        uint32_t weight) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 4 * i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), MixPixels(a, b, w, w));
  }
  DownPlain(out + 4 * i, upper + 4 * i, lower + 4 * i, count - i, weight);
}

#endif

}  // namespace

SmoothRowForms ChooseSmoothRowForms(uint32_t flags) {
#if defined(VEXA_SMOOTH_AVX2)
  if (flags & kCpuAvx2) return {&AcrossAvx2, &DownAvx2};
#endif
  (void)flags;
  return {&AcrossPlain, &DownPlain};
}

const SmoothRowForms& SmoothRows() {
  static const FormTable<SmoothRowForms> forms(&ChooseSmoothRowForms);
  return *forms;
}

}  // namespace vexa::platform
