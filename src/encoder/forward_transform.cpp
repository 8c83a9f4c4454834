/*
 * Turns 64 integers into orthonormal DCT coefficients, then divides these by a table's steps to
 * get the integers a block is coded with. The steps are the decoder's own quantiser entries with
 * the inverse's scale factors divided out, so a coded value times its step approximates the
 * coefficient. Each operation has a plain and, on x86, an AVX2 form, and the public functions call
 * through a pair of pointers picked by processor flags. The basis and steps sit in one constant
 * table built on first use, so no set-up call is needed.
 */
#include "encoder/forward_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cpu_flags.h"
#include "video/inverse_transform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vexa {

namespace {

struct Tables {
  // Sample first, so that the eight frequencies one sample feeds lie side by side and load as one
  // register.
  float basis[8][8];  // [sample][frequency], with the orthonormal scale
  // [intra][table][natural index]; set 0 is inter and set 1 intra, which the lookups by intra ? 1
  // : 0 rely on.
  double step[2][16][64];
};

const Tables& GetTables() {
  // A function-local static is initialised once even when several threads arrive together, and is
  // only read afterwards.
  static const Tables tables = [] {
    Tables t;
    double scale[8];  // the inverse's per-frequency factors, folded into its tables
    for (int k = 0; k < 8; ++k) {
      scale[k] = k == 0 ? 1 : std::numbers::sqrt2 * std::cos(k * std::numbers::pi / 16);
      for (int x = 0; x < 8; ++x) {
        t.basis[x][k] = static_cast<float>((k == 0 ? std::sqrt(0.125) : 0.5) *
                                           std::cos((2 * x + 1) * k * std::numbers::pi / 16));
      }
    }
    // An entry of a table is M * scale * scale * F * 4096, and one coded unit moves the
    // orthonormal coefficient by M * F / 16.
    for (int set = 0; set < 2; ++set) {
      for (uint32_t q = 0; q < 16; ++q) {
        const QuantTable& table = set == 0 ? InterQuantTable(q) : IntraQuantTable(q);
        for (int n = 0; n < 64; ++n) {
          // n / 8 is the vertical frequency and n % 8 the horizontal one. At n = 0 both scales are
          // 1, so an entry of 65536 gives a step of exactly 1.
          t.step[set][q][n] = table.entry[n] / (scale[n / 8] * scale[n % 8] * 4096.0 * 16.0);
        }
      }
    }
    return t;
  }();
  return tables;
}

}  // namespace

// Two one-dimensional passes: each row into horizontal frequencies, then each of those down the
// columns. A block filled with 100 gives a DC of about 800, since each pass multiplies a constant
// by the square root of 8.
void ForwardTransformPlain(const int32_t* values, double* coefficients) {
  // Single precision with the frequencies innermost; it is ample for choosing coded values.
  const Tables& t = GetTables();
  float rows[8][8] = {}, columns[8][8] = {};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const auto v = static_cast<float>(values[8 * y + x]);
      for (int k = 0; k < 8; ++k) rows[y][k] += t.basis[x][k] * v;
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      const float b = t.basis[y][u];
      for (int k = 0; k < 8; ++k) columns[u][k] += b * rows[y][k];
    }
  }
  for (int n = 0; n < 64; ++n) coefficients[n] = columns[n / 8][n % 8];
}

#if defined(__x86_64__) || defined(__i386__)
// The plain form's products and sums in the same order, eight frequencies a register.
__attribute__((target("avx2"))) void ForwardTransformAvx2(const int32_t* values,
                                                          double* coefficients) {
  const Tables& t = GetTables();
  __m256 basis[8], rows[8];
  for (int x = 0; x < 8; ++x) basis[x] = _mm256_loadu_ps(t.basis[x]);
  for (int y = 0; y < 8; ++y) {
    const __m256 v =
        _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 8 * y)));
    __m256 sum = _mm256_setzero_ps();
    for (int x = 0; x < 8; ++x) {
      // Copies sample x into all eight lanes, to multiply its whole row of the basis.
      const __m256 vx = _mm256_permutevar8x32_ps(v, _mm256_set1_epi32(x));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(basis[x], vx));
    }
    rows[y] = sum;
  }
  for (int u = 0; u < 8; ++u) {
    __m256 sum = _mm256_setzero_ps();
    for (int y = 0; y < 8; ++y) {
      // Multiplication and addition stay separate: a fused one would round once instead of twice
      // and could part from the plain result.
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(t.basis[y][u]), rows[y]));
    }
    _mm256_storeu_pd(coefficients + 8 * u, _mm256_cvtps_pd(_mm256_castps256_ps128(sum)));
    _mm256_storeu_pd(coefficients + 8 * u + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)));
  }
}
#endif

