// `vexa encode --wav`, run as a child process, and the sound it stores read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "encoder/audio_encoder.h"
#include "media/wav.h"
#include "support/run_program.h"

namespace vexa {
namespace {

using testing::RunVexa;

constexpr uint32_t kFrames = 10;  // at 25 frames per second: 0.4 s

// The process id in base_ keeps test processes that run at the same time from overwriting each
// other's files. The tests of one process share the names, so TearDown deletes them before the
// next SetUp.
class EncodeWav : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = ::testing::TempDir() + "encode_wav_" + std::to_string(getpid());
    std::ofstream y4m(Path("in.y4m"), std::ios::binary);
    y4m << "YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n";
    for (uint32_t f = 0; f < kFrames; ++f) {
      y4m << "FRAME\n";
      for (int i = 0; i < 16 * 16; ++i) y4m.put(static_cast<char>(40 + f * 10 + i % 16));
      for (int i = 0; i < 2 * 8 * 8; ++i) y4m.put(static_cast<char>(128));
    }
  }
  void TearDown() override {
    // One list serves all the tests: removing a file that a test did not make fails without
    // effect. A test that writes a new name must add it here.
    for (const char* name : {"in.y4m", "a.wav", "b.wav", "out.vxa", "back.wav", "bad.wav",
                             "wide.wav", "wide.vxa"}) {
      std::remove(Path(name).c_str());
    }
  }
  std::string Path(const char* name) const { return base_ + "_" + name; }

  // A tone of the given length in seconds.
  std::vector<int16_t> WriteTone(const char* name, uint32_t rate, uint32_t channels, uint32_t bits,
                                 double seconds) {
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds) * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
      // The integer division gives every channel of a sound frame the same value: with two
      // channels, samples 6 and 7 both use time step 3.
      samples[i] = static_cast<int16_t>(9000 * std::sin((i / channels) * 440.0 * 6.2832 / rate));
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // must return one. The caller gets the 16-bit samples even if the file stores 8 bits.
    EXPECT_EQ(WriteWavFile(Path(name), rate, channels, bits, samples.data(), samples.size()), "");
    return samples;
  }
  WavSound ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    WavSound sound;
    EXPECT_EQ(ReadWav(bytes.data(), bytes.size(), &sound), "");
    return sound;
  }

  std::string base_;
};

