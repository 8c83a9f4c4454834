// The vexa tool and the player as a user runs them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "format/movie_file.h"
#include "player/help_text.h"
#include "support/movie_image.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using testing::RunVexa;
using testing::RunVexaplay;

// Runs the vexa tool and the player as separate programs on small movies built in memory, and
// checks their exit codes and what they print. Write puts a movie, whole or spoiled, into the
// test's own folder, and the path it returns goes on the command line. For info, exit code 0 is
// success, 1 a refused file, 2 wrong usage and 3 a file read only in part. Where a test searches
// for fragments, added fields pass; where it compares the whole text, they do not.
class CliTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // program started next therefore finds the whole file on disk.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  testing::TempFolder temp_;
  // Must stay below temp_: members are initialised in the order of declaration, and this reference
  // takes its value from temp_.
  const std::string& folder_ = temp_.path();
};

std::vector<uint8_t> SampleMovie() {
  testing::TestMovie movie;
  movie.width = 200;
  movie.height = 150;
  movie.rateNumerator = 25;
  movie.rateDenominator = 2;
  // The three flags fill the top three bits and the rate sits below them: 0xE0000000 + 44100 =
  // 3758140484, the format that InfoAsJson looks for.
  movie.tracks = {{4410, TRACK_RDFT | TRACK_STEREO | TRACK_16BIT | 44100, 3}};
  movie.frames = {{{{1, 2, 3, 4}}, std::vector<uint8_t>(100, 1), true},
                  {{{5}}, std::vector<uint8_t>(50, 2), false}};
  return BuildMovieImage(movie);
}

TEST_F(CliTest, InfoAsJson) {
  const std::string path = Write("sample.vxa", SampleMovie());
  const auto r = RunVexa({"info", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& member : std::vector<std::string>
       {"\"magic\": \"VXAi\"", "\"frameCount\": 2", "\"width\": 200", "\"height\": 150",
        "\"rateNumerator\": 25", "\"trackCount\": 1",
        "\"tracks\": [{ \"bufferSize\": 4410, \"format\": 3758140484, \"rate\": 44100, "
        "\"channels\": 2, \"bits\": 16, \"variant\": \"rdft\", \"id\": 3 }]",
        "\"lumaWidth\": 208", "\"lumaHeight\": 160", "\"chromaWidth\": 104", "\"chromaHeight\": 80",
        "\"wholeFps\": 13", "\"peakFrame\": 1", "\"allKeyFrames\": false", "\"keyFrames\": 1",
        "\"revision\": \"i\"", "\"grayscale\": false", "\"alpha\": false",
        "\"displayOption\": 0", "\"durationSeconds\": 0.16",
        "\"fileSize\": " + std::to_string(SampleMovie().size())}) {
    EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
  }
  const auto text = RunVexa({"info", path});
  ASSERT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("44100 Hz, stereo, 16-bit, rdft"), std::string::npos) << text.out;

  // Several files: each is reported, one JSON object a line; one that cannot be read is said and
  // the exit code tells it.
  testing::TestMovie gray;
  gray.width = gray.height = 16;
  gray.rateNumerator = 25;
  // The shift binds tighter than the bars, so the value 3 lands in bits 28 and 29, and info gives
  // it back as displayOption 3.
  gray.videoFlags = VIDEO_GRAYSCALE | VIDEO_ALPHA | 3u << 28;
  gray.frames = {{{}, std::vector<uint8_t>(10, 1), true}};
  const std::string second = Write("gray.vxa", BuildMovieImage(gray));
  // The missing file stands in the middle, so the run has to go on past it to report the last one,
  // yet still end with 1.
  const auto both = RunVexa({"info", "--json", path, folder_ + "/missing.vxa", second});
  EXPECT_EQ(both.exitCode, 1);
  EXPECT_NE(both.err.find("missing.vxa: Error opening file"), std::string::npos) << both.err;
  ASSERT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 2) << both.out;
  const std::string last = both.out.substr(both.out.find('\n') + 1);
  for (const char* member : {"\"grayscale\": true", "\"alpha\": true", "\"displayOption\": 3",
                             "\"durationSeconds\": 0.04", "\"peakFrame\": 1"}) {
    EXPECT_NE(last.find(member), std::string::npos) << member << "\n" << last;
  }
  EXPECT_EQ(last.rfind("{ \"file\": \"" + second + "\"", 0), 0u) << last;
}

