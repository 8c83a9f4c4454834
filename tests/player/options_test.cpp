/*
 * Checks how the player's command line becomes options and file names. ReadLine feeds
 * ReadPlayerOptions a process part, a built-in part and a profile text, then takes the names from
 * what is left of the line. The reader removes each switch it understands, so a switch that is
 * repeated, malformed or unknown stays behind and turns the result into kHelp. The last two tests
 * cover ResolveName, which maps such a name to a file path and an offset.
 */
#include "player/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "display/buffer_flags.h"
#include "format/movie_flags.h"
#include "player/name_forms.h"
#include "player/startup.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

// What one reading gives; names and listMode stay at their defaults unless the result is kOk.
struct Read {
  OptionsResult result;
  PlayerOptions options;
  std::vector<std::string> names;
  bool listMode = false;
};

// The built-in part counts up to its first "~", so the default adds nothing. The process part is
// joined directly behind it. The profile text is handed over as a callback, because it is wanted
// only when the line contains "/!".
Read ReadLine(const std::string& command, const std::string& builtin = "~~~~",
              const std::string& quickPlay = "") {
  OptionSources sources;
  sources.builtin = builtin;
  sources.quickPlay = [quickPlay] { return quickPlay; };
  sources.screenWidth = 1600;
  sources.screenHeight = 1200;
  Read read;
  CommandLine line;
  read.result = ReadPlayerOptions(command, sources, &read.options, &line);
  if (read.result == OptionsResult::kOk) {
    for (std::string name; line.TakeFileName(&name);) {
      // Looked at once, right after the first name is taken: anything still in the line means
      // there is a list.
      if (read.names.empty()) read.listMode = !line.IsBlank();
      read.names.push_back(name);
    }
  }
  return read;
}

TEST(Options, DefaultsWithJustAName) {
  const Read r = ReadLine("movie");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  const PlayerOptions& o = r.options;
  EXPECT_EQ(o.loopCount, 1);
  EXPECT_EQ(o.rateNumerator, -1);
  EXPECT_EQ(o.rateDenominator, -1);
  EXPECT_EQ(o.readBufferSize, -1);
  EXPECT_EQ(o.displayX, -3000);
  EXPECT_EQ(o.displayY, -3000);
  EXPECT_EQ(o.screenWidth, 1600);
  EXPECT_EQ(o.screenHeight, 1200);
  EXPECT_EQ(o.openFlags, 0u);
  EXPECT_EQ(o.bufferFlags, 0u);
  EXPECT_FALSE(o.hasModeRequest);
  EXPECT_EQ(r.names, std::vector<std::string>{"movie"});
  EXPECT_FALSE(r.listMode);
}

TEST(Options, LoopCountWithTheBuiltInPartAndCancels) {
  // The leading space matters: the parts are joined without one, and "/lmovie" would not be a bare
  // /L.
  EXPECT_EQ(ReadLine(" movie", "/l~~~").options.loopCount, 0);
  EXPECT_EQ(ReadLine("/-L movie", "/l~~~").options.loopCount, 1);
  // A cancel works on what stands before it, so the built-in /l goes and the later /L3 stays.
  EXPECT_EQ(ReadLine("/-L /L3 movie", "/l~~~").options.loopCount, 3);
  EXPECT_EQ(ReadLine("/L4 movie").options.loopCount, 4);
  // A bare /L beside a number form: the number is taken and the bare one is left over.
  EXPECT_EQ(ReadLine("/L /L2 movie").result, OptionsResult::kHelp);
  // The built-in part ends at its first "~" and the process part follows without a space.
  const Read r = ReadLine("/S", ":126976 /l~~~~");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  EXPECT_TRUE(r.options.showSummary);
  EXPECT_EQ(r.names, std::vector<std::string>{":126976"});
}

TEST(Options, CancelsDropArgumentsAndQuotedArguments) {
  // The cancel removes "/t12" together with its number. The neighbouring /p is untouched and still
  // sets its flag.
  const Read r = ReadLine("/-T movie", "/t12 /p~~");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  EXPECT_EQ(r.options.soundTrack, 0);
  EXPECT_EQ(r.options.openFlags, MOVIE_PRELOAD);
  // A cancel after the text's end cuts there; a cancel of a letter not given does nothing.
  EXPECT_EQ(ReadLine("movie /-").names, std::vector<std::string>{"movie"});
  EXPECT_EQ(ReadLine("movie /-Q").result, OptionsResult::kOk);
  // A later switch of the same letter stays.
  EXPECT_EQ(ReadLine("/S /-S /S movie").options.showSummary, true);
}

