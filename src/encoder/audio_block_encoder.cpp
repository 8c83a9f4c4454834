/*
 * Turns one block of samples into coded bits, pass by pass. The forward transform replaces the
 * samples in pass_ by coefficients; the first two go out as small floating-point fields, the
 * others are quantised with one step per band and packed as runs of equal bit width. Scales have
 * to be chosen before quantising, and the whole pass quantised before the runs are written,
 * because runs take no notice of band borders.
 */
#include "encoder/audio_block_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "encoder/audio_run_planner.h"

namespace vexa {

namespace {

constexpr uint32_t kMaxStep = 32767;    // the largest magnitude a 15-bit run width holds
constexpr double kFloorMarginDb = 6.0;  // how far below the block's level noise need not go

// Signal-to-noise ratio aimed at in each band, in dB.
double TargetSnrDb(uint32_t quality) {
  return 10.0 + 0.5 * quality;
}

}  // namespace

// Tries exponents upwards and keeps the first whose rounded mantissa fits 23 bits, which loses the
// least precision. The field stands for mantissa x 2^(exponent - 23), with the sign in bit 28 and
// the exponent in the low 5 bits: 1.0 gives 0x800000 at exponent 0, too large, then 0x400000 at
// exponent 1.
uint32_t LeadingCoefficientField(float value) {
  const double magnitude = std::fabs(value);
  const uint32_t sign = value < 0 ? 1u << 28 : 0;
  for (uint32_t exponent = 0; exponent < 24; ++exponent) {
    const double mantissa = std::nearbyint(std::ldexp(magnitude, 23 - static_cast<int>(exponent)));
    if (mantissa < 0x800000) return sign | static_cast<uint32_t>(mantissa) << 5 | exponent;
  }
  // Magnitudes from 8388607.5 up saturate at the largest field.
  return sign | 0x7FFFFFu << 5 | 23;
}

// The ratios in dB become relative noise powers: quality 50 means 35 dB, about 0.000316, for a
// band and 41 dB, about 0.000079, for the block.
AudioBlockEncoder::AudioBlockEncoder(const AudioLayout& layout, uint32_t quality)
    : layout_(layout),
      transform_(layout.transformLength, layout.dct),
      bandNoise_(std::pow(10.0, -TargetSnrDb(quality) / 10)),
      floorNoise_(std::pow(10.0, -(TargetSnrDb(quality) + kFloorMarginDb) / 10)),
      pass_(layout.transformLength),
      quantized_(layout.transformLength) {}

void AudioBlockEncoder::Encode(const float* samples, AudioBlockWriter* writer) {
  const uint32_t n = layout_.transformLength, passes = layout_.passCount;
  if (layout_.dct) writer->Write(0, kDctSkipBits);
  for (uint32_t pass = 0; pass < passes; ++pass) {
    for (uint32_t i = 0; i < n; ++i) pass_[i] = samples[i * passes + pass];
    transform_.Apply(pass_.data());
    EncodePass(pass_.data(), writer);
  }
  writer->EndBlock();
}

void AudioBlockEncoder::EncodePass(float* coef, AudioBlockWriter* writer) {
  writer->Write(LeadingCoefficientField(coef[0]), kLeadingBits);
  writer->Write(LeadingCoefficientField(coef[1]), kLeadingBits);
  ChooseScales(coef);
  for (uint32_t band = 0; band < layout_.bandCount; ++band)
    writer->Write(scales_[band], kScaleBits);
  for (uint32_t band = 0; band < layout_.bandCount; ++band) {
    const double step = BandScale(scales_[band]);
    // Band starts count pairs of coefficients; the first band leaves out the two already written.
    const uint32_t from = std::max(2u, 2 * layout_.bandStarts[band]);
    for (uint32_t pos = from; pos < 2 * layout_.bandStarts[band + 1]; ++pos) {
      const double steps =
          std::min(std::floor(std::fabs(coef[pos]) / step + 0.5), double{kMaxStep});
      quantized_[pos] = coef[pos] < 0 ? -static_cast<int32_t>(steps) : static_cast<int32_t>(steps);
    }
  }
  WriteRuns(writer);
}

// Each band's step keeps its noise at the target below the band's power, or below the block's
// mean power by the margin more when that allows a coarser step, and its values within 15 bits.
void AudioBlockEncoder::ChooseScales(const float* coef) {
  const uint32_t bands = layout_.bandCount;
  double power[kMaxBands], peak[kMaxBands], total = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    const uint32_t from = std::max(2u, 2 * layout_.bandStarts[band]);
    const uint32_t to = 2 * layout_.bandStarts[band + 1];
    double sum = 0, top = 0;
    for (uint32_t pos = from; pos < to; ++pos) {
      sum += double{coef[pos]} * coef[pos];
      top = std::max(top, double{std::fabs(coef[pos])});
    }
    total += sum;
    power[band] = to > from ? sum / (to - from) : 0;
    peak[band] = top;
  }
  const double meanPower = total / (layout_.transformLength - 2);
  const double factor = std::bit_cast<float>(uint32_t{0x3D87FCB9});
  for (uint32_t band = 0; band < bands; ++band) {
    const double noise = std::max(power[band] * bandNoise_, meanPower * floorNoise_);
    // Rounding errors spread evenly over a step have the power step^2 / 12.
    const double step = std::sqrt(12 * noise);
    // A step of 1 or less, as in a silent block, takes index 0 without reaching the logarithm.
    uint32_t index =
        step > 1 ? static_cast<uint32_t>(std::min(std::log10(step) / factor, 255.0)) : 0;
    while (index < 255 && peak[band] >= (kMaxStep + 0.5) * BandScale(index)) ++index;
    // The index has been raised until the peak rounds to at most 32767 steps; if 255 is still too
    // fine, EncodePass clamps the values.
    scales_[band] = index;
  }
}

void AudioBlockEncoder::WriteRuns(AudioBlockWriter* writer) {
  const uint32_t n = layout_.transformLength;
  uint32_t pos = 2;
  for (const AudioRun& run : PlanAudioRuns(quantized_.data() + 2, n - 2)) {
    if (run.groups == 1) {
      writer->Write(0, kRunFlagBits);
    } else {
      const uint32_t code = static_cast<uint32_t>(
          std::find(std::begin(kRunLengthTable), std::end(kRunLengthTable), run.groups) -
          std::begin(kRunLengthTable));
      writer->Write(1, kRunFlagBits);
      writer->Write(code, kRunCodeBits);
    }
    writer->Write(run.width, kWidthBits);
    const uint32_t end = std::min(pos + kRunGroup * run.groups, n);
    for (; run.width > 0 && pos < end; ++pos) {
      const uint32_t magnitude = static_cast<uint32_t>(std::abs(quantized_[pos]));
      writer->Write(magnitude, run.width);
      if (magnitude != 0) writer->Write(quantized_[pos] < 0 ? 1 : 0, 1);
    }
    // A run of width 0 writes no values, so pos has to be moved past it here.
    pos = end;
  }
}

}  // namespace vexa
