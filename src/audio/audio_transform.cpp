#include "audio/audio_transform.h"

#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

namespace {

// Cp[0] = cos(pi/4), Cp[nc/2] = Cp[0] / 2, Cp[j] = cos(j d) / 2 and Cp[nc - j] = sin(j d) / 2
// with d = (pi/4) / (nc/2) held as a float.
void BuildPostTable(uint32_t nc, float* cp) {
  cp[0] = static_cast<float>(std::cos(std::numbers::pi / 4));
  if (nc < 2) return;
  const uint32_t nch = nc / 2;
  const double delta = static_cast<float>(std::numbers::pi / 4 / nch);
  cp[nch] = cp[0] / 2;
  for (uint32_t j = 1; j < nch; ++j) {
    cp[j] = static_cast<float>(std::cos(delta * j) / 2);
    cp[nc - j] = static_cast<float>(std::sin(delta * j) / 2);
  }
}

// Builds the twiddles for a transform of length n and a post-processing table of nc values
// when the ones present are too short.
void PrepareTables(uint32_t n, uint32_t nc, int32_t* work, float* tables) {
  if (uint64_t{static_cast<uint32_t>(work[0])} * 4 < n) {
    BuildFftTwiddles(n / 2, tables);
    work[0] = static_cast<int32_t>(n / 4);
    work[1] = 0;
  }
  if (static_cast<uint32_t>(work[1]) < nc) {
    BuildPostTable(nc, tables + work[0]);
    work[1] = static_cast<int32_t>(nc);
  }
}

uint32_t FftTableLength(const int32_t* work) {
  return 2 * static_cast<uint32_t>(work[0]);
}

// Joins the halves of the spectrum of a real signal with the complex transform of its sample
// pairs; forward selects the signs of the forward direction.
template <bool kForward>
void PostProcess(uint32_t n, float* a, uint32_t nc, const float* cp, bool vector) {
  const uint32_t m = n / 2, ks = 2 * nc / m;
  uint32_t kk = 0;
  uint32_t j = 2;
#if defined(__SSE2__)
  // Two pairs (j, k) and (j + 2, k - 2) at once, by the same operations as the plain loop;
  // the values at k - 2 and k are loaded together and swapped into the order of j and j + 2.
  if (vector) {
    const __m128 realSigns = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 imagSigns = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
    const __m128 half = _mm_set1_ps(0.5f);
    for (; j + 2 < m; j += 4) {
      const uint32_t k = n - j;
      const float* next = cp + kk + ks;
      const float* mirror = cp + nc - kk - 2 * ks;
      kk += 2 * ks;
      const __m128 wkr = _mm_sub_ps(half, _mm_set_ps(mirror[0], mirror[0], mirror[ks], mirror[ks]));
      const __m128 wki = _mm_set_ps(next[ks], next[ks], next[0], next[0]);
      const __m128 aj = _mm_loadu_ps(a + j);
      const __m128 mirrored = _mm_loadu_ps(a + k - 2);
      const __m128 ak = _mm_shuffle_ps(mirrored, mirrored, _MM_SHUFFLE(1, 0, 3, 2));
      const __m128 x = _mm_add_ps(aj, _mm_xor_ps(ak, realSigns));  // (aj - ak, aj' + ak')
      const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
      const __m128 turned = _mm_xor_ps(swapped, kForward ? realSigns : imagSigns);
      const __m128 y = _mm_add_ps(_mm_mul_ps(wkr, x), _mm_mul_ps(wki, turned));
      _mm_storeu_ps(a + j, _mm_sub_ps(aj, y));
      const __m128 newK = _mm_add_ps(ak, _mm_xor_ps(y, imagSigns));
      _mm_storeu_ps(a + k - 2, _mm_shuffle_ps(newK, newK, _MM_SHUFFLE(1, 0, 3, 2)));
    }
  }
#endif
  for (; j < m; j += 2) {
    const uint32_t k = n - j;
    kk += ks;
    const float wkr = 0.5f - cp[nc - kk], wki = cp[kk];
    const float xr = a[j] - a[k], xi = a[j + 1] + a[k + 1];
    const float yr = kForward ? wkr * xr - wki * xi : wkr * xr + wki * xi;
    const float yi = kForward ? wkr * xi + wki * xr : wkr * xi - wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

}  // namespace

uint32_t TransformWorkEntries(uint32_t n) {
  return 2 + static_cast<uint32_t>(std::lround(std::sqrt(n / 2.0)));
}

uint32_t TransformTableFloats(uint32_t n, bool dct) {
  return dct ? n / 4 + n : n / 2;
}

void InverseRealDft(uint32_t n, float* a, int32_t* work, float* tables, FftKernels kernels) {
  PrepareTables(n, n / 4, work, tables);
  a[1] = 0.5f * (a[0] - a[1]);
  a[0] -= a[1];
  const bool vector = kernels != FftKernels::kPlain;
  if (n > 4) PostProcess<false>(n, a, static_cast<uint32_t>(work[1]), tables + work[0], vector);
  ComplexFft(a, n / 2, tables, FftTableLength(work), FftDirection::kBackward, kernels);
}

void InverseDct(uint32_t n, float* a, int32_t* work, float* tables, FftKernels kernels) {
  PrepareTables(n, n, work, tables);
  const uint32_t nc = static_cast<uint32_t>(work[1]);
  const float* cp = tables + work[0];
  const uint32_t m = n / 2, ks = nc / n;
  uint32_t kk = 0;
  for (uint32_t j = 1; j < m; ++j) {
    const uint32_t k = n - j;
    kk += ks;
    const float wkr = cp[kk] - cp[nc - kk], wki = cp[kk] + cp[nc - kk];
    const float xr = wki * a[j] - wkr * a[k];
    a[j] = wkr * a[j] + wki * a[k];
    a[k] = xr;
  }
  a[m] *= cp[0];
  ComplexFft(a, n / 2, tables, FftTableLength(work), FftDirection::kForward, kernels);
  if (n > 4) PostProcess<true>(n, a, nc, cp, kernels != FftKernels::kPlain);
  const float xr = a[0] - a[1];
  a[0] += a[1];
  for (uint32_t j = 2; j < n; j += 2) {
    a[j - 1] = a[j] - a[j + 1];
    a[j] += a[j + 1];
  }
  a[n - 1] = xr;
}

}  // namespace vexa
