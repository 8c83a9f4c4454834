// The audio decoder's vector forms: the FFT kernels (alone and in both inverse transforms) and
// the PCM conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "audio/audio_transform.h"
#include "audio/complex_fft.h"
#include "audio/pcm_convert.h"
#include "checkasm.h"

namespace vexa::simd {
namespace {

// Random values, zeros, and values of very different sizes side by side.
void FillValues(std::mt19937& random, int trial, float* x, size_t n) {
  std::uniform_real_distribution<float> value(-30000.0f, 30000.0f);
  for (size_t i = 0; i < n; ++i) {
    // Trial 1 is all zeros; trials 0 and 4 keep the plain random values.
    x[i] = trial % 5 == 1 ? 0.0f : value(random);
    if (trial % 5 == 2 && i % 3 == 0) x[i] *= 1e-30f;
    // About 3.4e32, large enough to swamp its neighbours yet a million times below the largest
    // float, so the sums of a 4096-point transform stay finite.
    if (trial % 5 == 3 && i % 7 == 0) x[i] = std::numeric_limits<float>::max() / 1e6f;
  }
}

TEST(VectorForms, ComplexFft) {
  const auto forms = FormsOf(&ChooseFftKernels);
  // One table, built for 4096 points, serves every smaller size as well, which is why 4096 is
  // passed beside n below.
  std::vector<float> twiddles(4096 / 2);
  BuildFftTwiddles(4096, twiddles.data());
  std::mt19937 random(5);
  for (int trial = 0; trial < 5; ++trial) {
    for (uint32_t n = 1; n <= 4096; n *= 2) {
      for (FftDirection direction : {FftDirection::kForward, FftDirection::kBackward}) {
        // A complex value takes two floats, so n points need 2 * n. The transform works in place,
        // and each form therefore gets its own copy of the input.
        Guarded<float> input(2 * n);
        FillValues(random, trial, input.data(), 2 * n);
        Guarded<float> expected = input;
        ComplexFft(expected.data(), n, twiddles.data(), 4096, direction, FftKernels::kPlain);
        for (const auto& [name, kernels] : forms) {
          Guarded<float> values = input;
          ComplexFft(values.data(), n, twiddles.data(), 4096, direction, kernels);
          // The comparison is on bytes: a zero of the other sign or a last-bit rounding difference
          // fails, as does a write into the guards.
          ASSERT_TRUE(values == expected) << name << " n " << n << " trial " << trial;
        }
      }
    }
  }
  if (!Benchmarking()) return;
  for (uint32_t n : {256u, 2048u}) {
    std::vector<float> values(2 * n);
    FillValues(random, 0, values.data(), values.size());
    SpeedReport speed("ComplexFft " + std::to_string(n));
    for (const auto& [name, kernels] : forms) {
      // The init capture gives the lambda a variable of its own, since a structured binding cannot
      // be captured directly in C++17.
      speed.Time(name, [&, kernels = kernels] {
        ComplexFft(values.data(), n, twiddles.data(), 4096, FftDirection::kBackward, kernels);
      });
    }
  }
}

// The inverse transforms with each kind of kernels, which also chooses their post-processing.
TEST(VectorForms, InverseTransforms) {
  const auto forms = FormsOf(&ChooseFftKernels);
  std::mt19937 random(3);
  for (int trial = 0; trial < 5; ++trial) {
    for (bool dct : {false, true}) {
      for (uint32_t n = 4; n <= 4096; n *= 2) {
        Guarded<float> input(n);
        FillValues(random, trial, input.data(), n);
        // Every call starts from a copy of the input, zeroed work entries and new tables, so a
        // form has to set up its own tables and cannot pass on those left by another.
        auto transform = [&](FftKernels kernels) {
          Guarded<float> a = input;
          std::vector<int32_t> work(TransformWorkEntries(n), 0);
          std::vector<float> tables(TransformTableFloats(n, dct));
          if (dct) {
            InverseDct(n, a.data(), work.data(), tables.data(), kernels);
          } else {
            InverseRealDft(n, a.data(), work.data(), tables.data(), kernels);
          }
          return a;
        };
        const Guarded<float> expected = transform(FftKernels::kPlain);
        for (const auto& [name, kernels] : forms) {
          ASSERT_TRUE(transform(kernels) == expected)
              << name << (dct ? " dct " : " rdft ") << n << " trial " << trial;
        }
      }
    }
  }
}

TEST(VectorForms, ConvertToPcm) {
  const auto forms = FormsOf(&ChoosePcmConverter);
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(-1.25f, 1.25f);
  // The decoder's scales (powers of two take the exact float path), others, and one that puts
  // everything out of range.
  const double scales[] = {0.03125, double{0.0441942f}, 0.0625, double{0.0883883f},
                           32768.0, 12345.678,          1e30};
  // The seven long runs, at trials 0, 40, 80 and so on, meet each of the seven scales once: 40 % 7
  // is 5, 80 % 7 is 3, 120 % 7 is 1. With fewer trials some scales would see short runs only.
  for (int trial = 0; trial < 280; ++trial) {
    // Short counts from 0 to 69 cover empty input and the tails after whole vectors; strides run
    // from 1 to 3.
    const uint32_t n = trial % 40 == 0 ? 1027 : random() % 70, stride = 1 + random() % 3;
    const double scale = scales[trial % 7];
    // Up to a quarter beyond the clamps.
    std::vector<float> x(n);
    // Dividing by the scale cancels the converter's multiplication, so the products span about
    // -40960 to 40960 whatever the scale is.
    for (float& v : x) v = static_cast<float>(unit(random) * 32768.0 / scale);
    // Ties at the rounding points and the clamps' edges.
    for (uint32_t i = 0; i < n && trial % 4 == 1; ++i) {
      // Products from -32799.5 to 32799.5 in whole steps, each halfway between two integers and
      // some just beyond the 16-bit limits. The powers of two keep the ties exact; the other
      // scales land on or next to them.
      x[i] = static_cast<float>((static_cast<int32_t>(random() % 65600) - 32800 + 0.5) / scale);
    }
    // The buffer ends right at the last sample, so a store of a full vector there hits the guard:
    // 4 samples at stride 3 need 3 * 3 + 1 = 10 entries. Zero is handled apart because n - 1 would
    // wrap.
    const size_t outSize = n == 0 ? 0 : size_t{n - 1} * stride + 1;
    Guarded<int16_t> expected(outSize, 0x33);
    // The expected values come from a separate reference routine, so the plain form is tested in
    // the loop too. The 0x33 fill reveals writes to the entries between strided samples.
    ConvertToPcmReference(x.data(), n, scale, expected.data(), stride);
    for (const auto& [name, form] : forms) {
      Guarded<int16_t> out(outSize, 0x33);
      form(x.data(), n, scale, out.data(), stride);
      ASSERT_TRUE(out == expected)
          << name << " n " << n << " stride " << stride << " scale " << scale;
    }
  }
  if (!Benchmarking()) return;
  std::vector<float> x(1024);
  // With the scale of 32768 about a fifth of these values lie beyond the clamps.
  for (float& v : x) v = unit(random);
  std::vector<int16_t> out(1024);
  SpeedReport speed("ConvertToPcm 1024");
  for (const auto& [name, form] : forms) {
    speed.Time(name, [&, form = form] { form(x.data(), 1024, 32768.0, out.data(), 1); });
  }
}

}  // namespace
}  // namespace vexa::simd