// The pointer is to 64 steps in the static table and stays valid. q is not checked and must be
// below 16.
const double* QuantSteps(bool intra, uint32_t q) {
  return GetTables().step[intra ? 1 : 0][q];
}

// With step 10, coefficient -26 and deadZone 0.2, the level 2.6 becomes 2.9 and truncates to 2,
// stored as -2; with deadZone 0 it becomes 3.1 and is stored as -3.
void QuantisePlain(const double* coefficients, bool intra, uint32_t q, double deadZone,
                   int32_t dcMin, int32_t dcMax, int16_t* block) {
  const double* step = GetTables().step[intra ? 1 : 0][q];
  const auto dc = static_cast<int32_t>(std::lround(coefficients[0] / step[0]));
  // The limits must be in order and fit 16 bits, or the clamp is undefined or the cast changes the
  // value.
  block[0] = static_cast<int16_t>(std::clamp(dc, dcMin, dcMax));
  for (int n = 1; n < 64; ++n) {
    const double level = std::fabs(coefficients[n]) / step[n];
    // Capping before the conversion keeps the value within 16 bits either way. The least result is
    // -32767, so the -32768 that WriteCoefficients refuses cannot arise.
    const auto magnitude = static_cast<int32_t>(std::min(level + 0.5 - deadZone, 32767.0));
    block[n] = static_cast<int16_t>(coefficients[n] < 0 ? -magnitude : magnitude);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four values a register with the plain form's operations; the sign is put on before the
// truncation towards zero, which gives the same value.
__attribute__((target("avx2"))) void QuantiseAvx2(const double* coefficients, bool intra,
                                                  uint32_t q, double deadZone, int32_t dcMin,
                                                  int32_t dcMax, int16_t* block) {
  const double* step = GetTables().step[intra ? 1 : 0][q];
  const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
  const __m256d dead = _mm256_set1_pd(deadZone), largest = _mm256_set1_pd(32767.0);
  // Index 0 goes through the AC rule here too, and is overwritten by the DC value after the loop.
  for (int n = 0; n < 64; n += 8) {
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m256d c = _mm256_loadu_pd(coefficients + n + 4 * h);
      const __m256d level =
          _mm256_div_pd(_mm256_andnot_pd(sign, c), _mm256_loadu_pd(step + n + 4 * h));
      const __m256d magnitude =
          _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(level, half), dead), largest);
      halves[h] = _mm256_cvttpd_epi32(_mm256_xor_pd(magnitude, _mm256_and_pd(sign, c)));
    }
    // The pack saturates, but the cap of 32767 has already brought every AC value into range, so
    // it only narrows.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + n), _mm_packs_epi32(halves[0], halves[1]));
  }
  const auto dc = static_cast<int32_t>(std::lround(coefficients[0] / step[0]));
  block[0] = static_cast<int16_t>(std::clamp(dc, dcMin, dcMax));
}
#endif

// Both pointers come from the same set. The flags are a parameter, so a caller can ask for the
// plain forms on any processor.
ForwardTransformForms ChooseForwardTransformForms(uint32_t flags) {
#if defined(__x86_64__) || defined(__i386__)
  if (flags & kCpuAvx2) return {&ForwardTransformAvx2, &QuantiseAvx2};
#endif
  (void)flags;
  return {&ForwardTransformPlain, &QuantisePlain};
}

namespace {

const ForwardTransformForms& Forms() {
  static const FormTable<ForwardTransformForms> forms(&ChooseForwardTransformForms);
  return *forms;
}

}  // namespace

void ForwardTransform(const int32_t* values, double* coefficients) {
  Forms().transform(values, coefficients);
}

void Quantise(const double* coefficients, bool intra, uint32_t q, double deadZone, int32_t dcMin,
              int32_t dcMax, int16_t* block) {
  Forms().quantise(coefficients, intra, q, deadZone, dcMin, dcMax, block);
}

}  // namespace vexa
