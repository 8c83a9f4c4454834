// Damaged files through every vexa command: refused at open with their reason, or played as far
// as they are sound, with the damage reported and never an exit code of success for lost data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/audio_encoder.h"
#include "format/movie_file.h"
#include "support/engine_movies.h"
#include "support/movie_image.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexa::testing {
namespace {

constexpr uint32_t kFrames = 12;

std::vector<uint8_t> Good() {
  return BuildEngineMovie({.frames = kFrames, .sound = true, .soundRate = 11025});
}

MovieImage Parse(const std::vector<uint8_t>& bytes) {
  MovieImage image;
  EXPECT_EQ(CheckMovieImage(bytes.data(), bytes.size(), &image), nullptr);
  return image;
}

std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
  PutLE32(&bytes, offset, value);
  return bytes;
}

// The bytes of frame n (from 0) cut off, and the rest of the file with them.
std::vector<uint8_t> CutInFrame(const std::vector<uint8_t>& bytes, uint32_t n, uint32_t into) {
  const uint32_t start = Parse(bytes).index.Offset(n);
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + start + into);
}

// Offset of the sound packet (after its length word) of frame n.
size_t SoundPacket(const std::vector<uint8_t>& bytes, uint32_t n) {
  return Parse(bytes).index.Offset(n) + 4;
}

class DamagedFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  TempFolder folder_;
};

TEST_F(DamagedFiles, HeaderDamageIsRefusedAtOpenByEveryCommand) {
  const std::vector<uint8_t> good = Good();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* decodeError;  // info and decode
    const char* openError;    // run and --pixels, through the engine
  };
  const Case cases[] = {
      // Its luma side wraps to 0 in 32 bits, and the Y4M writer once wrote rows of 4 GiB.
      {"width near 2^32", WithWord(good, 20, 0xFFFFFFF8), "the picture is too large",
       "Out of memory."},
      {"zero width", WithWord(good, 20, 0), "The file's picture size is zero.",
       "The file's picture size is zero."},
      {"zero height", WithWord(good, 24, 0), "The file's picture size is zero.",
       "The file's picture size is zero."},
      // Far above the frames: the streaming open once ran out of memory, the preload played it.
      {"largest frame 0xFFFFFFFF", WithWord(good, 12, 0xFFFFFFFF),
       "The file's largest frame size is far above its frames.",
       "The file's largest frame size is far above its frames."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.bytes);
    const std::string out = Path("out");
    const std::vector<std::vector<std::string>> decoding = {
        {"info", file.path()}, {"decode", file.path(), "--y4m", out, "--wav", out + ".wav"}};
    for (const auto& arguments : decoding) {
      const ProgramResult r = RunVexa(arguments);
      EXPECT_EQ(r.exitCode, 1) << arguments[0];
      EXPECT_NE(r.err.find(c.decodeError), std::string::npos) << r.err;
    }
    const std::vector<std::vector<std::string>> opening = {
        {"run", file.path(), "--fast"},
        {"run", file.path(), "--fast", "--preload"},
        {"decode", file.path(), "--pixels", "3", "-o", out}};
    for (const auto& arguments : opening) {
      const ProgramResult r = RunVexa(arguments);
      EXPECT_EQ(r.exitCode, 1) << arguments.back();
      const std::string expected = c.openError;
      const bool pixels = arguments[0] == "decode";
      EXPECT_NE(r.err.find(pixels && expected == "Out of memory." ? "the picture is too large"
                                                                  : c.openError),
                std::string::npos)
          << r.err;
    }
  }
}