TEST(Options, FrameRate) {
  // Decimals become reduced fractions: 12.5 is 125/10 = 25/2, and "30.0;2" is 300/20 = 15/1. A
  // zero denominator is replaced by 1. A bare /F gives 0/0 and still overrides the rate, while
  // -1/1 counts as no override; -1.5 is an ordinary value and does override.
  const struct {
    const char* line;
    int32_t numerator, denominator;
    bool override;
  } cases[] = {
      {"/F movie", 0, 0, true},           {"/F25;2 movie", 25, 2, true},
      {"/F-1 movie", -1, 1, false},       {"/F12.5 movie", 25, 2, true},
      {"/F30.0;2 movie", 15, 1, true},    {"/F-1.5 movie", -3, 2, true},
      {"/F29.97 movie", 2997, 100, true}, {"/F30;0 movie", 30, 1, true},
      {"/F0 movie", 0, 1, true},          {"movie", -1, -1, false},
  };
  for (const auto& c : cases) {
    const Read r = ReadLine(c.line);
    ASSERT_EQ(r.result, OptionsResult::kOk) << c.line;
    EXPECT_EQ(r.options.rateNumerator, c.numerator) << c.line;
    EXPECT_EQ(r.options.rateDenominator, c.denominator) << c.line;
    EXPECT_EQ((r.options.openFlags & MOVIE_RATE_OVERRIDE) != 0, c.override) << c.line;
  }
}

TEST(Options, NumberSwitchesAndTheirFlags) {
  // The track, the read speed and the buffer size each set an open flag as well as a value. /E0
  // counts as given, since -1 is the value that means no buffer size was chosen.
  const Read r = ReadLine("/t3 /M64000 /E0 /U5 /#77 /X10 /Y-20 movie");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  const PlayerOptions& o = r.options;
  EXPECT_EQ(o.soundTrack, 3);
  EXPECT_EQ(o.simulatedReadSpeed, 64000);
  EXPECT_EQ(o.readBufferSize, 0);
  EXPECT_EQ(o.disabledControls, 5);
  EXPECT_EQ(o.parentWindow, 77);
  EXPECT_EQ(o.displayX, 10);
  EXPECT_EQ(o.displayY, -20);
  EXPECT_EQ(o.openFlags, MOVIE_TRACK_LIST | MOVIE_SIMULATED_SPEED | MOVIE_READ_BUFFER_SIZE);
  // Zero values (and -1 for /E) set no flag.
  EXPECT_EQ(ReadLine("/T0 /M0 /E-1 movie").options.openFlags, 0u);
}

TEST(Options, BareSwitchesAndTheirFlags) {
  // Switches may follow one another without spaces, and in either case.
  const Read r = ReadLine("/z/s/q/j/c /N /G /P /K movie");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  const PlayerOptions& o = r.options;
  EXPECT_TRUE(o.useWaveOut && o.showSummary && o.showStatistics && o.keepPlayingWithoutFocus &&
              o.hideCursor);
  EXPECT_FALSE(o.blackBackground);
  EXPECT_EQ(o.openFlags,
            MOVIE_NEVER_SKIP | MOVIE_NO_INITIAL_FILL | MOVIE_PRELOAD | MOVIE_NO_READ_THREAD);
  // A letter followed by a character from "0" up is not the bare form.
  EXPECT_EQ(ReadLine("/Sx movie").result, OptionsResult::kHelp);
}

TEST(Options, WindowStyle) {
  // The number is split at the hundreds: 101 gives 1 for always on top and 1 for the style.
  EXPECT_EQ(ReadLine("/I101 movie").options.windowStyle, 1);
  EXPECT_EQ(ReadLine("/I101 movie").options.alwaysOnTop, 1);
  // /R brings its own style, 2, and a black background; the /I0 beside it does not undo either.
  EXPECT_EQ(ReadLine("/R /I0 movie").options.windowStyle, 2);
  EXPECT_TRUE(ReadLine("/R /I0 movie").options.blackBackground);
}

