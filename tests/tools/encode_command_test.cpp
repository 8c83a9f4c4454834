// `vexa encode`, run as a child process on YUV4MPEG2 files written here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/movie_file.h"
#include "media/y4m.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using testing::RunVexa;

// Runs `vexa encode` on Y4M files written by the tests and checks its statistics, the pictures
// that come back through `vexa decode`, the header of the movie and its refusals. EveryTypeFrames
// draws content meant to make the encoder use each of its block types, and ParseStats turns the
// printed counts into a map for that check. SmoothFrame gives a picture that can be worked out in
// any of the tested colour spaces, so a decoded result can be compared after a change of chroma
// size. Input and output files live in the fixture's temporary folder.
class EncodeCommand : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.Path(name); }
  // Writes frames (each the planes of the colour space, packed) as a Y4M file.
  std::string WriteY4m(const std::string& name, const Y4mFormat& format,
                       const std::vector<std::vector<std::vector<uint8_t>>>& frames) {
    const std::string path = Path(name);
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(WriteY4mHeader(out, format));
    for (const auto& frame : frames) {
      Y4mPlane planes[3];
      for (size_t p = 0; p < frame.size(); ++p) {
        uint32_t w, h;
        // The plane size depends on the colour space: for a 50x34 picture the chroma planes are
        // 50x34 in 4:4:4 and 25x17 in 4:2:0.
        Y4mPlaneSize(format, static_cast<uint32_t>(p), &w, &h);
        planes[p] = {frame[p].data(), w, 0};
      }
      EXPECT_TRUE(WriteY4mFrame(out, format, planes));
    }
    std::fclose(out);
    return path;
  }
  testing::TempFolder temp_;
};

// Fields not set here keep the defaults of Y4mFormat.
Y4mFormat Format(uint32_t width, uint32_t height, const std::string& colourSpace) {
  Y4mFormat format;
  format.width = width;
  format.height = height;
  format.colourSpace = colourSpace;
  return format;
}

// Content with a use for every block type: tiles of flat colour, two-colour patterns, few-
// colour runs, noise and smooth texture, at full and at half resolution (each sample a 2x2
// square); the second frame keeps some tiles, moves others and changes some a little.
std::vector<std::vector<std::vector<uint8_t>>> EveryTypeFrames(uint32_t w, uint32_t h) {
  // The fixed seed gives the same noise on every run, so the block counts do not change between
  // runs.
  std::mt19937 random(11);
  auto noise = [&](int range) { return static_cast<int>(random() % range); };
  std::vector<uint8_t> base(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Numbers the 32x32 tiles row by row. A width of 384 gives 12 tiles in a row, so x = 40, y =
      // 32 lies in tile 13.
      const uint32_t tile = (y / 32) * (w / 32) + x / 32;
      const bool half = tile % 2 == 1;
      // In odd tiles the coordinates are halved, so a value computed from u and v repeats over a
      // 2x2 square, which is what a scaled block can represent.
      const uint32_t u = half ? x / 2 : x, v = half ? y / 2 : y;
      int value = 0;
      // Two neighbouring tiles share a kind, the even one at full and the odd one at half
      // resolution. Twelve tiles per row go through all six kinds once, so each tile row has every
      // kind.
      switch (tile / 2 % 6) {
        case 0:
          value = u / 8 % 2 ? 90 : 150;
          break;  // flat
        case 1:
          value = ((u * 7 + v * 13) % 11 < 5) ? 40 : 210;
          break;  // two colours
        case 2:
          value = ((u + v / 3) / 5 % 3) * 70 + 30;
          break;  // runs of three colours
        case 3:
          value = 40 + noise(180);
          break;  // noise
        case 4:
          value = 100 + (u * 5 + v * 3) % 40 + (u * v) % 7;
          break;  // texture
        default:
          value = 60 + static_cast<int>(u + v);
          break;  // smooth
      }
      // The smooth tiles can exceed 255 and wrap around in the cast: x = 320, y = 0 gives 380,
      // stored as 124.
      base[size_t{y} * w + x] = static_cast<uint8_t>(value);
    }
  }
  // The second frame starts as a copy, and the loop leaves its top half alone, so those blocks can
  // be copied from the first frame.
  std::vector<uint8_t> next(base);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The moved parts take their samples from 3 to the right and 2 below. The limits keep the
      // source inside the picture at the right and bottom edges.
      const uint32_t sx = std::min(x + 3, w - 1), sy = std::min(y + 2, h - 1);
      // The third quarter is moved without any other change, the case for a plain motion copy. It
      // reads from base and not from next, so the samples are those of the first frame.
      if (y >= h / 2 && y < 3 * h / 4) next[size_t{y} * w + x] = base[size_t{sy} * w + sx];
      if (y >= 3 * h / 4) {
        const int moved = base[size_t{sy} * w + sx];
        // The bottom quarter is moved and altered as well. Its left half gets 9 added at scattered
        // points, every 13th column of every 5th row, and its right half gets an offset that grows
        // with x, such as 25 at x = 200. The result is limited to 0 to 255.
        const int change =
            x < w / 2 ? (x % 13 == 0 && y % 5 == 0 ? 9 : 0) : static_cast<int>(x / 8);
        next[size_t{y} * w + x] = static_cast<uint8_t>(std::clamp(moved + change, 0, 255));
      }
    }
  }
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const std::vector<uint8_t> chroma(size_t{cw} * ch, 128);
  return {{base, chroma, chroma}, {next, chroma, chroma}};
}