TEST_F(CliTest, InfoRefusesBrokenFilesWithTheirMessage) {
  const std::vector<uint8_t> good = SampleMovie();
  std::vector<uint8_t> noFrames = good, zeroWidth = good, wide = good;
  testing::PutLE32(&noFrames, 8, 0);
  testing::PutLE32(&zeroWidth, 20, 0);
  // Rounding this width up to a multiple of 16 in 32 bits gives 0: 0xFFFFFFF8 + 15 wraps to 7, and
  // clearing the low four bits leaves nothing. The refusal must still say too large, not size
  // zero.
  testing::PutLE32(&wide, 20, 0xFFFFFFF8);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty.vxa", {}, "Not a Vexa file."},
      {"text.vxa", {'h', 'e', 'l', 'l', 'o', '\n'}, "Not a Vexa file."},
      {"noframes.vxa", noFrames, "The file doesn't contain any compressed frames yet."},
      {"cut.vxa", std::vector<uint8_t>(good.begin(), good.begin() + 60),
       "The file's frame index is incomplete."},
      {"zero.vxa", zeroWidth, "The file's picture size is zero."},
      {"wide.vxa", wide, "the picture is too large"},
  };
  for (const auto& c : cases) {
    const auto r = RunVexa({"info", Write(c.name, c.bytes)});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
  const auto missing = RunVexa({"info", folder_ + "/missing.vxa"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Error opening file"), std::string::npos);
  EXPECT_EQ(RunVexa({"info", folder_}).exitCode, 1);

  // A file cut short is shown, with the frames it holds whole, and is not a success.
  const auto cut =
      RunVexa({"info", Write("short.vxa", std::vector<uint8_t>(good.begin(), good.end() - 3))});
  EXPECT_EQ(cut.exitCode, 3);
  EXPECT_NE(cut.err.find("stopped at frame"), std::string::npos) << cut.err;
  EXPECT_NE(cut.out.find("the file ends early"), std::string::npos) << cut.out;
}

TEST_F(CliTest, HelpAndUsage) {
  EXPECT_EQ(RunVexa({"--help"}).exitCode, 0);
  EXPECT_NE(RunVexa({"--help"}).out.find("info"), std::string::npos);
  EXPECT_EQ(RunVexa({"info", "--help"}).exitCode, 0);
  EXPECT_NE(RunVexa({"help", "options"}).out.find("Usage: vexa options"), std::string::npos);
  EXPECT_EQ(RunVexa({}).exitCode, 2);
  EXPECT_EQ(RunVexa({"frobnicate"}).exitCode, 2);
  EXPECT_EQ(RunVexa({"info"}).exitCode, 2);
  EXPECT_EQ(RunVexa({"info", "--bogus", "a"}).exitCode, 2);
}

TEST_F(CliTest, OptionsShowsWhatThePlayerOpens) {
  // A name without a dot in its last part gets .vxa, while clip.v2 stays as it is. A bar splits
  // off an offset, and a colon with a number becomes a self entry. "files" keeps the names as
  // typed; "opens" shows what they turn into, in the same order.
  const auto r = RunVexa({"options", "/L3", "/home/me/my film", "rel/x.y/clip.v2", ":4096",
                          "/data/pack.bin|128", "/f25;2"},
                         {"VEXA_SIM_DESKTOP=800x600"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* member :
       {"\"loopCount\": 3", "\"rateNumerator\": 25", "\"rateDenominator\": 2",
        "\"screenWidth\": 800", "\"screenHeight\": 600", "\"openFlags\": 4096",
        "\"modeRequest\": null", "\"listMode\": true",
        "\"files\": [\"/home/me/my film\", \"rel/x.y/clip.v2\", \":4096\", \"/data/pack.bin|128\"]",
        "\"opens\": [\"/home/me/my film.vxa\", \"rel/x.y/clip.v2\", { \"self\": 4096 }, "
        "{ \"file\": \"/data/pack.bin\", \"offset\": 128 }]"}) {
    EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
  }
  const auto mode = RunVexa({"options", "/D208", "x"});
  EXPECT_NE(mode.out.find("\"modeRequest\": { \"width\": 640, \"height\": 480, \"depth\": 32 }"),
            std::string::npos)
      << mode.out;
  const auto help = RunVexa({"options", "/V", "x"});
  EXPECT_EQ(help.exitCode, 1);
  // The whole output is compared: once help is asked for, no other setting is printed, though a
  // movie is named too.
  EXPECT_EQ(help.out, "{ \"help\": true }\n");
  EXPECT_EQ(RunVexa({"options"}).out, "{ \"help\": true }\n");
}

TEST_F(CliTest, OptionsReadsTheProfileForQuickPlay) {
  const std::string config = folder_ + "/config";
  std::filesystem::create_directories(config + "/vexa");
  std::ofstream(config + "/vexa/win.ini") << "[Tarn Video Tools]\nVexaQuickPlay=/q/L5\n";
  // The command line holds only /! and a name, so the loop count of 5 can come only from the
  // profile's /L5.
  const auto r = RunVexa({"options", "/!", "movie"}, {"XDG_CONFIG_HOME=" + config});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"loopCount\": 5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"showStatistics\": true"), std::string::npos) << r.out;
}

TEST_F(CliTest, PlayerShowsItsHelpText) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"/Q"}, {"--help"}, {"/X", "movie"}}) {
    const auto r = RunVexaplay(arguments);
    // Unlike vexa, the player ends with 1 even for --help; a movie named beside /X does not stop
    // the help either.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(kHelpCaption) + "\n\n" + kHelpText);
  }
}

TEST_F(CliTest, PlayerRefusesWhatItCannotRead) {
  const auto tooLong = RunVexaplay({std::string(1200, 'm')});
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_NE(tooLong.out.find("Vexa Error"), std::string::npos);
  EXPECT_NE(tooLong.out.find("too long"), std::string::npos);
  EXPECT_EQ(RunVexaplay({"say\"hi\""}).exitCode, 1);
}

TEST_F(CliTest, PlayerWithoutADisplaySaysWhatWouldHelp) {
  const std::string movie = Write("movie.vxa", testing::BuildMovieImage({}));
  // An empty DISPLAY with the x11 driver forced makes the window fail even on a desktop machine,
  // and the private XDG_CONFIG_HOME keeps the user's own profile out of the run.
  const auto r = RunVexaplay({movie}, {"VEXA_PLATFORM=sdl", "DISPLAY=", "SDL_VIDEODRIVER=x11",
                                       "XDG_CONFIG_HOME=" + folder_ + "/config"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Error creating window."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("set DISPLAY"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vexa
