/*
 * Checks that 16-bit samples survive a trip through an in-memory WAV image, and that the reader
 * turns other sample formats into 16-bit ones or refuses with a set message. Image builds an image
 * through BuildWav, the tests patch its bytes in place with Put, and Read hands the result to
 * ReadWav. The patches rely on the fixed layout of such an image: format chunk at offset 12, data
 * chunk at 36, samples from 44. The calls report success as an empty string, so a comparison with
 * "" checks that one worked.
 */
#include "media/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexa {
namespace {

// The size passed on counts samples, not frames, so stereo input needs an even number of them.
std::vector<uint8_t> Image(uint32_t rate, uint32_t channels, uint32_t bits,
                           const std::vector<int16_t>& samples) {
  std::vector<uint8_t> image;
  EXPECT_EQ(BuildWav(rate, channels, bits, samples.data(), samples.size(), &image), "");
  return image;
}

std::string Read(const std::vector<uint8_t>& image, WavSound* sound) {
  return ReadWav(image.data(), image.size(), sound);
}

// Stores value least significant byte first, as WAV fields are: 0xFFFE in two bytes becomes FE FF.
// It overwrites and never grows the image, so at + bytes must not pass its end.
void Put(std::vector<uint8_t>* image, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*image)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(Wav, SixteenAndEightBitImagesReadBack) {
  const std::vector<int16_t> samples = {0, -1, 32767, -32768, 1234, -4321};
  WavSound sound;
  const std::vector<uint8_t> image = Image(22050, 2, 16, samples);
  EXPECT_EQ(image.size(), 44 + 12u);
  ASSERT_EQ(Read(image, &sound), "");
  EXPECT_EQ(sound.rate, 22050u);
  EXPECT_EQ(sound.channels, 2u);
  EXPECT_EQ(sound.bitsPerSample, 16u);
  EXPECT_EQ(sound.samples, samples);
  EXPECT_EQ(sound.Frames(), 3u);

  // 8-bit keeps the high byte plus 128: -1 becomes 0x7F, 0 becomes 0x80, 0x7FFF becomes 0xFF.
  const std::vector<uint8_t> eight = Image(8000, 1, 8, {-1, 0, 32767, -32768, 0x1280});
  EXPECT_EQ(std::vector<uint8_t>(eight.begin() + 44, eight.begin() + 49),
            (std::vector<uint8_t>{0x7F, 0x80, 0xFF, 0x00, 0x92}));
  EXPECT_EQ(eight.size(), 50u);  // the odd data chunk is padded
  // sound still holds the six stereo samples of the first read, which this read has to replace.
  ASSERT_EQ(Read(eight, &sound), "");
  EXPECT_EQ(sound.bitsPerSample, 8u);
  // The low byte is lost: 0x1280 was stored as 0x92 and returns as (0x92 - 0x80) * 256 = 0x1200,
  // and -1 returns as -256.
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{-256, 0, 32512, -32768, 0x1200}));
}

TEST(Wav, SkipsOtherChunksAndTakesExtensiblePcm) {
  std::vector<uint8_t> image = Image(44100, 1, 16, {5, 6, 7});
  // A three-byte LIST chunk (padded to four) between the format and the data.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // 36 is 12 bytes of RIFF header, 8 of chunk header and 16 of format, so the new chunk lands
  // right before the data chunk. The length at offset 4 is not raised, so the reader has to look
  // past that stated end to reach the samples.
  image.insert(image.begin() + 36, std::begin(list), std::end(list));
  WavSound sound;
  ASSERT_EQ(Read(image, &sound), "");
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{5, 6, 7}));

  // The extensible format with the PCM sub-format.
  std::vector<uint8_t> extensible(image.begin(), image.begin() + 36);
  // The 16 format bytes already there and the 24 of tail make the 40 announced here; another
  // length would put the next chunk in the wrong place.
  Put(&extensible, 16, 40, 4);
  Put(&extensible, 20, 0xFFFE, 2);
  const uint8_t tail[24] = {22,   0, 16, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0,
                            0x80, 0, 0,  0xAA, 0, 0x38, 0x9B, 0x71};  // the PCM sub-format
  extensible.insert(extensible.end(), std::begin(tail), std::end(tail));
  extensible.insert(extensible.end(), image.begin() + 36, image.end());
  ASSERT_EQ(Read(extensible, &sound), "");
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{5, 6, 7}));

  // A chunk after the sound whose length runs far past the end is left alone.
  const uint8_t endless[] = {'L', 'I', 'S', 'T', 3, 1, 0xFF, 0xFF, 'I', 'N', 'F', 'O', 0xFF};
  image.insert(image.end(), std::begin(endless), std::end(endless));
  ASSERT_EQ(Read(image, &sound), "");
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{5, 6, 7}));
}

TEST(Wav, ADataChunkCutShortGivesItsWholeFrames) {
  std::vector<uint8_t> image = Image(8000, 2, 16, {1, 2, 3, 4, 5, 6});
  // Nine of the twelve data bytes remain, while the chunk's length still says twelve. At four
  // bytes a frame that is two whole frames, and the ninth byte is dropped.
  image.erase(image.end() - 3, image.end());
  WavSound sound;
  ASSERT_EQ(Read(image, &sound), "");
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{1, 2, 3, 4}));
}

