// vexa decode --pixels and --png against the engine's own conversion of the same frames.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/frame_cycle.h"
#include "engine/frame_pixels.h"
#include "engine/movie_open.h"
#include "format/movie_file.h"
#include "support/engine_movies.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/video_streams.h"

namespace vexa::testing {
namespace {

// Every frame converted in this process, buffers appended.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& image, uint32_t openFlags,
                              uint32_t copyFlags) {
  Movie* movie = OpenMovie(image.data(), MOVIE_SOURCE_MEMORY | openFlags);
  PixelBufferLayout layout;
  // The low four bits of copyFlags are the pixel format and the higher bits are options: 13 |
  // 0x10000 gives format 13.
  PixelBufferLayoutFor(*movie, copyFlags & 15, &layout);
  // The buffer is zeroed once and used for all frames, so bytes that a conversion leaves alone
  // keep their value from the frame before. The tool's output has to agree in those bytes too.
  std::vector<uint8_t> buffer(layout.bytes, 0), all;
  for (uint32_t i = 0; i < movie->frameCount; ++i) {
    // Each round converts the frame just decoded and only then advances; advancing first would
    // move on from the picture before it was copied.
    DecodeFrame(movie);
    ConvertFrameToPixels(*movie, buffer.data(), layout, copyFlags);
    all.insert(all.end(), buffer.begin(), buffer.end());
    AdvanceFrame(movie);
  }
  CloseMovie(movie);
  return all;
}

class DecodePixels : public ::testing::Test {
 protected:
  // Must stay declared before folder_, which is initialised from it: members are initialised in
  // the order of their declaration.
  testing::TempFolder temp_;
  const std::string& folder_ = temp_.path();
};

TEST_F(DecodePixels, FramesAsThePlayerConvertsThem) {
  const std::vector<uint8_t> image = BuildEngineMovie({.width = 37, .height = 21, .frames = 3});
  const TempFile file(image);
  struct Case {
    std::vector<std::string> options;
    uint32_t openFlags, copyFlags;
  };
  // Pairs the tool's options with the engine flags they must amount to. --mode goes into the open
  // flags from bit 28 up, so mode 4 is 4u << 28, while --gray, --swap, --plain and --whole each
  // add one bit to the copy flags.
  const Case cases[] = {
      {{"--pixels", "3"}, 0, 3},
      {{"--pixels", "10", "--mode", "4", "--gray"}, 4u << 28, 10 | 0x20000},
      {{"--pixels", "13", "--swap", "--whole"}, 0, 13 | 0x10000 | 0x80000000},
      {{"--pixels", "2", "--plain", "--mode", "6"}, 6u << 28, 2 | 0x40000},
      {{"--pixels", "15", "--mode", "1"}, 1u << 28, 15},
  };
  for (const Case& c : cases) {
    const std::string out = folder_ + "/out.raw";
    std::vector<std::string> arguments = {"decode", file.path(), "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = RunVexa(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The second option is the format number in every case, so it names the case that failed.
    EXPECT_EQ(ReadFileBytes(out), Expected(image, c.openFlags, c.copyFlags)) << c.options[1];
  }
}

TEST_F(DecodePixels, AlphaFormatsTakeTheAlphaPlane) {
  const std::vector<uint8_t> image = RandomAlphaVideo(24, 16, 3);
  const TempFile file(image);
  for (const char* code : {"5", "8"}) {
    const std::string out = folder_ + "/alpha.raw";
    const ProgramResult r =
        RunVexa({"decode", file.path(), "--pixels", code, "--alpha", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> expected =
        Expected(image, MOVIE_ALPHA, static_cast<uint32_t>(std::stoul(code)));
    EXPECT_EQ(ReadFileBytes(out), expected) << code;
    // Shows that alpha changes the pixels of this movie; if it did not, a tool that ignored
    // --alpha would pass the check above.
    EXPECT_NE(expected, Expected(image, 0, static_cast<uint32_t>(std::stoul(code)))) << code;
  }
}

TEST_F(DecodePixels, PngFilesOfEachFrame) {
  const TempFile file(BuildEngineMovie({.width = 40, .height = 24, .frames = 2}));
  const ProgramResult r = RunVexa(
      {"decode", file.path(), "--pixels", "7", "--mode", "3", "--png", folder_ + "/f%03d.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"/f001.png", "/f002.png"}) {
    const std::vector<uint8_t> png = ReadFileBytes(folder_ + name);
    // A PNG begins with an 8-byte signature, then the length and name of the IHDR chunk, 4 bytes
    // each, then width and height, so 24 bytes reach to the end of the height.
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png[1], 'P');
    // Width and height are big-endian, at bytes 16 to 19 and 20 to 23. Both are below 256 here, so
    // the last byte of each holds the whole value.
    EXPECT_EQ(png[19], 80);  // width 40 doubled
    EXPECT_EQ(png[23], 24);
  }
  // File numbers start at 1, so two frames must end at f002.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/f003.png"));
}

TEST_F(DecodePixels, Refusals) {
  const TempFile file(BuildEngineMovie({.frames = 2}));
  const std::string png = folder_ + "/f%d.png";
  // Each of these is refused as a usage error. Format 16 lies just past the four-bit range, format
  // 13 is accepted for raw output above but not for PNG, and a PNG name needs a place for the
  // frame number and no other conversion.
  const std::vector<std::vector<std::string>> usage = {
      {"--pixels", "16", "-o", "x.raw"}, {"--pixels", "3"},     {"--pixels", "13", "--png", png},
      {"--png", folder_ + "/f.png"},     {"--png", "%s%d.png"}, {"--pixels", "3", "--mode", "8"}};
  for (const auto& options : usage) {
    std::vector<std::string> arguments = {"decode", file.path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(RunVexa(arguments).exitCode, 2) << options.back();
  }
  const ProgramResult alpha =
      RunVexa({"decode", file.path(), "--pixels", "5", "--alpha", "-o", folder_ + "/a.raw"});
  // The command line itself is valid here and the refusal comes from what the movie holds, hence 1
  // and not 2.
  EXPECT_EQ(alpha.exitCode, 1);
  EXPECT_NE(alpha.err.find("the video has no alpha plane"), std::string::npos);
}

}  // namespace
}  // namespace vexa::testing
