// What every vexa command shares: the option forms, standard input and output, help and
// version, failed writes, and outputs that never replace an input or stay behind half made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/wav.h"
#include "support/encoded_movies.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::RunVexa;

// Runs vexa as a child process, through a shell when redirection or a pipe is needed, and judges
// it by exit code, messages and the bytes and names it leaves in a folder. The fixture first
// encodes a small Y4M clip to in.vxa; if that fails, the test body does not run. Exit code 0 is
// success, 1 a run that failed and 2 a wrong command line. ReadFile gives an empty string for a
// file it cannot open, so two missing files would compare equal; check the exit code before
// comparing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command line in which $VEXA is the tool.
ProgramResult Shell(const std::string& script) {
  std::string tool = "VEXA=";
  tool += VEXA_TOOL_PATH;
  // The exit code is the script's, and for a pipeline that is the last command's: "cat x | vexa"
  // reports the tool, "vexa | head" reports head.
  return RunProgram("/bin/sh", {"-c", script}, {tool});
}

// Single quotes keep the shell from splitting a path at spaces or expanding a $ in it. The text
// itself must hold no single quote, which would end the quoting early.
std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Eight frames of a moving gradient, 32 x 32.
    std::string y4m = "YUV4MPEG2 W32 H32 F25:1 Ip A1:1 C420jpeg\n";
    for (int f = 0; f < 8; ++f) {
      y4m += "FRAME\n";
      for (int i = 0; i < 32 * 32; ++i) y4m += static_cast<char>((i % 32 + i / 32 + f * 9) * 3);
      // Both 16 x 16 colour planes at once, which makes a frame 6 + 1024 + 512 = 1542 bytes with
      // its FRAME line; FrameRangesOfDecodeAndEncode cuts files by that size.
      y4m += std::string(2 * 16 * 16, static_cast<char>(100 + f));
    }
    Write("in.y4m", y4m);
    const ProgramResult r = RunVexa({"encode", Path("in.y4m"), "-o", Path("in.vxa"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Path(const std::string& name) const { return temp_.Path(name); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::TempFolder temp_;
};

TEST_F(Conventions, OptionFormsAndStandardStreamsGiveTheSameFile) {
  const std::string in = Path("in.y4m"), expected = ReadFile(Path("in.vxa"));
  // --name=value, -oVALUE, a whole rate, "--" before the input, and "-" for both streams.
  ASSERT_EQ(RunVexa({"encode", "--quality=50", "--rate=25", "-o" + Path("a.vxa"), "--", in})
                .exitCode,
            0);
  // This also ties down the defaults: SetUp passes neither option, so quality must default to 50
  // and the rate must come out as the 25:1 of the input.
  EXPECT_EQ(ReadFile(Path("a.vxa")), expected);
  ASSERT_EQ(Shell("\"$VEXA\" encode - -o - -q < " + Quote(in) + " > " + Quote(Path("b.vxa")))
                .exitCode,
            0);
  EXPECT_EQ(ReadFile(Path("b.vxa")), expected);

  const ProgramResult info = Shell("cat " + Quote(Path("in.vxa")) + " | \"$VEXA\" info -");
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.out.rfind("-: Vexa video, revision i", 0), 0u) << info.out;

  ASSERT_EQ(RunVexa({"decode", Path("in.vxa"), "--y4m", Path("file.y4m")}).exitCode, 0);
  const ProgramResult piped = Shell("cat " + Quote(Path("in.vxa")) + " | \"$VEXA\" decode - --y4m " +
                                    Quote(Path("pipe.y4m")));
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(ReadFile(Path("pipe.y4m")), ReadFile(Path("file.y4m")));
}

TEST_F(Conventions, UsageErrorsAndHelp) {
  const std::string in = Path("in.y4m");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"encode", in, "-o", Path("x.vxa"), "--quality"}, "--quality needs a number"},
      {{"encode", in, "-o"}, "-o needs a file name"},
      {{"encode", in, "-o", Path("x.vxa"), "--gray=yes"}, "--gray takes no value"},
      {{"encode", in, "-o", Path("x.vxa"), "--bogus"}, "unknown option --bogus"},
      {{"encode", in, "-o", Path("x.vxa"), "-z"}, "unknown option -z"},
      {{"encode", in, "-o", Path("x.vxa"), "--rate", "25/0"}, "--rate takes NUM/DEN or NUM"},
      {{"decode", Path("in.vxa"), "--y4m", Path("x.y4m"), "--start", "0"},
       "--start takes a frame number, from 1"},
      {{"decode", Path("in.vxa"), "--y4m", Path("x.y4m"), "--frames=0"},
       "--frames takes a number of frames, at least 1"},
      {{"run", Path("in.vxa"), "--loop=x"}, "--loop needs a number"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = RunVexa(c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Wrong usage must be found before the output is opened: none of the rows that name x.vxa may
  // have created it.
  EXPECT_FALSE(std::filesystem::exists(Path("x.vxa")));

  // Help wins wherever it stands before "--"; after it, "--help" is a name.
  const ProgramResult help = RunVexa({"decode", "--bogus", "-h"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: vexa decode", 0), 0u);
  // Code 1 and not 0 shows that the word was taken as the name of a file, which does not exist.
  EXPECT_EQ(RunVexa({"info", "--", "--help"}).exitCode, 1);
  const ProgramResult options = RunVexa({"options", "--help"});
  EXPECT_EQ(options.exitCode, 0);
  EXPECT_EQ(options.out.rfind("Usage: vexa options", 0), 0u);
  EXPECT_EQ(RunVexa({"options", "--", "--help"}).out, "{ \"help\": true }\n");

  for (const char* program : {VEXA_TOOL_PATH, VEXAPLAY_PATH}) {
    const ProgramResult version = RunProgram(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find(" 1.5g (built 20"), std::string::npos) << version.out;
  }
}

TEST_F(Conventions, FailedWritesToStandardOutputExitWithOne) {
  const std::string vxa = Quote(Path("in.vxa"));
  for (const std::string& command : std::vector<std::string>{"info " + vxa, "info --json " + vxa, "options /L3 x", "encode -q --stats " +
        Quote(Path("in.y4m")) + " -o " + Quote(Path("s.vxa")),
        "run " + vxa + " --fast --summary", "--help", "info --help", "--version",
        "decode " + vxa + " --y4m -", "decode " + vxa + " --pixels 3 -o -"}) {
    // /dev/full fails each write for lack of space. Short output can sit in a buffer until the
    // program ends, so the failure must be caught at the last flush too. Standard error is not
    // redirected, which is how the message gets here.
    const ProgramResult r = Shell("\"$VEXA\" " + command + " > /dev/full");
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << command << ": " << r.err;
  }
}

TEST_F(Conventions, OptionsWritesNamesThatAreNotUtf8AsValidJson) {
  const ProgramResult r = RunVexa({"options", "caf\xc3\xa9", "bad\xff\xc3(", "\xed\xa0\x80"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"caf\xc3\xa9\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"bad\\u00ff\\u00c3(\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"\\u00ed\\u00a0\\u0080\""), std::string::npos) << r.out;  // a surrogate
  EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}

TEST_F(Conventions, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const std::string vxa = Path("in.vxa"), y4m = Path("in.y4m");
  const std::string vxaBytes = ReadFile(vxa), y4mBytes = ReadFile(y4m);
  std::filesystem::create_symlink(vxa, Path("link.vxa"));
  // The rows reach the input by its own name, through a symbolic link, and through a pattern that
  // becomes in1.vxa only once the frame number is filled in, so comparing the typed arguments
  // would not be enough. For encode, the file after --wav is an input as well.
  const std::vector<std::vector<std::string>> cases = {
      {"decode", vxa, "--y4m", vxa},
      {"decode", vxa, "--wav", Path("link.vxa")},
      {"decode", vxa, "--pixels", "3", "-o", vxa},
      {"decode", Path("in1.vxa"), "--png", Path("in%d.vxa")},
      {"encode", y4m, "-o", y4m},
      {"encode", y4m, "-o", vxa, "--wav", vxa},
  };
  std::filesystem::copy_file(vxa, Path("in1.vxa"));  // frame 1's name in the --png case
  for (const auto& arguments : cases) {
    const ProgramResult r = RunVexa(arguments);
    EXPECT_EQ(r.exitCode, 1) << arguments.back();
    EXPECT_NE(r.err.find("input file"), std::string::npos) << r.err;
  }
  const ProgramResult twice =
      RunVexa({"decode", vxa, "--y4m", Path("o.y4m"), "--wav", Path("o.y4m")});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("two outputs are the same file"), std::string::npos) << twice.err;
  EXPECT_EQ(ReadFile(vxa), vxaBytes);
  EXPECT_EQ(ReadFile(Path("in1.vxa")), vxaBytes);
  EXPECT_EQ(ReadFile(y4m), y4mBytes);
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.vxa", "in.y4m", "in1.vxa", "link.vxa"}));
  // Appending matters: with a single > the shell would empty the movie before the tool started,
  // and no check could save it.
  EXPECT_EQ(Shell("\"$VEXA\" decode " + Quote(vxa) + " --y4m - >> " + Quote(vxa)).exitCode, 1);
  EXPECT_EQ(ReadFile(vxa), vxaBytes);
}

TEST_F(Conventions, AFailedRunLeavesNoOutputAndASuccessfulOneKeepsTheMode) {
  // No sound track: the WAV output fails after the Y4M output has begun.
  const ProgramResult r =
      RunVexa({"decode", Path("in.vxa"), "--y4m", Path("o.y4m"), "--wav", Path("o.wav")});
  EXPECT_EQ(r.exitCode, 1);
  const ProgramResult y4m = RunVexa({"encode", Path("in.vxa"), "-o", Path("o.vxa")});
  EXPECT_EQ(y4m.exitCode, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.vxa", "in.y4m"}));

  // Replacing a file keeps its mode; a link still points at the replaced file.
  Write("old.y4m", "old");
  // A new file under the usual umask of 022 gets 0644, so finding 0640 afterwards shows that the
  // mode was carried over.
  chmod(Path("old.y4m").c_str(), 0640);
  std::filesystem::create_symlink(Path("old.y4m"), Path("link.y4m"));
  ASSERT_EQ(RunVexa({"decode", Path("in.vxa"), "--y4m", Path("link.y4m")}).exitCode, 0);
  struct stat status {};
  ASSERT_EQ(stat(Path("old.y4m").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // Renaming the new file over link.y4m itself would replace the link and leave "old" in its
  // target; this check and the next would catch that.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.y4m")));
  EXPECT_EQ(ReadFile(Path("old.y4m")).rfind("YUV4MPEG2 W32 H32", 0), 0u);
  // A device is written in place.
  EXPECT_EQ(RunVexa({"decode", Path("in.vxa"), "--y4m", "/dev/null"}).exitCode, 0);
}

// A run ended by a signal (here a broken pipe: the reader of standard output went away) leaves
// none of its other outputs behind, not even the temporary file.
TEST_F(Conventions, AnInterruptedRunLeavesNoOutput) {
  std::string y4m = "YUV4MPEG2 W256 H256 F25:1 C420jpeg\n";
  // Ten frames of 98,304 bytes are far more than a pipe usually holds (64 KiB on Linux), so the
  // tool is still writing when head leaves. The 12 KB of the fixture's clip would fit, and the run
  // could simply succeed.
  for (int f = 0; f < 10; ++f) y4m.append("FRAME\n").append(256 * 256 * 3 / 2, static_cast<char>(f * 20));
  Write("big.y4m", y4m);
  const std::vector<int16_t> samples(8000, 1000);
  std::vector<uint8_t> wav;
  ASSERT_EQ(BuildWav(8000, 1, 16, samples.data(), samples.size(), &wav), "");
  Write("big.wav", std::string(wav.begin(), wav.end()));
  ASSERT_EQ(RunVexa({"encode", Path("big.y4m"), "-o", Path("big.vxa"), "--wav", Path("big.wav"),
                     "-q"})
                .exitCode,
            0);
  std::filesystem::remove(Path("big.y4m"));
  std::filesystem::remove(Path("big.wav"));
  const ProgramResult r = Shell("\"$VEXA\" decode " + Quote(Path("big.vxa")) + " --y4m - --wav " +
                                Quote(Path("out.wav")) + " | head -c 1 > /dev/null");
  // The exit code here is head's and says nothing about the tool, so only its silence and the
  // folder are checked.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.vxa", "in.vxa", "in.y4m"}));
}

TEST_F(Conventions, PngNamesOfAnyWidth) {
  const std::string pattern = Path("f%40d.png");
  ASSERT_EQ(RunVexa({"decode", Path("in.vxa"), "--png", pattern, "--frames", "3"}).exitCode, 0);
  std::vector<std::string> expected = {"in.vxa", "in.y4m"};
  for (int f = 1; f <= 3; ++f) {
    // %40d pads the number with spaces to 40 characters: 39 spaces and one digit, which holds only
    // for frames below 10.
    expected.push_back(std::string("f").append(39, ' ').append(1, char('0' + f)).append(".png"));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

TEST_F(Conventions, FrameRangesOfDecodeAndEncode) {
  const std::string vxa = Path("in.vxa");
  ASSERT_EQ(RunVexa({"decode", vxa, "--y4m", Path("all.y4m")}).exitCode, 0);
  ASSERT_EQ(RunVexa({"decode", vxa, "--y4m", Path("part.y4m"), "--start", "3", "--frames", "4"})
                .exitCode,
            0);
  const std::string all = ReadFile(Path("all.y4m")), part = ReadFile(Path("part.y4m"));
  const size_t header = all.find('\n') + 1, frame = 6 + 32 * 32 * 3 / 2;
  ASSERT_EQ(all.size(), header + 8 * frame);
  // Frames count from 1, so --start 3 skips two: the part begins 2 * 1542 = 3084 bytes after the
  // header and runs for 6168.
  EXPECT_EQ(part, all.substr(0, header) + all.substr(header + 2 * frame, 4 * frame));
  // The range runs to the end when --frames asks for more; the pixel path keeps it too.
  ASSERT_EQ(RunVexa({"decode", vxa, "--y4m", Path("end.y4m"), "--start=7", "--frames=9"}).exitCode,
            0);
  EXPECT_EQ(ReadFile(Path("end.y4m")), all.substr(0, header) + all.substr(header + 6 * frame));
  ASSERT_EQ(RunVexa({"decode", vxa, "--pixels", "3", "-o", Path("all.raw")}).exitCode, 0);
  ASSERT_EQ(RunVexa({"decode", vxa, "--pixels", "3", "-o", Path("part.raw"), "--start", "2",
                     "--frames", "3"})
                .exitCode,
            0);
  // Raw pixels have no header or frame lines: a frame is 32 * 32 * 4 = 4096 bytes, and --start 2
  // skips one of them.
  EXPECT_EQ(ReadFile(Path("part.raw")), ReadFile(Path("all.raw")).substr(32 * 32 * 4, 3 * 32 * 32 * 4));
  const ProgramResult past = RunVexa({"decode", vxa, "--y4m", Path("x.y4m"), "--start", "9"});
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_NE(past.err.find("--start 9 is past the last frame (8)"), std::string::npos) << past.err;

  // Encoding frames 3 to 6 of the input gives the video of those frames alone.
  const std::string in = ReadFile(Path("in.y4m"));
  // header was measured on the decoded all.y4m, so this cut is right only while decode writes a
  // header line as long as the one in in.y4m.
  Write("cut.y4m", in.substr(0, header) + in.substr(header + 2 * frame, 4 * frame));
  ASSERT_EQ(RunVexa({"encode", Path("cut.y4m"), "-o", Path("cut.vxa")}).exitCode, 0);
  ASSERT_EQ(RunVexa({"encode", Path("in.y4m"), "-o", Path("range.vxa"), "--start", "3",
                     "--frames", "4"})
                .exitCode,
            0);
  EXPECT_EQ(ReadFile(Path("range.vxa")), ReadFile(Path("cut.vxa")));
}

// A range that starts between key frames, on one or at the last frame gives exactly those
// frames of a decode from the start, as pictures, alpha planes and converted pixels.
TEST_F(Conventions, StartGivesTheFramesOfAStraightDecode) {
  const testing::EncodedMovie movie = testing::BuildEncodedMovie({.keyInterval = 8, .alpha = true});
  // The start frames below are picked around these key frames; if the interval moved, they would
  // test other cases.
  ASSERT_EQ(movie.keyFrames, (std::vector<uint32_t>{1, 9, 17, 25}));
  const std::string vxa = Path("keys.vxa");
  Write("keys.vxa", std::string(movie.image.begin(), movie.image.end()));
  // EXPECT and not ASSERT, because a lambda that returns a value cannot use ASSERT's bare return.
  // Each call overwrites the same three files, so their contents are read back before the next
  // one.
  auto decode = [&](const std::string& start) {
    EXPECT_EQ(RunVexa({"decode", vxa, "--y4m", Path("p.y4m"), "--alpha", Path("a.y4m"), "-q",
                       "--start", start})
                  .exitCode,
              0)
        << start;
    EXPECT_EQ(
        RunVexa({"decode", vxa, "--pixels", "3", "-o", Path("p.raw"), "-q", "--start", start})
            .exitCode,
        0)
        << start;
    return std::vector<std::string>{ReadFile(Path("p.y4m")), ReadFile(Path("a.y4m")),
                                    ReadFile(Path("p.raw"))};
  };
  const std::vector<std::string> all = decode("1");
  const size_t header = all[0].find('\n') + 1, frame = 6 + 48 * 32 * 3 / 2, raw = 48 * 32 * 4;
  ASSERT_EQ(all[0].size(), header + 30 * frame);
  ASSERT_EQ(all[2].size(), 30 * raw);
  // 5 lies between key frames 1 and 9, 9 is on one, 10 just after it, 16 just before 17, and 30 is
  // the last. To give frame 5, decoding must begin at 1 and drop four pictures.
  for (const uint32_t start : {5u, 9u, 10u, 16u, 30u}) {
    const std::vector<std::string> part = decode(std::to_string(start));
    const size_t skipped = start - 1;
    // Pictures and alpha planes share one loop, which needs both files to have header lines and
    // frames of the same length.
    for (int y4m = 0; y4m < 2; ++y4m) {
      EXPECT_TRUE(part[y4m] == all[y4m].substr(0, header) + all[y4m].substr(header + skipped * frame))
          << start;
    }
    EXPECT_TRUE(part[2] == all[2].substr(skipped * raw)) << start;
  }
}

TEST_F(Conventions, DroppedY4mTagsGetOneNoteThatQuietSilences) {
  std::string in = ReadFile(Path("in.y4m"));
  // Only the text before the line end is replaced, so the frames stay as they are. The XYSCSS tag
  // must not appear in the note, which is compared whole.
  in.replace(0, in.find('\n'), "YUV4MPEG2 W32 H32 F25:1 It A16:11 C420mpeg2 XYSCSS=420MPEG2");
  Write("tags.y4m", in);
  const ProgramResult r = RunVexa({"encode", Path("tags.y4m"), "-o", Path("t.vxa")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "vexa encode: " + Path("tags.y4m") +
                       ": not kept: interlacing (It), aspect ratio (A16:11), chroma siting "
                       "(C420mpeg2)\n");
  const ProgramResult quiet = RunVexa({"encode", Path("tags.y4m"), "-o", Path("t.vxa"), "-q"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(RunVexa({"encode", Path("in.y4m"), "-o", Path("t.vxa")}).err, "");
}

}  // namespace
}  // namespace vexa