TEST_F(EncodeWav, StoresEachTrackInStepWithTheVideo) {
  const std::vector<int16_t> a = WriteTone("a.wav", 22050, 2, 16, 1.0);  // longer: cut
  WriteTone("b.wav", 8000, 1, 8, 0.25);                                  // shorter: padded
  const auto r = RunVexa({"encode", Path("in.y4m"), "-o", Path("out.vxa"), "--wav", Path("a.wav"),
                          "--wav", Path("b.wav"), "--track-id", "7", "--track-id", "9"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("a.wav: the sound is cut"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("b.wav: the sound is padded with silence"), std::string::npos) << r.err;

  const auto info = RunVexa({"info", Path("out.vxa"), "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // The match covers key order and spacing too. No --audio was given, so this also fixes rdft as
  // the default variant.
  EXPECT_NE(info.out.find("\"rate\": 22050, \"channels\": 2, \"bits\": 16, \"variant\": \"rdft\", "
                          "\"id\": 7"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"rate\": 8000, \"channels\": 1, \"bits\": 8, \"variant\": \"rdft\", "
                          "\"id\": 9"),
            std::string::npos)
      << info.out;

  ASSERT_EQ(
      RunVexa({"decode", Path("out.vxa"), "--track-id", "7", "--wav", Path("back.wav")}).exitCode,
      0);
  const WavSound back = ReadBack(Path("back.wav"));
  // Ten frames at 25 per second last 0.4 s, or 8820 sound frames of the 22050 in a.wav. The length
  // has to be asserted before the loop, which indexes a by the size of back.
  ASSERT_EQ(back.Frames(), SoundFrameOfVideoFrame(kFrames, 22050, 25, 1));
  double signal = 0, noise = 0;
  for (size_t i = 0; i < back.samples.size(); ++i) {
    signal += double(a[i]) * a[i];
    noise += (double(a[i]) - back.samples[i]) * (double(a[i]) - back.samples[i]);
  }
  // Above 30 dB the error holds less than a thousandth of the signal's energy. A sound shifted by
  // even one sample would fail here too, since samples are compared index by index.
  EXPECT_GT(10 * std::log10(signal / noise), 30.0);

  // --track selects by position from zero, while --track-id above selects by identifier. Track 1
  // is therefore b.wav, padded from 2000 to 3200 sound frames.
  ASSERT_EQ(
      RunVexa({"decode", Path("out.vxa"), "--track", "1", "--wav", Path("back.wav")}).exitCode, 0);
  EXPECT_EQ(ReadBack(Path("back.wav")).Frames(), SoundFrameOfVideoFrame(kFrames, 8000, 25, 1));
}

TEST_F(EncodeWav, DctAndRefusals) {
  WriteTone("a.wav", 11025, 1, 16, 0.4);
  ASSERT_EQ(RunVexa({"encode", Path("in.y4m"), "-o", Path("out.vxa"), "--wav", Path("a.wav"),
                     "--audio", "dct", "--audio-quality", "80"})
                .exitCode,
            0);
  EXPECT_NE(
      RunVexa({"info", Path("out.vxa"), "--json"}).out.find("\"variant\": \"dct\", \"id\": 0"),
      std::string::npos);

  std::ofstream(Path("bad.wav")) << "not a wav file at all";
  WriteTone("b.wav", 96000, 1, 16, 0.1);
  // Exit code 1 stands for a sound file that cannot be used, 2 for a mistake in the options
  // themselves.
  const struct {
    std::vector<std::string> options;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--wav", Path("bad.wav")}, 1, "not a WAV file"},
      {{"--wav", Path("b.wav")}, 1, "Hz"},
      {{"--wav", Path("missing.wav")}, 1, "missing.wav"},
      {{"--track-id", "3"}, 2, "belongs to a --wav"},
      {{"--wav", Path("a.wav"), "--audio", "mp3"}, 2, "dct or rdft"},
      {{"--wav", Path("a.wav"), "--audio-quality", "0"}, 2, "1 to 100"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"encode", Path("in.y4m"), "-o", Path("out.vxa")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto r = RunVexa(arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
  }
}

// Samples stored wider or as float encode exactly as the same sound in 16 bits does.
TEST_F(EncodeWav, WiderAndFloatSamplesEncodeAsSixteenBits) {
  const std::vector<int16_t> tone = WriteTone("a.wav", 11025, 2, 16, 0.4);
  ASSERT_EQ(RunVexa({"encode", Path("in.y4m"), "-o", Path("out.vxa"), "--wav", Path("a.wav")})
                .exitCode,
            0);
  std::ifstream in(Path("out.vxa"), std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), {});
  for (const uint16_t tag : {1, 3}) {  // 24-bit PCM, 32-bit float
    std::vector<uint8_t> wav;
    // Without samples BuildWav leaves only the header. The fields that depend on the sample format
    // are patched in place, and the samples are then appended behind it.
    ASSERT_EQ(BuildWav(11025, 2, 16, nullptr, 0, &wav), "");
    const uint32_t bytes = tag == 1 ? 3 : 4, data = static_cast<uint32_t>(tone.size()) * bytes;
    const auto put = [&](size_t at, uint32_t value, int count) {
      for (int i = 0; i < count; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 header bytes plus
    // the data. 8820 samples of 3 bytes give 26460 and a size of 26496.
    put(4, 36 + data, 4);
    put(20, tag, 2);
    put(28, 11025 * 2 * bytes, 4);
    put(32, 2 * bytes, 2);
    put(34, bytes * 8, 2);
    put(40, data, 4);
    for (const int16_t sample : tone) {
      uint8_t word[4];
      if (tag == 1) {
        // The sample fills the upper 16 of the 24 bits. The cast comes first so that a negative
        // value shifts as a plain bit pattern: -1 becomes 0xFFFFFF00, stored as 00 FF FF.
        const uint32_t wide = static_cast<uint32_t>(sample) << 8;
        for (int i = 0; i < 3; ++i) word[i] = static_cast<uint8_t>(wide >> (8 * i));
      } else {
        // Division by a power of two is exact in float, so no 16-bit value is lost to rounding.
        const float value = sample / 32768.0f;
        std::memcpy(word, &value, 4);
      }
      wav.insert(wav.end(), word, word + bytes);
    }
    std::ofstream(Path("wide.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    const auto r =
        RunVexa({"encode", Path("in.y4m"), "-o", Path("wide.vxa"), "--wav", Path("wide.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream wide(Path("wide.vxa"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(wide)), {}), expected) << tag;
  }
}

}  // namespace
}  // namespace vexa
