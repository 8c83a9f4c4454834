// `vexa encode`, run as a child process on YUV4MPEG2 files written here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/movie_file.h"
#include "media/y4m.h"
#include "support/run_program.h"

namespace vexa {
namespace {

using testing::RunVexa;

// Path notes each name before its file exists and the destructor removes every noted file, so a
// test that stops early leaves nothing behind. Removing a file that was never written just fails
// quietly.
class EncodeCommand : public ::testing::Test {
 protected:
  ~EncodeCommand() override {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  std::string Path(const std::string& name) {
    // The process id keeps test processes that run at the same time from sharing a file.
    paths_.push_back(::testing::TempDir() + "encode_" + std::to_string(getpid()) + "_" + name);
    return paths_.back();
  }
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
        Y4mPlaneSize(format, static_cast<uint32_t>(p), &w, &h);
        // The rows are packed, so the stride is the plane's width; each plane vector must hold at
        // least w * h bytes.
        planes[p] = {frame[p].data(), w, 0};
      }
      EXPECT_TRUE(WriteY4mFrame(out, format, planes));
    }
    std::fclose(out);
    return path;
  }
  std::vector<std::string> paths_;
};

// Content with a use for every block type: tiles of flat colour, two-colour patterns, few-
// colour runs, noise and smooth texture, at full and at half resolution (each sample a 2x2
// square); the second frame keeps some tiles, moves others and changes some a little.
std::vector<std::vector<std::vector<uint8_t>>> EveryTypeFrames(uint32_t w, uint32_t h) {
  std::mt19937 random(11);
  auto noise = [&](int range) { return static_cast<int>(random() % range); };
  std::vector<uint8_t> base(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Tiles are 32x32 and numbered row by row. Two neighbours share one kind of content, the
      // even one at full and the odd one at half resolution. At a width of 384 a row has 12 tiles,
      // so the six kinds start afresh in each row and every band of the second frame contains all
      // of them.
      const uint32_t tile = (y / 32) * (w / 32) + x / 32;
      const bool half = tile % 2 == 1;
      const uint32_t u = half ? x / 2 : x, v = half ? y / 2 : y;
      int value = 0;
      switch (tile / 2 % 6) {
        case 0: value = u / 8 % 2 ? 90 : 150; break;                   // flat
        case 1: value = ((u * 7 + v * 13) % 11 < 5) ? 40 : 210; break; // two colours
        case 2: value = ((u + v / 3) / 5 % 3) * 70 + 30; break;        // runs of three colours
        case 3: value = 40 + noise(180); break;                        // noise
        case 4: value = 100 + (u * 5 + v * 3) % 40 + (u * v) % 7; break;  // texture
        // The sum can pass 255 and is stored modulo 256: at x = 320, y = 0 it is 380, which
        // becomes 124.
        default: value = 60 + static_cast<int>(u + v); break;         // smooth
      }
      base[size_t{y} * w + x] = static_cast<uint8_t>(value);
    }
  }
  std::vector<uint8_t> next(base);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Content moves 3 to the left and 2 up; the limits keep the source inside the picture at the
      // right and bottom edges.
      const uint32_t sx = std::min(x + 3, w - 1), sy = std::min(y + 2, h - 1);
      if (y >= h / 2 && y < 3 * h / 4) next[size_t{y} * w + x] = base[size_t{sy} * w + sx];
      // The bottom quarter moves too and then changes: on the left by 9 at scattered samples, on
      // the right by a step that grows every 8 columns, 24 to 47 at a width of 384. Reading from
      // base rather than next keeps the shift from being applied twice.
      if (y >= 3 * h / 4) {
        const int moved = base[size_t{sy} * w + sx];
        const int change = x < w / 2 ? (x % 13 == 0 && y % 5 == 0 ? 9 : 0) : static_cast<int>(x / 8);
        next[size_t{y} * w + x] = static_cast<uint8_t>(std::clamp(moved + change, 0, 255));
      }
    }
  }
  // Chroma sizes round up for odd dimensions; the planes are constant, so all the variety lies in
  // luma.
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const std::vector<uint8_t> chroma(size_t{cw} * ch, 128);
  return {{base, chroma, chroma}, {next, chroma, chroma}};
}

// The counts --stats prints, by section and name.
std::map<std::string, uint64_t> ParseStats(const std::string& text) {
  // A line that starts without a space opens a section, named by the text before its colon; an
  // indented line is a count in that section.
  std::map<std::string, uint64_t> counts;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      section = line.substr(0, line.find(':'));
      continue;
    }
    // Names contain spaces themselves, so the number is split off at the last one. Under "block
    // types:", a line "  0 copy   12" gives the key "block types/0 copy" with the value 12. An
    // indented line that does not end in a number makes stoull throw.
    const size_t last = line.find_last_of(' ');
    std::string name = line.substr(0, last);
    name = name.substr(name.find_first_not_of(' '));
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    counts[section + "/" + name] = std::stoull(line.substr(last + 1));
  }
  return counts;
}

TEST_F(EncodeCommand, StatsShowEveryBlockTypeAndScaledSubtype) {
  Y4mFormat format;
  format.width = 384;
  format.height = 128;
  format.colourSpace = "420";
  const std::string in = WriteY4m("types.y4m", format, EveryTypeFrames(384, 128));
  const std::string out = Path("types.vxa");
  const testing::ProgramResult r = RunVexa({"encode", in, "-o", out, "--quality", "95", "--stats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto counts = ParseStats(r.out);
  for (const char* type : {"0 copy", "1 scaled", "2 motion copy", "3 run", "4 motion with residue",
                           "5 intra DCT", "6 fill", "7 inter DCT", "8 pattern", "9 raw"}) {
    // A name missing from the output makes at() throw, which fails the test just as a zero count
    // does.
    EXPECT_GT(counts.at(std::string("block types/") + type), 0u) << type << "\n" << r.out;
  }
  for (const char* subtype : {"3 run", "5 intra DCT", "6 fill", "8 pattern", "9 raw"}) {
    EXPECT_GT(counts.at(std::string("scaled subtypes/") + subtype), 0u) << subtype << "\n" << r.out;
  }
}

}  // namespace
}  // namespace vexa
