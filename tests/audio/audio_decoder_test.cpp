/*
 * Tests the audio decoder by building blocks with known coefficients and comparing the decoded
 * samples with values worked out by hand or by PcmOf. The first tests check band limits, block
 * sizes and field formulas on their own. The later ones decode whole blocks through DecodeBlock
 * and cover blending, rounding, truncated input, band scales and stereo. A decoder carries the
 * tail of one block into the next, so tests that want an unblended block use a new decoder or set
 * firstBlock to 1 again.
 */
#include "audio/audio_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_transform.h"
#include "block_builder.h"

namespace vexa {
namespace {

using testing::ConstantPass;
using testing::LeadingField;
using testing::Pass;
using testing::Run;
using testing::WriteBlock;
using testing::ZeroRuns;

struct DecoderDeleter {
  void operator()(AudioDecoder* decoder) const { DestroyAudioDecoder(decoder); }
};
using DecoderPtr = std::unique_ptr<AudioDecoder, DecoderDeleter>;

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
DecoderPtr MakeDecoder(uint32_t rate, uint32_t channels, bool dct) {
  DecoderPtr decoder(CreateAudioDecoder(rate, channels, dct ? 1 : 0));
  EXPECT_NE(decoder, nullptr);
  return decoder;
}

// Decodes one block held alone in its own buffer; returns all of its output.
std::vector<int16_t> DecodeBlock(AudioDecoder* decoder, const std::vector<uint8_t>& block,
                                 uint32_t* bytes = nullptr, size_t* used = nullptr) {
  // The result spans blockBytes, so it includes the tail held back for the next blend as well as
  // the samples reported through bytes. For 22050 Hz mono that is 1024 samples, although bytes is
  // 1920 (960 samples).
  const int16_t* pcm = nullptr;
  const uint8_t* next = nullptr;
  DecodeAudioBlock(decoder, &pcm, bytes, block.data(), block.data() + block.size(), &next);
  if (used != nullptr) *used = static_cast<size_t>(next - block.data());
  return std::vector<int16_t>(pcm, pcm + decoder->blockBytes / 2);
}

std::vector<uint8_t> Block(bool dct, const std::vector<Pass>& passes) {
  std::vector<uint8_t> out;
  WriteBlock(dct, passes, &out);
  return out;
}

// The last start is half the transform length, and the table is cut to fit: 22050 Hz DCT has
// length 1024, so the starts up to 441 stay and 512 closes the list in place of 557. At 11025 Hz
// the limit is 256, which leaves 20 bands.
TEST(AudioDecoder, BandStartsFollowTheCriticalBands) {
  const std::vector<uint32_t> full = {1,   4,   9,   13,  18,  23,  29,  35,  42,
                                      50,  58,  68,  79,  92,  107, 125, 146, 171,
                                      204, 246, 297, 357, 441, 557, 719, 2048};
  std::vector<uint32_t> dct22050(full.begin(), full.begin() + 23);
  dct22050.push_back(512);
  struct Case {
    uint32_t rate, channels;
    bool dct;
    std::vector<uint32_t> starts;
  };
  const Case cases[] = {{44100, 2, false, full}, {22050, 1, true, dct22050}};
  for (const Case& c : cases) {
    DecoderPtr decoder = MakeDecoder(c.rate, c.channels, c.dct);
    ASSERT_EQ(decoder->bandCount + 1, c.starts.size()) << c.rate;
    EXPECT_EQ(
        std::vector<uint32_t>(decoder->bandStarts, decoder->bandStarts + decoder->bandCount + 1),
        c.starts);
  }
  DecoderPtr low = MakeDecoder(11025, 1, false);
  ASSERT_EQ(low->bandCount, 20u);
  EXPECT_EQ(low->bandStarts[19], 246u);
  EXPECT_EQ(low->bandStarts[20], 256u);
}

// The handed and held bytes add up to n * passes * 2, and the held part is one sixteenth of that:
// 4096 * 1 * 2 = 8192 = 7680 + 512. Stereo takes one pass of 4096 without the DCT but two passes
// of 2048 with it. The 22049 Hz case sits just below a rate step: its stereo transform of 1024
// covers 512 samples a channel, where 22050 Hz mono has 1024.
TEST(AudioDecoder, BlockGeometryAndOutputScale) {
  struct Case {
    uint32_t rate, channels;
    bool dct;
    uint32_t n, passes, handed, held;
    float scale;
  };
  const Case cases[] = {
      {44100, 2, false, 4096, 1, 7680, 512, 0.03125f},
      {44100, 2, true, 2048, 2, 7680, 512, 0.0441942f},
      {22050, 1, true, 1024, 1, 1920, 128, 0.0625f},
      {11025, 1, false, 512, 1, 960, 64, 0.0883883f},
      {22049, 2, false, 1024, 1, 1920, 128, 0.0625f},
      {65535, 1, true, 2048, 1, 3840, 256, 0.0441942f},
  };
  for (const Case& c : cases) {
    DecoderPtr decoder = MakeDecoder(c.rate, c.channels, c.dct);
    EXPECT_EQ(decoder->transformLength, c.n);
    EXPECT_EQ(decoder->passCount, c.passes);
    EXPECT_EQ(decoder->blockBytes - decoder->fadeBytes, c.handed);
    EXPECT_EQ(decoder->fadeBytes, c.held);
    EXPECT_EQ(decoder->outputScale, static_cast<float>(2 / std::sqrt(double(c.n))));
    EXPECT_NEAR(decoder->outputScale, c.scale, 1e-7);
    EXPECT_EQ(decoder->variantFlags, c.dct ? AUDIO_VARIANT_DCT : 0u);
    EXPECT_EQ(decoder->firstBlock, 1u);
    EXPECT_EQ(decoder->transformWork[0], 0);
  }
  // Only one or two channels are accepted.
  EXPECT_EQ(CreateAudioDecoder(44100, 0, 0), nullptr);
  EXPECT_EQ(CreateAudioDecoder(44100, 3, 1), nullptr);
}

// BandScale(i) is 10 to the power 0.0664 i, so index 255 gives about 8.5e16. A leading field holds
// sign, exponent and mantissa with the value mantissa * 2^(exponent - 23): exponent 20 with
// mantissa 3 gives 3 / 8 = 0.375.
TEST(AudioDecoder, FieldValues) {
  EXPECT_EQ(BandScale(0), 1.0f);
  EXPECT_NEAR(BandScale(255) / 8.5e16, 1.0, 0.01);
  EXPECT_TRUE(std::isfinite(BandScale(255)));
  // The comparison is exact, so the exponent must be the float 0.0664f widened to double, with
  // rounding to float only at the end.
  EXPECT_EQ(BandScale(1), static_cast<float>(std::pow(10.0, double(0.0664f))));
  EXPECT_EQ(LeadingCoefficientValue(LeadingField(false, 23, 12345)), 12345.0f);
  EXPECT_EQ(LeadingCoefficientValue(LeadingField(true, 0, 0x400000)), -0.5f);
  EXPECT_EQ(LeadingCoefficientValue(LeadingField(false, 20, 3)), 0.375f);
  // Exponents past the table go on doubling.
  EXPECT_EQ(LeadingCoefficientValue(LeadingField(false, 24, 1)), 2.0f);
  EXPECT_EQ(LeadingCoefficientValue(LeadingField(true, 31, 0x7FFFFF)), -0x7FFFFFp8f);
}

// 22050 Hz mono RDFT: N = 1024, output scale 1/16, so coef[0] = 32 v yields the value v.
class ConstantBlocks : public ::testing::Test {
 protected:
  // gtest constructs the fixture anew for each test, so a test starts with firstBlock set; within
  // a test, successive DecodeConstant calls share the decoder and its tail.
  const AudioLayout layout = ComputeAudioLayout(22050, 1, false);
  DecoderPtr decoder = MakeDecoder(22050, 1, false);
  std::vector<int16_t> DecodeConstant(int32_t coef0, uint32_t* bytes = nullptr) {
    return DecodeBlock(decoder.get(), Block(false, {ConstantPass(layout, coef0)}), bytes);
  }
};

// The held tail is 64 samples (128 bytes) and fades linearly into the next block. At i = 32 the
// blend is (32000 - 64000) / 64 = -500. At i = 63 it is -1953.125, which must become -1954;
// truncation would give -1953.
TEST_F(ConstantBlocks, FirstBlockIsUnblendedAndSecondBlendsTheHeldTail) {
  uint32_t bytes = 0;
  EXPECT_EQ(DecodeConstant(32 * 1000, &bytes), std::vector<int16_t>(1024, 1000));
  EXPECT_EQ(bytes, 1920u);
  EXPECT_EQ(decoder->firstBlock, 0u);
  EXPECT_EQ(std::vector<int16_t>(decoder->fadeTail, decoder->fadeTail + 64),
            std::vector<int16_t>(64, 1000));
  const std::vector<int16_t> second = DecodeConstant(-32 * 2000);
  for (int i = 0; i < 64; ++i) {
    // floor((1000 (64 - i) - 2000 i) / 64), rounding towards negative infinity.
    EXPECT_EQ(second[i], static_cast<int16_t>(std::floor((1000.0 * (64 - i) - 2000.0 * i) / 64)))
        << i;
  }
  for (int i = 64; i < 1024; ++i) ASSERT_EQ(second[i], -2000) << i;
}

// Halves go to the even neighbour: 1000.5 gives 1000 but 1001.5 gives 1002. Inputs a little past
// the limits, such as 32767 + 15/32, and far past them, such as 40000, must both end at the limit.
TEST_F(ConstantBlocks, ConversionRoundsHalfToEvenAndClamps) {
  const struct {
    int32_t coef0;
    int16_t sample;
  } cases[] = {{32 * 1000 + 16, 1000},   {32 * 1001 + 16, 1002},    {-32 * 1000 - 16, -1000},
               {32 * 1000 + 17, 1001},   {32 * 40000, 32767},       {-32 * 40000, -32768},
               {32 * 32767 + 15, 32767}, {-32 * 32768 - 15, -32768}};
  for (const auto& c : cases) {
    decoder->firstBlock = 1;
    EXPECT_EQ(DecodeConstant(c.coef0)[500], c.sample) << c.coef0;
  }
}

TEST_F(ConstantBlocks, ReadingStopsAtTheEndOfTheBlock) {
  const std::vector<uint8_t> whole = Block(false, {ConstantPass(layout, 32 * 700)});
  // Cut after the leading fields: the missing words read as zero bits, which code zero scales
  // and zero runs, so the block decodes as the whole one does.
  for (size_t cut : {size_t{8}, size_t{10}, whole.size() - 1}) {
    // Without this the first 64 samples would be blended with the tail of the previous round.
    decoder->firstBlock = 1;
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
    size_t used = 0;
    EXPECT_EQ(DecodeBlock(decoder.get(), part, nullptr, &used), std::vector<int16_t>(1024, 700));
    // The returned position stops at the end of the supplied bytes, even though decoding carried
    // on with zero bits.
    EXPECT_EQ(used, cut);
  }
  decoder->firstBlock = 1;
  size_t used = 0;
  DecodeBlock(decoder.get(), whole, nullptr, &used);
  EXPECT_EQ(used, whole.size());
  // Nothing at all: a silent block.
  decoder->firstBlock = 1;
  // firstBlock was set again because the held tail of 700 would otherwise fade into the silence.
  EXPECT_EQ(DecodeBlock(decoder.get(), {}, nullptr, &used), std::vector<int16_t>(1024, 0));
  EXPECT_EQ(used, 0u);
}

// The output an exact coefficient array gives through the same transform and conversion.
std::vector<int16_t> PcmOf(std::vector<float> coef, float outputScale) {
  const uint32_t n = static_cast<uint32_t>(coef.size());
  // Starts zeroed, like the transformWork[0] of a new decoder.
  std::vector<int32_t> work(TransformWorkEntries(n), 0);
  std::vector<float> tables(TransformTableFloats(n, false));
  InverseRealDft(n, coef.data(), work.data(), tables.data());
  std::vector<int16_t> pcm(n);
  for (uint32_t i = 0; i < n; ++i) {
    // The product of two floats is exact in double, and lrint rounds halves to even in the default
    // rounding mode, as the conversion test expects. Clamping comes first so that the value fits
    // int16_t.
    const double x = std::fmin(std::fmax(coef[i] * double{outputScale}, -32768.0), 32767.0);
    pcm[i] = static_cast<int16_t>(std::lrint(x));
  }
  return pcm;
}

TEST_F(ConstantBlocks, RunsStepTheBandScales) {
  // Band i starts at coefficient 2 E[i]: 2, 8, 18, 26, 36, 46, 58, 70, 84, ...
  Pass pass = ConstantPass(layout, 0);
  // Gives each band a different scale, so a run decoded with a neighbouring band's scale changes
  // the output.
  for (uint32_t i = 0; i < layout.bandCount; ++i) pass.scales[i] = 20 + 4 * i;
  // A run's first number counts groups of eight coefficients, so 5 covers 40 of them (34..73).
  // Runs begin at coefficient 2, after the two leading ones. The order mixes value runs with zero
  // runs that cross one or several band starts, since the scale must keep up even where nothing is
  // coded.
  pass.runs = {
      {1, 0, {}},                          // 2..9: passes the starts of bands 0 and 1
      {1, 3, {1, -2, 3, 0, 7, -7, 5, 1}},  // 10..17 in band 1
      {1, 0, {}},                          // 18..25: band 2; band 3 starts at its end
      {1, 2, {-3, 1, 0, 2, 3, 1, -1, 2}},  // 26..33 in band 3
      {5, 0, {}},                          // 34..73: passes bands 4 to 7 at once
      {1, 2, {1, 0, -2, 3, 1, 1, 0, 2}},   // 74..81 in band 7
      {64, 0, {}},                         // 82..593
      {64, 0, {}},                         // 594..1105, cut at 1024
  };
  std::vector<float> coef(1024, 0.0f);
  // Builds the expected array directly, naming the band by hand instead of deriving it from the
  // position.
  auto place = [&](uint32_t from, uint32_t band, const std::vector<int32_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      coef[from + i] = static_cast<float>(values[i]) * BandScale(20 + 4 * band);
    }
  };
  place(10, 1, pass.runs[1].values);
  place(26, 3, pass.runs[3].values);
  place(74, 7, pass.runs[5].values);
  // Exact equality holds only for an unblended block, which the fixture's new decoder provides.
  EXPECT_EQ(DecodeBlock(decoder.get(), Block(false, {pass})), PcmOf(coef, decoder->outputScale));
}

TEST(AudioDecoder, StereoDctInterleavesItsTwoPassesAndBlendsConsecutiveValues) {
  // 22050 Hz stereo DCT: N = 1024 per channel, F = 128 values; a DCT constant term of 16 v
  // yields v.
  const AudioLayout layout = ComputeAudioLayout(22050, 2, true);
  DecoderPtr decoder = MakeDecoder(22050, 2, true);
  uint32_t bytes = 0;
  // The first pass becomes the even samples and the second the odd ones.
  const std::vector<int16_t> first = DecodeBlock(
      decoder.get(), Block(true, {ConstantPass(layout, 16 * 300), ConstantPass(layout, -16 * 50)}),
      &bytes);
  EXPECT_EQ(bytes, 3840u);
  for (size_t i = 0; i < first.size(); i += 2) {
    ASSERT_EQ(first[i], 300) << i;
    ASSERT_EQ(first[i + 1], -50) << i;
  }
  const std::vector<int16_t> second = DecodeBlock(
      decoder.get(), Block(true, {ConstantPass(layout, -16 * 100), ConstantPass(layout, 16 * 90)}));
  // The weight moves with every value, not with every left and right pair. At i = 1 the right
  // channel gives (-50 * 127 + 90) / 128 = -48.9, rounded down to -49; at i = 2 the left gives
  // (300 * 126 - 100 * 2) / 128 = 293.75, so 293.
  for (int i = 0; i < 128; ++i) {
    const double tail = i % 2 ? -50 : 300, now = i % 2 ? 90 : -100;
    EXPECT_EQ(second[i], static_cast<int16_t>(std::floor((tail * (128 - i) + now * i) / 128))) << i;
  }
  // The first pair after the 128 blended values already has the new block's levels.
  EXPECT_EQ(second[128], -100);
  EXPECT_EQ(second[129], 90);
}

}  // namespace
}  // namespace vexa
