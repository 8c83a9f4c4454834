#include "audio/pcm_convert.h"

#include <cmath>

#include "base/cpu_flags.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

namespace {

// Adding and taking away 1.5 x 2^52 rounds a double of this range to an integer, ties to even,
// in the default rounding mode.
constexpr double kRound = 0x1.8p52;

inline int16_t ConvertSample(float x, double scale) {
  double scaled = x * scale;
  scaled = scaled < -32768.0 ? -32768.0 : scaled;
  scaled = scaled > 32767.0 ? 32767.0 : scaled;
  return static_cast<int16_t>((scaled + kRound) - kRound);
}

}  // namespace

void ConvertToPcmReference(const float* x, uint32_t n, double scale, int16_t* out,
                           uint32_t stride) {
  for (uint32_t i = 0; i < n; ++i) out[i * stride] = ConvertSample(x[i], scale);
}

#if defined(__SSE2__)
void ConvertToPcmSse2(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride) {
  uint32_t i = 0;
  int exponent = 0;
  if (stride == 1 && std::frexp(scale, &exponent) == 0.5 && exponent > -100 && exponent < 100) {
    // A power of two scales a float exactly (or to a value far below one half), so float
    // arithmetic gives the same samples four at a time; the conversion rounds to nearest with
    // ties to even in the default rounding mode.
    const __m128 factor = _mm_set1_ps(static_cast<float>(scale)), low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    auto convert = [&](__m128 values) {
      return _mm_cvtps_epi32(_mm_min_ps(high, _mm_max_ps(low, _mm_mul_ps(values, factor))));
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i a = convert(_mm_loadu_ps(x + i)), b = convert(_mm_loadu_ps(x + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
  } else if (stride == 1) {
    const __m128d factor = _mm_set1_pd(scale), low = _mm_set1_pd(-32768.0);
    const __m128d high = _mm_set1_pd(32767.0), round = _mm_set1_pd(kRound);
    // Two doubles: scaled, clamped (max and min in the operand order of the plain code's choices)
    // and rounded;
    // the result is a whole number in range, so truncation to int32 keeps it.
    auto convert = [&](__m128 pair) {
      __m128d scaled = _mm_mul_pd(_mm_cvtps_pd(pair), factor);
      scaled = _mm_min_pd(high, _mm_max_pd(low, scaled));
      return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(scaled, round), round));
    };
    for (; i + 8 <= n; i += 8) {
      const __m128 first = _mm_loadu_ps(x + i), second = _mm_loadu_ps(x + i + 4);
      const __m128i a = _mm_unpacklo_epi64(convert(first), convert(_mm_movehl_ps(first, first)));
      const __m128i b = _mm_unpacklo_epi64(convert(second), convert(_mm_movehl_ps(second, second)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
  }
  ConvertToPcmReference(x + i, n - i, scale, out + i * stride, stride);
}
#endif

PcmConverter ChoosePcmConverter(uint32_t flags) {
#if defined(__SSE2__)
  if (flags & kCpuSse2) return &ConvertToPcmSse2;
#endif
  (void)flags;
  return &ConvertToPcmReference;
}

void ConvertToPcm(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride) {
  static const FormTable<PcmConverter> form(&ChoosePcmConverter);
  (*form)(x, n, scale, out, stride);
}

}  // namespace vexa