// A WAV image with any format tag, bits and sample bytes.
std::vector<uint8_t> Raw(uint16_t tag, uint32_t channels, uint32_t bits,
                         const std::vector<uint8_t>& data) {
  // No samples gives a bare 44-byte header, whose fields are then rewritten to agree with each
  // other: for 24-bit mono, align is 3 and the byte rate 24000.
  std::vector<uint8_t> image = Image(8000, channels, 16, {});
  const uint32_t align = channels * bits / 8;
  Put(&image, 20, tag, 2);
  Put(&image, 28, 8000 * align, 4);
  Put(&image, 32, align, 2);
  Put(&image, 34, bits, 2);
  Put(&image, 40, static_cast<uint32_t>(data.size()), 4);
  Put(&image, 4, static_cast<uint32_t>(36 + data.size()), 4);
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

// Copies the floats as they lie in memory, which matches the file's byte order only on a
// little-endian machine.
std::vector<uint8_t> Floats(const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Every other sample format becomes 16-bit: wider PCM is rounded to its high bits, float is
// scaled (1.0 is full scale) and clipped, the companded forms are expanded.
TEST(Wav, OtherSampleFormatsBecomeSixteenBits) {
  // Bytes run from low to high: 56 34 12 is 0x123456 and rounds down to 0x1234, while 0x1234C0
  // rounds up to 0x1235. Float 0.5 gives 0.5 * 32768 = 16384, and NaN must come out as 0.
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<int16_t> samples;
  } cases[] = {
      {"24-bit", Raw(1, 1, 24, {0x56, 0x34, 0x12, 0xC0, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF,
                                0xFF}),
       {0x1234, 0x1235, -32768, 0}},
      {"32-bit", Raw(1, 2, 32, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0x80}), {0x1234, -32768}},
      {"float", Raw(3, 1, 32, Floats({0.5f, -0.25f, 2.0f, -3.0f, 0.0f, NAN, -INFINITY})),
       {16384, -8192, 32767, -32768, 0, 0, -32768}},
      {"A-law", Raw(6, 1, 8, {0xD5, 0x55, 0xAA, 0x2A}), {8, -8, 32256, -32256}},
      {"u-law", Raw(7, 1, 8, {0xFF, 0x7F, 0x80, 0x00}), {0, 0, 32124, -32124}},
  };
  for (const auto& c : cases) {
    WavSound sound;
    ASSERT_EQ(Read(c.image, &sound), "") << c.name;
    // This is the width after conversion, not the file's own; 8-bit PCM, by contrast, still
    // reports 8.
    EXPECT_EQ(sound.bitsPerSample, 16u) << c.name;
    EXPECT_EQ(sound.samples, c.samples) << c.name;
  }
}

TEST(Wav, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> good = Image(8000, 1, 16, {1, 2});
  struct Case {
    size_t at;
    uint32_t value;
    int bytes;
    const char* error;  // null: the reader's own reason
  };
  // Each row damages one field of a good mono image and leaves the others as they were, so the
  // message has to name that field even where the rest no longer agree with it. A format length of
  // 14 is two short of the 16 bytes a PCM format needs.
  const Case cases[] = {
      {0, 'F', 1, "not a WAV file"},
      {8, 'V', 1, "not a WAV file"},
      {22, 3, 2, "the WAV file has 3 channels; only mono and stereo are supported"},
      {20, 3, 2, "the WAV file has 16-bit samples, which cannot be read"},  // 16-bit float
      {34, 0, 2, "the WAV file has 0-bit samples, which cannot be read"},
      {24, 0, 4, "the WAV file's sample rate is 0"},
      {22, 4097, 2, "the WAV file has 4097 channels; only mono and stereo are supported"},
      {12, 'x', 1, "the WAV file has no format chunk"},
      {36, 'x', 1, "the WAV file has no data chunk"},
      {16, 14, 4, "the WAV file's format chunk is incomplete"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    Put(&image, c.at, c.value, c.bytes);
    WavSound sound;
    const std::string error = Read(image, &sound);
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.at;
    } else {
      EXPECT_EQ(error.rfind("the WAV file cannot be read: ", 0), 0u) << c.at << ": " << error;
      EXPECT_GT(error.size(), 30u) << c.at;
    }
  }
  WavSound sound;
  // One byte short of the 12 that hold the RIFF and WAVE marks.
  EXPECT_EQ(ReadWav(good.data(), 11, &sound), "not a WAV file");
  // The cut falls ten bytes into the 16-byte format, which starts at offset 20, so the chunk is
  // found but incomplete rather than missing.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
  EXPECT_EQ(Read(cut, &sound), "the WAV file's format chunk is incomplete");
}

TEST(Wav, WritesAFile) {
  const std::string path = ::testing::TempDir() + "wav_test.wav";
  const std::vector<int16_t> samples = {100, -100, 200, -200};
  ASSERT_EQ(WriteWavFile(path, 11025, 2, 16, samples.data(), samples.size()), "");
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
  // The file must hold the very bytes BuildWav puts in memory, not merely ones that read back
  // alike.
  EXPECT_EQ(written, Image(11025, 2, 16, samples));
  std::remove(path.c_str());
  EXPECT_NE(WriteWavFile("/nonexistent-folder/x.wav", 11025, 2, 16, samples.data(), 4), "");
}

}  // namespace
}  // namespace vexa
