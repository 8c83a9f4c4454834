#include "player/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vexa {
namespace {

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  std::istringstream in(kHelpText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpText, Layout) {
  const std::string text = kHelpText;
  ASSERT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u + 24 + 1 + 2 + 5 + 4);
  EXPECT_EQ(lines[0].rfind("VexaPlay  V 1.5g", 0), 0u);
  EXPECT_EQ(lines[1], "  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:");
  EXPECT_EQ(lines[2], "    /P  \t- Preload the entire Vexa video into memory.");
  EXPECT_EQ(lines[10],
            "    /W#.#\t- Stretch to this width in pixels (can be slow). Use negative "
            "numbers for");
  EXPECT_EQ(lines[11],
            "         \t    scaling (i.e. for 2x, use '/w-2').  For full screen, use "
            "-1 ('/w-1').");
  EXPECT_EQ(lines[13], "    /R   \t- Fill the screen with a black background.");
  EXPECT_EQ(lines[23],
            "    /I# \t- Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for "
            "always-on-top.");
  EXPECT_EQ(lines[26],
            "        \t    6=1x height interlaced, 7=force none. Add 100 for grayscale.");
  EXPECT_EQ(lines.back(), "        \t    10=DirectDraw RGB system memory off-screen.");
  // Every switch line and continuation line has the same shape.
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    if (line[4] == '/') {
      EXPECT_EQ(line.substr(tab + 1, 2), "- ") << line;
    } else {
      EXPECT_EQ(line.find_first_not_of(' '), tab) << line;
      EXPECT_EQ(tab, i == 11 ? 9u : 8u) << line;
      EXPECT_EQ(line.substr(tab + 1, 4), "    ") << line;
    }
  }
}

}  // namespace
}  // namespace vexa
