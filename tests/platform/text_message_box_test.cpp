/*
 * Checks that ExpandTabs replaces tabs with spaces up to the next multiple of eight columns.
 */
#include "platform/text_message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa::platform {
namespace {

TEST(ExpandTabs, FillsToTheNextStopOfEightColumnsOnEachLine) {
  EXPECT_EQ(ExpandTabs("\tx"), "        x");
  EXPECT_EQ(ExpandTabs("    /P  \t- P\n    /F#.#\t- F\n"),
            "    /P          - P\n    /F#.#       - F\n");
  // The tab starts at column 8, so it runs to 16; four more spaces make 20.
  EXPECT_EQ(ExpandTabs("        \t    more"), "                    more");
  EXPECT_EQ(ExpandTabs("\xc3\xa9\tx"), "\xc3\xa9       x");  // one character, two bytes
  EXPECT_EQ(ExpandTabs("no tabs"), "no tabs");
}

}  // namespace
}  // namespace vexa::platform
