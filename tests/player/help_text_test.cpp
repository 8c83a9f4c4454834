/*
 * Checks the layout of the help text: two heading lines, then lines whose columns are set by one
 * tab that a later expansion can align.
 */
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
  // The sum is 38 lines; adding or removing a help line means changing it here.
  ASSERT_EQ(lines.size(), 2u + 24 + 1 + 2 + 5 + 4);
  EXPECT_EQ(lines[0].rfind("VexaPlay  V 1.5g", 0), 0u);
  EXPECT_EQ(lines[1], "  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:");
  // Every switch line and continuation line has the same shape.
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // A slash in column 4 marks a line that introduces a switch; other lines continue the one
    // above and have only spaces before the tab.
    if (line[4] == '/') {
      EXPECT_EQ(line.substr(tab + 1, 2), "- ") << line;
    } else {
      EXPECT_EQ(line.find_first_not_of(' '), tab) << line;
      // The line at index 11 has nine spaces before its tab, the other continuation lines eight.
      EXPECT_EQ(tab, i == 11 ? 9u : 8u) << line;
      EXPECT_EQ(line.substr(tab + 1, 4), "    ") << line;
    }
  }
}

}  // namespace
}  // namespace vexa