// The counts --stats prints, by section and name.
std::map<std::string, uint64_t> ParseStats(const std::string& text) {
  std::map<std::string, uint64_t> counts;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // A line that does not start with a space is a heading, and the text before its colon is the
    // section for the lines that follow.
    if (line[0] != ' ') {
      section = line.substr(0, line.find(':'));
      continue;
    }
    // Names contain spaces themselves, so the count is split off at the last one. Under "block
    // types:", the line "  2 motion copy   17" gives the key "block types/2 motion copy" with the
    // value 17.
    const size_t last = line.find_last_of(' ');
    std::string name = line.substr(0, last);
    name = name.substr(name.find_first_not_of(' '));
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    counts[section + "/" + name] = std::stoull(line.substr(last + 1));
  }
  return counts;
}

TEST_F(EncodeCommand, StatsShowEveryBlockTypeAndScaledSubtype) {
  const Y4mFormat format = Format(384, 128, "420");
  const std::string in = WriteY4m("types.y4m", format, EveryTypeFrames(384, 128));
  const std::string out = Path("types.vxa");
  const testing::ProgramResult r = RunVexa({"encode", in, "-o", out, "--quality", "95", "--stats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto counts = ParseStats(r.out);
  for (const char* type : {"0 copy", "1 scaled", "2 motion copy", "3 run", "4 motion with residue",
                           "5 intra DCT", "6 fill", "7 inter DCT", "8 pattern", "9 raw"}) {
    // at() throws when the name is not in the map, so a type missing from the printout fails the
    // test just as a zero count does.
    EXPECT_GT(counts.at(std::string("block types/") + type), 0u) << type << "\n" << r.out;
  }
  // Scaled subtypes are expected for these five types only.
  for (const char* subtype : {"3 run", "5 intra DCT", "6 fill", "8 pattern", "9 raw"}) {
    EXPECT_GT(counts.at(std::string("scaled subtypes/") + subtype), 0u) << subtype << "\n" << r.out;
  }
}

// A smooth picture in the colour space's planes, and what the 4:2:0 chroma of it is.
std::vector<std::vector<uint8_t>> SmoothFrame(const Y4mFormat& format, uint32_t frame) {
  std::vector<std::vector<uint8_t>> planes(Y4mPlaneCount(format));
  for (uint32_t p = 0; p < planes.size(); ++p) {
    uint32_t w, h;
    Y4mPlaneSize(format, p, &w, &h);
    // A plane narrower than the picture is taken as half width, and its columns are doubled so
    // that chroma follows the same slope across the picture. Column 20 in 4:4:4 and column 10 in
    // 4:2:0 both add 5.
    const uint32_t scale = w < format.width ? 2 : 1;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // The chroma planes start at 120 and 140. That gap is larger than the tolerance of 6 used
        // below, so exchanged planes would fail the comparison.
        const uint32_t v = p == 0 ? 40 + (x + frame) * 2 + y : 100 + p * 20 + (x * scale) / 4;
        planes[p].push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return planes;
}

// Decodes a file with `vexa decode` and reads its pictures back.
std::vector<std::vector<uint8_t>> DecodeFirstFrame(const std::string& vxa, const std::string& y4m,
                                                   Y4mFormat* format) {
  const testing::ProgramResult r = RunVexa({"decode", vxa, "--y4m", y4m});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  FILE* in = std::fopen(y4m.c_str(), "rb");
  Y4mReader reader;
  std::string error;
  std::vector<uint8_t> planes[3];
  EXPECT_TRUE(reader.Open(in, &error)) << error;
  // Reads one frame and leaves the rest of the file unread.
  EXPECT_TRUE(reader.ReadFrame(planes, &error)) << error;
  std::fclose(in);
  *format = reader.format();
  return {planes[0], planes[1], planes[2]};
}

// Largest difference between two planes of the same size.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // A difference in size is reported here, and the loop then covers the shorter length so that it
  // does not read past either plane.
  EXPECT_EQ(a.size(), b.size());
  int most = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

TEST_F(EncodeCommand, TakesEveryColourSpaceItReads) {
  struct Case {
    const char* space;
    bool gray;  // the decoded chroma must be 128
  } cases[] = {
      {"420jpeg", false}, {"420paldv", false}, {"420mpeg2", false}, {"444", false}, {"mono", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    // Neither 50 nor 34 is a multiple of 16, and half of 34 is odd, so the edges of the picture
    // are tested as well.
    const Y4mFormat format = Format(50, 34, c.space);
    const std::vector<std::vector<uint8_t>> frame = SmoothFrame(format, 0);
    const std::string in = WriteY4m(std::string("space.") + c.space + ".y4m", format, {frame});
    const std::string out = Path(std::string("space.") + c.space + ".vxa");
    const testing::ProgramResult r = RunVexa({"encode", in, "-o", out, "--quality", "90"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Y4mFormat decodedFormat;
    const auto decoded =
        DecodeFirstFrame(out, Path(std::string("back.") + c.space + ".y4m"), &decodedFormat);
    EXPECT_EQ(decodedFormat.width, 50u);
    // The encoding is lossy, so samples may differ by up to 6.
    EXPECT_LE(MaxDifference(decoded[0], frame[0]), 6);
    Y4mFormat halfFormat = format;
    // The decoded file has 4:2:0 chroma whatever the source had, so the expected chroma is drawn
    // in that form even for 4:4:4 input.
    halfFormat.colourSpace = "420";
    const std::vector<std::vector<uint8_t>> expected = SmoothFrame(halfFormat, 0);
    for (int p = 1; p < 3; ++p) {
      if (c.gray) {
        // Mono input has no chroma to lose, so the decoded value must be exactly 128.
        EXPECT_EQ(MaxDifference(decoded[p], std::vector<uint8_t>(decoded[p].size(), 128)), 0);
      } else {
        EXPECT_LE(MaxDifference(decoded[p], expected[p]), 6);
      }
    }
  }
}

TEST_F(EncodeCommand, WritesTheHeaderItIsAskedFor) {
  const Y4mFormat format = Format(40, 24, "420");
  const std::string in = WriteY4m("header.y4m", format, {SmoothFrame(format, 0)});
  // The alpha picture comes from a Y4M file of its own, with the same size as the main one.
  const std::string alpha = WriteY4m("alpha.y4m", format, {SmoothFrame(format, 1)});
  const std::string out = Path("header.vxa");
  const testing::ProgramResult r =
      RunVexa({"encode", in, "-o", out, "--revision", "g", "--alpha", alpha, "--gray",
               "--display-option", "4", "--rate", "30000/1001"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream file(out, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(file), {}};
  MovieImage movie;
  // A null result means that the image was accepted; otherwise the returned text says why not.
  ASSERT_EQ(CheckMovieImage(image.data(), image.size(), &movie), nullptr);
  EXPECT_EQ(std::string(movie.header.magic, 4), "VXAg");
  // The display option is stored from bit 28 up, so option 4 appears as 4u << 28 beside the
  // grayscale and alpha bits.
  EXPECT_EQ(movie.header.videoFlags, VIDEO_GRAYSCALE | VIDEO_ALPHA | 4u << 28);
  EXPECT_EQ(movie.header.rateNumerator, 30000u);
  EXPECT_EQ(movie.header.rateDenominator, 1001u);
  EXPECT_TRUE(movie.index.IsKeyFrame(0));
}

TEST_F(EncodeCommand, RefusesWhatItCannotEncode) {
  const Y4mFormat format = Format(16, 16, "420");
  const std::string in = WriteY4m("refused.y4m", format, {SmoothFrame(format, 0)});
  const std::string out = Path("refused.vxa");
  const std::string y422 = Path("refused.422.y4m");
  {
    // The inner block closes the stream, so the file is fully written before the encoder opens it.
    std::ofstream bad(y422, std::ios::binary);
    // A 16x16 picture in 4:2:2 takes 256 + 2 * 128 = 512 bytes, so the frame is complete and the
    // colour space is the reason for the refusal.
    bad << "YUV4MPEG2 W16 H16 F25:1 C422\nFRAME\n" << std::string(512, 'x');
  }
  Y4mFormat other = format;
  // Twice the width of the main picture, for the case where the alpha file does not fit it.
  other.width = 32;
  const std::string big = WriteY4m("big.y4m", other, {SmoothFrame(other, 0)});
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"encode", y422, "-o", out}, 1, "unsupported colour space C422"},
      {{"encode", in, "-o", out, "--wav"}, 2, "--wav needs a file name"},
      {{"encode", in, "-o", out, "--revision", "e"}, 2, "--revision takes f, g, h or i"},
      {{"encode", in, "-o", out, "--quality", "0"}, 2, "--quality takes a number from 1 to 100"},
      {{"encode", in, "-o", out, "--display-option", "7"}, 2, "from 0 to 6"},
      {{"encode", in, "-o", out, "--alpha", big}, 1, "size differs"},
      {{"encode", in}, 2, "no output file"},
  };
  for (const Case& c : cases) {
    const testing::ProgramResult r = RunVexa(c.arguments);
    // Bad or missing options exit with 2, while input files that were read and found unsuitable
    // exit with 1. The message is checked too, so a case cannot pass by failing for another
    // reason.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vexa