TEST(Options, DisplayOptions) {
  // The hundreds digit chooses gray only when it is 1, and the rest is the display option, limited
  // to 7: 107 gives gray and 7, 212 gives 12 and so 7 without gray. Masking to three bits would
  // give 4 for 12, so the limit must be a clamp.
  const struct {
    const char* line;
    bool gray;
    uint32_t option;
  } cases[] = {
      {"/A107 movie", true, 7}, {"/A212 movie", false, 7}, {"/A4 movie", false, 4},
      {"/A100 movie", true, 0}, {"/A99 movie", false, 7},  {"movie", false, 0},
  };
  for (const auto& c : cases) {
    const uint32_t flags = ReadLine(c.line).options.openFlags;
    EXPECT_EQ((flags & MOVIE_GRAYSCALE) != 0, c.gray) << c.line;
    // The option is stored in the flag word from bit 28 up.
    EXPECT_EQ((flags & MOVIE_DISPLAY_OPTION) >> 28, c.option) << c.line;
  }
}

TEST(Options, StretchAndDisplayMode) {
  Read r = ReadLine("/W-1 movie");
  EXPECT_EQ(r.options.widthNumerator, -1);
  EXPECT_EQ(r.options.widthDenominator, 1);
  EXPECT_EQ(r.options.screenWidth, 1600);

  r = ReadLine("/W-1 /D8 /H1.5 movie");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  // A requested mode replaces the screen size from the sources, which the /W-1 case above left at
  // 1600.
  EXPECT_EQ(r.options.screenWidth, 640);
  EXPECT_EQ(r.options.screenHeight, 480);
  EXPECT_EQ(r.options.heightNumerator, 3);
  EXPECT_EQ(r.options.heightDenominator, 2);
  EXPECT_TRUE(r.options.hasModeRequest);
  EXPECT_EQ(r.options.modeRequest.depth, 16);
  EXPECT_EQ(r.options.bufferFlags, BUFFER_MODE_CHANGE);

  // The last two digits select the size and the hundreds select the depth: 113 is size 13 with
  // depth choice 1, so 1280 by 1024 at 24. With no hundreds the depth is 16.
  const struct {
    const char* line;
    int32_t width, height, depth;
  } modes[] = {{"/D1 x", 320, 200, 16},  {"/D113 x", 1280, 1024, 24}, {"/D205 x", 480, 360, 32},
               {"/D310 x", 960, 720, 8}, {"/D412 x", 1152, 864, 1},   {"/D506 x", 512, 384, 2},
               {"/D607 x", 640, 400, 3}};
  for (const auto& m : modes) {
    r = ReadLine(m.line);
    ASSERT_EQ(r.result, OptionsResult::kOk) << m.line;
    EXPECT_EQ(r.options.modeRequest.width, m.width) << m.line;
    EXPECT_EQ(r.options.modeRequest.height, m.height) << m.line;
    EXPECT_EQ(r.options.modeRequest.depth, m.depth) << m.line;
  }
  // Values outside the tables are malformed.
  for (const char* line : {"/D14 x", "/D100 x", "/D701 x", "/D-8 x"}) {
    // 14 is past the last size, 100 leaves size 0, 701 has no depth for 7, and -8 is negative.
    EXPECT_EQ(ReadLine(line).result, OptionsResult::kHelp) << line;
  }
  // The number of /B is combined with the mode-change flag and does not replace it.
  EXPECT_EQ(ReadLine("/D8/B2 x").options.bufferFlags, BUFFER_MODE_CHANGE | 2);
}

TEST(Options, QuickPlaySwitchesFromTheProfile) {
  // The profile's text comes in for "/!" and is then read like switches typed on the line.
  Read r = ReadLine("/! movie", "~", "/Q/L2");
  ASSERT_EQ(r.result, OptionsResult::kOk);
  EXPECT_TRUE(r.options.showStatistics);
  EXPECT_EQ(r.options.loopCount, 2);
  // Cancels were applied before the profile's switches came in.
  EXPECT_EQ(ReadLine("/! movie", "~", "/-Q").result, OptionsResult::kHelp);
  // Without "/!" the profile is not read.
  EXPECT_FALSE(ReadLine("movie", "~", "/Q").options.showStatistics);
}

