/*
 * Checks how separate process arguments become the single command line that the option reader
 * parses. IsSwitchArgument tells switches from paths that also begin with a slash.
 * BuildProcessCommandLine quotes names and turns their slashes into backslashes, and PathFromName
 * turns them back. ReadStartup is then run over the whole path, from arguments to names and
 * options.
 */
#include "player/argv.h"

#include <gtest/gtest.h>

#include "player/startup.h"

namespace vexa {
namespace {

TEST(Argv, SwitchArgumentsAndNames) {
  for (const char* argument : {"/L3", "/l/s", "/F25;2", "/W-1", "/-L", "/F12.5", "/!", "/#123",
                               "/S/-", "/V", "/D208/B2"}) {
    EXPECT_TRUE(IsSwitchArgument(argument)) << argument;
  }
  // A leading slash alone does not make a switch: "/Lx" and "/tmp" carry on with letters that fit
  // no switch form.
  for (const char* argument : {"/home/me/film.vxa", "/tmp", "movie", "./a/b", "-l", "/Lx", "/",
                               "//", "/-", "/-5", "dir/L3", ":4096", "a|12"}) {
    EXPECT_FALSE(IsSwitchArgument(argument)) << argument;
  }
}

TEST(Argv, NamesAreQuotedWithBackslashes) {
  std::string text, error;
  ASSERT_TRUE(
      BuildProcessCommandLine({"/L3", "/home/me/my film.v2.vxa", "clip", "/s"}, &text, &error));
  EXPECT_EQ(text, "/L3 \"\\home\\me\\my film.v2.vxa\" \"clip\" /s");
  // "--" is dropped and makes the rest names, so even "/l/s", a switch above, is quoted. Without
  // it "--help" becomes "/?".
  ASSERT_TRUE(BuildProcessCommandLine({"--", "/l/s", "--help"}, &text, &error));
  EXPECT_EQ(text, "\"\\l\\s\" \"--help\"");
  ASSERT_TRUE(BuildProcessCommandLine({"--help"}, &text, &error));
  EXPECT_EQ(text, "/?");
  // Names are wrapped in double quotes, so one that contains such a quote cannot be carried and is
  // refused.
  EXPECT_FALSE(BuildProcessCommandLine({"say \"hi\".vxa"}, &text, &error));
  EXPECT_NE(error.find("double quote"), std::string::npos);
  EXPECT_EQ(PathFromName("\\home\\me\\x.vxa"), "/home/me/x.vxa");
}

// From argv to the names the player opens.
TEST(Argv, PathsSurviveTheCommandLine) {
  OptionSources sources;
  sources.builtin = "~";
  Startup startup;
  ASSERT_EQ(ReadStartup({"/home/me/my film.v2.vxa", "/L2", "rel/dir.d/clip", "/s", "x,y"}, sources,
                        &startup),
            StartupResult::kPlay);
  ASSERT_EQ(startup.names.size(), 3u);
  EXPECT_EQ(PathFromName(startup.names[0]), "/home/me/my film.v2.vxa");
  EXPECT_EQ(PathFromName(startup.names[1]), "rel/dir.d/clip");
  // The quotes keep the comma from splitting the name in two.
  EXPECT_EQ(startup.names[2], "x,y");
  EXPECT_TRUE(startup.listMode);
  EXPECT_EQ(startup.options.loopCount, 2);
  EXPECT_TRUE(startup.options.showSummary);

  EXPECT_EQ(ReadStartup({}, sources, &startup), StartupResult::kHelp);
  EXPECT_EQ(ReadStartup({"-h"}, sources, &startup), StartupResult::kHelp);
  EXPECT_EQ(ReadStartup({std::string(1100, 'x')}, sources, &startup), StartupResult::kError);
  EXPECT_EQ(startup.error, kTooLongMessage);
}

}  // namespace
}  // namespace vexa
