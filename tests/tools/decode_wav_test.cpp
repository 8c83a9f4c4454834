// `vexa decode --wav`, run as a child process on movies with sound built here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "encoder/audio_encoder.h"
#include "format/movie_file.h"
#include "media/wav.h"
#include "support/decoded_sound.h"
#include "support/movie_image.h"
#include "support/run_program.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

using testing::RunVexa;

// Encodes two synthetic tones, puts them into a small movie beside a third track without sound,
// and checks the WAV files that `vexa decode --wav` makes from it. SetUp keeps the encoded tracks,
// and Expected decodes their packets directly, so the tool's samples are compared with a decode of
// the same data and not with the tone that went in. This frame count sets the length of the tones,
// the encoding and the movie, which must agree.
constexpr uint32_t kFrames = 12;

// Makes sound for the length of the movie: 12 frames at 25 per second last 0.48 seconds. Each
// channel gets a multiple of the base pitch, 440 and 880 Hz for the stereo track, so swapped or
// merged channels would show in the samples. The peak of 8000 stays well inside 16 bits.
std::vector<int16_t> Tone(uint32_t rate, uint32_t channels, double hz) {
  const uint64_t frames = SoundFrameOfVideoFrame(kFrames, rate, 25, 1);
  std::vector<int16_t> samples(frames * channels);
  for (uint64_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      samples[i * channels + c] =
          static_cast<int16_t>(8000 * std::sin(i * hz * (c + 1) * 6.2832 / rate));
    }
  }
  return samples;
}

class DecodeWav : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tracks differ in rate, channel count and coding, so a decode of the wrong one cannot
    // match.
    const AudioTrackSettings stereo{44100, 2, false, true, kDefaultAudioQuality};
    const AudioTrackSettings mono{11025, 1, true, false, kDefaultAudioQuality};
    const std::vector<int16_t> a = Tone(44100, 2, 440), b = Tone(11025, 1, 300);
    // The encoder takes a count of sound frames, not samples, so the stereo size is halved and the
    // mono size below is not. An empty string means success.
    ASSERT_EQ(EncodeAudioTrack(a.data(), a.size() / 2, stereo, 25, 1, kFrames, &tracks_[0]), "");
    ASSERT_EQ(EncodeAudioTrack(b.data(), b.size(), mono, 25, 1, kFrames, &tracks_[1]), "");

    testing::TestMovie movie;
    movie.width = movie.height = 16;
    movie.rateNumerator = 25;
    // 11, 22 and 33 are the track ids. They differ from the positions 0, 1 and 2, so --track and
    // --track-id cannot be mistaken for each other.
    movie.tracks = {{tracks_[0].bufferSize, tracks_[0].format, 11},
                    {tracks_[1].bufferSize, tracks_[1].format, 22},
                    {64, 44100, 33}};  // no transform: no playable sound
    const PlaneSetLayout layout = ComputePlaneSetLayout(16, 16, 16, 16);
    // The video is a single flat picture whose packet is used again for every frame, since only
    // the sound is examined.
    const std::vector<uint8_t> y = testing::FillPlane(layout.luma, 16, 0, 90);
    const std::vector<uint8_t> c = testing::FillPlane(layout.chroma, 16, 0, 128);
    const std::vector<uint8_t> video = testing::FramePacket(nullptr, y, true, &c, &c);
    // Every movie frame carries one packet for each track, in track order; the third track's
    // packet is empty.
    for (uint32_t j = 0; j < kFrames; ++j) {
      movie.frames.push_back({{tracks_[0].packets[j], tracks_[1].packets[j], {}}, video, j == 0});
    }
    // The process id keeps test processes that run at the same time from writing to each other's
    // files.
    path_ = ::testing::TempDir() + "wav_" + std::to_string(getpid()) + ".vxa";
    testing::WriteFile(path_, BuildMovieImage(movie));
  }
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove(Out().c_str());
  }
  std::string Out() const { return path_ + ".wav"; }

  // What decoding the track's packets directly gives.
  std::vector<int16_t> Expected(int t, uint32_t rate, uint32_t channels, bool dct) {
    const std::vector<uint8_t> pcm = testing::DecodeTrackPcm(tracks_[t], rate, channels, dct);
    // Joins each pair of bytes, low byte first, into one sample: 0x34 followed by 0x12 becomes
    // 0x1234.
    std::vector<int16_t> samples(pcm.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
    return samples;
  }
  WavSound ReadOut() {
    std::ifstream in(Out(), std::ios::binary);
    // The parentheses around the first iterator keep this line from being read as the declaration
    // of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    WavSound sound;
    EXPECT_EQ(ReadWav(bytes.data(), bytes.size(), &sound), "");
    return sound;
  }

  // Filled by SetUp and used again by Expected, so the packets in the movie and those decoded for
  // comparison are the same.
  EncodedAudioTrack tracks_[2];
  std::string path_;
};

TEST_F(DecodeWav, WritesTheChosenTrack) {
  // Without a track option the first track is taken.
  auto r = RunVexa({"decode", path_, "--wav", Out()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  WavSound sound = ReadOut();
  EXPECT_EQ(sound.rate, 44100u);
  EXPECT_EQ(sound.channels, 2u);
  EXPECT_EQ(sound.bitsPerSample, 16u);
  EXPECT_EQ(sound.Frames(), SoundFrameOfVideoFrame(kFrames, 44100, 25, 1));
  EXPECT_EQ(sound.samples, Expected(0, 44100, 2, false));

  r = RunVexa({"decode", path_, "--track-id", "22", "--wav", Out()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  sound = ReadOut();
  EXPECT_EQ(sound.rate, 11025u);
  EXPECT_EQ(sound.channels, 1u);
  EXPECT_EQ(sound.bitsPerSample, 16u);  // the track plays 8-bit, the file is 16-bit
  EXPECT_EQ(sound.samples, Expected(1, 11025, 1, true));

  // --track counts from 0, so position 1 is the track with id 22.
  r = RunVexa({"decode", path_, "--wav", Out(), "--track", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadOut().rate, 11025u);
}

TEST_F(DecodeWav, RefusesTracksItCannotPlay) {
  // Track 3 is one past the last of three, and track 2 exists but has no sound; both exit with 1.
  // A malformed number or two ways of choosing a track are usage errors and exit with 2.
  const struct {
    std::vector<std::string> options;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--track", "3"}, 1, "only 3 sound tracks"},
      {{"--track-id", "99"}, 1, "no sound track has id 99"},
      {{"--track", "2"}, 1, "carries no playable sound"},
      {{"--track", "x"}, 2, "needs a number"},
      {{"--track", "1", "--track-id", "22"}, 2, "one of --track and --track-id"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"decode", path_, "--wav", Out()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto r = RunVexa(arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vexa
