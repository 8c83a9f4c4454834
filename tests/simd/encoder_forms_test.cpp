// The encoder's vector forms: the forward transform, quantisation and the block SAD.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checkasm.h"
#include "encoder/block_sad.h"
#include "encoder/forward_transform.h"

namespace vexa::simd {
namespace {

TEST(VectorForms, ForwardTransformAndQuantise) {
  const auto forms = FormsOf(&ChooseForwardTransformForms);
  // FormsOf puts the plain level first, so entry 0 is the form that the others are measured
  // against.
  const ForwardTransformForms plain = forms[0].second;
  std::mt19937 random(7);
  for (int trial = 0; trial < 20000; ++trial) {
    // Sample differences, the extremes, flat blocks.
    int32_t values[64];
    // The difference of two 8-bit samples lies in -255 to 255, and random() % 511 - 255 covers
    // just that. Trial 0 fills the block with 255, trial 9 with -255 and trial 1 with 17.
    for (int32_t& v : values) {
      v = trial % 9 == 0   ? (trial % 18 == 0 ? 255 : -255)
          : trial % 9 == 1 ? 17
                           : static_cast<int32_t>(random() % 511) - 255;
    }
    Guarded<double> expected(64);
    plain.transform(values, expected.data());
    const bool intra = trial % 2 == 0;
    const uint32_t q = random() % 16;
    const double deadZone = (random() % 5) * 0.1;
    // The narrow limits, a minimum of 0 or a maximum of 50, make the clamp of the first
    // coefficient take effect often; the wide ones let most values through.
    const int32_t dcMin = trial % 3 == 0 ? -1023 : 0, dcMax = trial % 5 == 0 ? 50 : 2047;
    Guarded<int16_t> expectedBlock(64);
    plain.quantise(expected.data(), intra, q, deadZone, dcMin, dcMax, expectedBlock.data());
    for (const auto& [name, form] : forms) {
      Guarded<double> coefficients(64);
      form.transform(values, coefficients.data());
      ASSERT_TRUE(coefficients == expected) << name << " trial " << trial;
      Guarded<int16_t> block(64);
      // Quantising starts from the plain coefficients, so this comparison depends on the quantiser
      // alone.
      form.quantise(expected.data(), intra, q, deadZone, dcMin, dcMax, block.data());
      ASSERT_TRUE(block == expectedBlock) << name << " trial " << trial;
    }
  }
  if (!Benchmarking()) return;
  int32_t values[64];
  for (int32_t& v : values) v = static_cast<int32_t>(random() % 511) - 255;
  double coefficients[64];
  int16_t block[64];
  // Two reports, because each takes its first timed form as its own base speed. The transforms are
  // timed first and leave the coefficients that the quantisers then read.
  SpeedReport speed("ForwardTransform"), speedQuantise("Quantise");
  for (const auto& [name, form] : forms) {
    speed.Time(name, [&, form = form] { form.transform(values, coefficients); });
  }
  for (const auto& [name, form] : forms) {
    speedQuantise.Time(
        name, [&, form = form] { form.quantise(coefficients, true, 4, 0.2, -1023, 1023, block); });
  }
}

// Blocks against areas whose last row ends the buffer, so that any read past it is caught.
TEST(VectorForms, BlockSad) {
  const auto forms = FormsOf(&ChooseBlockSad);
  std::mt19937 random(2);
  for (int trial = 0; trial < 20000; ++trial) {
    // At every alignment.
    const uint32_t stride = 8 + random() % 40, offset = random() % 32;
    // The eighth row starts 7 strides after the offset and needs 8 bytes, so the plane stops at
    // the last sample of the area. With stride 10 and offset 3 that is 3 + 70 + 8 = 81 bytes.
    std::vector<uint8_t> block(64), plane(offset + size_t{stride} * 7 + 8);
    for (uint8_t& s : block) s = trial % 7 == 0 ? 0 : static_cast<uint8_t>(random());
    for (uint8_t& s : plane) s = trial % 7 == 0 ? 255 : static_cast<uint8_t>(random());
    const uint8_t* area = plane.data() + offset;
    const uint32_t expected = BlockSadReference(block.data(), area, stride);
    // All 0 against all 255 gives the largest sum, 64 * 255 = 16320. Checking the reference
    // against it guards the value that the forms are compared with.
    if (trial % 7 == 0) {
      ASSERT_EQ(expected, 64u * 255);
    }
    for (const auto& [name, form] : forms) {
      ASSERT_EQ(form(block.data(), area, stride), expected) << name << " trial " << trial;
    }
  }
  if (!Benchmarking()) return;
  // Here the stride is 64, so eight rows take 64 * 8 bytes.
  std::vector<uint8_t> block(64), plane(64 * 8);
  for (uint8_t& s : block) s = static_cast<uint8_t>(random());
  for (uint8_t& s : plane) s = static_cast<uint8_t>(random());
  SpeedReport speed("BlockSad");
  for (const auto& [name, form] : forms) {
    speed.Time(name, [&, form = form] { form(block.data(), plane.data(), 64); });
  }
}

}  // namespace
}  // namespace vexa::simd