TEST_F(DamagedFiles, PixelsRefuseAPictureTooLargeBeforeTheOpenAllocatesIt) {
  // 24 GB of planes: the engine would say it is out of memory, the command says why first.
  const TempFile file(WithWord(WithWord(Good(), 20, 0x40000000), 24, 16));
  const ProgramResult r = RunVexa({"decode", file.path(), "--pixels", "3", "-o", Path("out")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the picture is too large"), std::string::npos) << r.err;
}

TEST_F(DamagedFiles, AFileCutShortPlaysUpToTheCutAndSaysWhereItStopped) {
  const std::vector<uint8_t> good = Good();
  const TempFile whole(good);
  const std::string clean = Path("clean.y4m");
  ASSERT_EQ(RunVexa({"decode", whole.path(), "--y4m", clean}).exitCode, 0);
  const std::vector<uint8_t> cleanY4m = ReadFileBytes(clean);
  const size_t frameBytes = 6 + 32 * 32 * 3 / 2;  // "FRAME\n" and the planes

  for (const uint32_t into : {0u, 7u}) {  // at a frame boundary, and inside the frame
    SCOPED_TRACE(into);
    const TempFile cut(CutInFrame(good, 8, into));
    const char* stopped = "stopped at frame 9: the file ends early";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"run", cut.path(), "--fast"},
          {"run", cut.path(), "--fast", "--preload"},
          {"run", cut.path(), "--fast", "--no-read-thread", "--buffer", "8192"},
          {"info", cut.path()},
          {"decode", cut.path(), "--pixels", "3", "-o", Path("out.raw")}}) {
      const ProgramResult r = RunVexa(arguments);
      EXPECT_EQ(r.exitCode, 3) << arguments.back();
      EXPECT_NE(r.err.find(stopped), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFileBytes(Path("out.raw")).size(), 8u * 32 * 32 * 4);
    const std::string y4m = Path("cut.y4m");
    const ProgramResult r = RunVexa({"decode", cut.path(), "--y4m", y4m});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find(stopped), std::string::npos) << r.err;
    // The eight whole frames, exactly as the whole file gives them.
    const std::vector<uint8_t> cutY4m = ReadFileBytes(y4m);
    const size_t eight = cleanY4m.size() - (kFrames - 8) * frameBytes;
    ASSERT_EQ(cutY4m.size(), eight);
    EXPECT_TRUE(std::equal(cutY4m.begin(), cutY4m.end(), cleanY4m.begin()));
  }
}

TEST_F(DamagedFiles, DamagedSoundIsReportedAndKeptInStepAsSilence) {
  const std::vector<uint8_t> good = Good();
  const TempFile whole(good);
  const std::string cleanPath = Path("clean.wav");
  ASSERT_EQ(RunVexa({"decode", whole.path(), "--wav", cleanPath}).exitCode, 0);
  const std::vector<uint8_t> clean = ReadFileBytes(cleanPath);
  // Frame 4's packet: 1103 samples of 11025 Hz at 10 frames a second, 16-bit mono, the lead
  // ahead of its own time.
  const size_t spanStart = 44 + 2 * PacketSoundStart(3, 11025, kSoundLeadMs, 10, 1);
  const size_t spanEnd = 44 + 2 * PacketSoundStart(4, 11025, kSoundLeadMs, 10, 1);
  ASSERT_EQ(spanEnd - spanStart, 2u * 1103);

  const size_t packet = SoundPacket(good, 3);
  std::vector<uint8_t> garbled = good;
  for (size_t i = packet + 20; i < packet + 40; ++i) garbled[i] ^= 0xA5;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count 0", WithWord(good, packet, 0)},                    // once dropped the frame's sound
      {"count 0xFFFFFFFF", WithWord(good, packet, 0xFFFFFFFF)},  // once added sound
      {"garbled blocks", garbled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.bytes);
    const std::string wav = Path("damaged.wav");
    const ProgramResult r = RunVexa({"decode", file.path(), "--wav", wav});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "vexa decode: frame 4 is damaged\n");
    const std::vector<uint8_t> damaged = ReadFileBytes(wav);
    ASSERT_EQ(damaged.size(), clean.size());
    for (size_t i = spanStart; i < spanEnd; ++i) ASSERT_EQ(damaged[i], 0) << i;
    // After the span the decoder's crossfade differs for one block; the rest is as clean.
    const size_t settled = std::min(spanEnd + 2 * 1024, damaged.size());
    EXPECT_TRUE(std::equal(damaged.begin() + settled, damaged.end(), clean.begin() + settled));
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.begin() + spanStart, clean.begin()));
    const ProgramResult run = RunVexa({"run", file.path(), "--fast"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "vexa run: frame 4 is damaged\n");
  }

  // A track of rate 0 cannot be decoded; the engine plays the video without it.
  const size_t format = TrackTableOffset(1, 1);
  const TempFile rateZero(WithWord(good, format, LoadLE32(good.data() + format) & ~TRACK_RATE));
  const ProgramResult r = RunVexa({"decode", rateZero.path(), "--wav", Path("zero.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("sound track 0 has a sample rate of 0"), std::string::npos) << r.err;
  EXPECT_EQ(RunVexa({"run", rateZero.path(), "--fast"}).exitCode, 0);
}

}  // namespace
}  // namespace vexa::testing