TEST(Options, HelpAndRefusals) {
  // A blank line has no name to play, and neither has "/L" alone. The second /S is left over after
  // the first is taken, and "/Q2" is not the bare form of /Q, even when attached to a name.
  for (const char* line : {"", "   \t ", "/V movie", "/S /S movie", "/L", "movie/Q2"}) {
    EXPECT_EQ(ReadLine(line).result, OptionsResult::kHelp) << line;
  }
  // The text and its terminating zero fit 1024 bytes.
  EXPECT_EQ(ReadLine(std::string(1020, 'a'), "/s ~").result, OptionsResult::kOk);
  EXPECT_EQ(ReadLine(std::string(1021, 'a'), "/s ~").result, OptionsResult::kTooLong);
  // An overlong profile text is not refused by itself; 900 characters from the line and 200 from
  // the profile together pass the limit.
  EXPECT_EQ(ReadLine("/! movie", "~", std::string(1100, 'a')).result, OptionsResult::kOk);
  EXPECT_EQ(ReadLine(std::string(900, 'a') + " /!", "~", std::string(200, 'b')).result,
            OptionsResult::kTooLong);
}

TEST(Options, FileNames) {
  Read r = ReadLine("a.vxa b");
  EXPECT_EQ(r.names, (std::vector<std::string>{"a.vxa", "b"}));
  EXPECT_TRUE(r.listMode);
  // With the switch taken out only spaces remain after the name, so this is no list.
  r = ReadLine("\"my movie.vxa\"   /s");
  EXPECT_EQ(r.names, std::vector<std::string>{"my movie.vxa"});
  EXPECT_FALSE(r.listMode);
  // A comma and the spaces around it count as one separator and give no empty name.
  r = ReadLine("first ,second  ,  third");
  EXPECT_EQ(r.names, (std::vector<std::string>{"first", "second", "third"}));
  // Without a closing quote the opening one is an ordinary character, and the space splits the
  // name.
  r = ReadLine("\"unclosed name");
  EXPECT_EQ(r.names, (std::vector<std::string>{"\"unclosed", "name"}));
}

TEST(NameForms, ExtensionAndEmbeddedForms) {
  // ".vxa" is added only when the last path component has no dot, so the one in "old.dir" does not
  // count. Backslashes become slashes. A leading ":" gives an offset in the player's own file, and
  // "|" an offset inside the named one; the colon in "c:movie" does neither.
  const struct {
    const char* name;
    MovieSource::Kind kind;
    const char* path;
    uint64_t offset;
  } cases[] = {
      {"movie", MovieSource::Kind::kFile, "movie.vxa", 0},
      {"c:movie", MovieSource::Kind::kFile, "c:movie.vxa", 0},
      {"old.dir\\movie", MovieSource::Kind::kFile, "old.dir/movie.vxa", 0},
      {"movie.dat", MovieSource::Kind::kFile, "movie.dat", 0},
      {"\\home\\me\\clip.v2", MovieSource::Kind::kFile, "/home/me/clip.v2", 0},
      {":126976", MovieSource::Kind::kSelf, "", 126976},
      {"\\data\\pack.bin|4096", MovieSource::Kind::kInsideFile, "/data/pack.bin", 4096},
  };
  for (const auto& c : cases) {
    const MovieSource source = ResolveName(c.name);
    EXPECT_EQ(source.kind, c.kind) << c.name;
    EXPECT_EQ(source.path, c.path) << c.name;
    EXPECT_EQ(source.offset, c.offset) << c.name;
  }
}

// A name without an extension opens as it stands only when no such file with ".vxa" exists and
// the name itself is a file (one a desktop recognised by its content).
TEST(NameForms, ExtensionlessFileOpensAsNamed) {
  const testing::TempFolder folder;
  // "both" exists with and without the extension, and the file with it must win.
  for (const char* file : {"bare", "both", "both.vxa"}) std::ofstream(folder.Path(file)) << "VXAi";
  // A folder of that name is not a file, so the name still gains its extension.
  std::filesystem::create_directory(folder.Path("folder"));
  const struct {
    const char* name;
    const char* opens;
  } cases[] = {{"bare", "bare"}, {"both", "both.vxa"}, {"missing", "missing.vxa"},
               {"folder", "folder.vxa"}};
  for (const auto& c : cases) {
    std::string name = folder.Path(c.name);
    // Names reach ResolveName with backslashes, as the command line carries them; the expected
    // paths keep their slashes.
    std::replace(name.begin(), name.end(), '/', '\\');
    const MovieSource source = ResolveName(name);
    EXPECT_EQ(source.kind, MovieSource::Kind::kFile) << c.name;
    EXPECT_EQ(source.path, folder.Path(c.opens)) << c.name;
  }
}

}  // namespace
}  // namespace vexa
