/*
 * Checks the reading and writing of profile strings in an ini file, and two small resource
 * queries. The fixture points XDG_CONFIG_HOME at a temporary folder, so the file that ProfilePath
 * names belongs to the test. Tests fill it through WriteProfileString or directly through
 * WriteFile, then look at it through Get or as raw text through FileText.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/resources.h"
#include "support/temp_folder.h"

namespace vexa::platform {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.c_str(), 1); }

  std::string Get(const char* section, const char* key, const char* fallback = "dflt",
                  uint32_t size = 64) {
    // Callers must keep size within these 300 bytes, since it is passed on as the buffer's size.
    char value[300] = {};
    const uint32_t count = GetProfileString(section, key, fallback, value, size);
    // The returned count leaves out the terminating zero.
    EXPECT_EQ(count, std::string(value).size());
    return value;
  }
  std::string FileText() {
    std::ifstream in(ProfilePath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteFile(const std::string& text) {
    // An ofstream does not create missing folders, so the parent has to exist first.
    std::filesystem::create_directories(std::filesystem::path(ProfilePath()).parent_path());
    std::ofstream(ProfilePath()) << text;
  }

  // Must be declared before folder_, which is bound to this object's path.
  testing::TempFolder temp_;
  const std::string& folder_ = temp_.path();
};

TEST_F(ProfileTest, LivesUnderTheConfigFolder) {
  EXPECT_EQ(ProfilePath(), folder_ + "/vexa/win.ini");
}

TEST_F(ProfileTest, MissingValuesGiveTheDefault) {
  EXPECT_EQ(Get("Tarn Video Tools", "VexaQuickPlay", ""), "");
  EXPECT_EQ(Get("Tarn Video Tools", "LastVersionCheckDate", "2002-05-15"), "2002-05-15");
}

TEST_F(ProfileTest, WritesAndReadsBack) {
  ASSERT_TRUE(WriteProfileString("Tarn Video Tools", "LastVersionCheckDate", "2026-12-18"));
  ASSERT_TRUE(WriteProfileString("Other", "Key", "1"));
  // A new key joins its existing section, ahead of [Other], instead of starting a second section
  // of the same name.
  ASSERT_TRUE(WriteProfileString("Tarn Video Tools", "VexaQuickPlay", "/q/s"));
  // Section and key names match whatever their case.
  EXPECT_EQ(Get("tarn video tools", "lastversioncheckdate"), "2026-12-18");
  EXPECT_EQ(Get("Tarn Video Tools", "VexaQuickPlay"), "/q/s");
  // Replacing a value keeps the key's place, as the file text below shows.
  ASSERT_TRUE(WriteProfileString("Tarn Video Tools", "LastVersionCheckDate", "2027-01-01"));
  EXPECT_EQ(Get("Tarn Video Tools", "LastVersionCheckDate"), "2027-01-01");
  EXPECT_EQ(FileText(),
            "[Tarn Video Tools]\nLastVersionCheckDate=2027-01-01\nVexaQuickPlay=/q/s\n"
            "[Other]\nKey=1\n");
}

TEST_F(ProfileTest, ReadsValuesAsTheOldFunctionsDid) {
  // Mixes line endings, spaces around key and value, and quotes, none of which may end up in the
  // value. The same key in another section must not be picked up.
  WriteFile(
      "; comment\n[Tarn Video Tools]\r\n  VexaQuickPlay =  \"/q /s\"  \r\nA = b\n\n"
      "[Elsewhere]\nVexaQuickPlay=/x\n");
  EXPECT_EQ(Get("Tarn Video Tools", "VexaQuickPlay"), "/q /s");
  EXPECT_EQ(Get("Tarn Video Tools", "a"), "b");
  // Four bytes hold three characters and the terminating zero, so "/q /s" is cut to "/q ".
  EXPECT_EQ(Get("Tarn Video Tools", "VexaQuickPlay", "", 4), "/q ");
  EXPECT_EQ(Get("Nowhere", "VexaQuickPlay"), "dflt");
}

TEST_F(ProfileTest, RemovesKeysAndSections) {
  ASSERT_TRUE(WriteProfileString("S", "a", "1"));
  ASSERT_TRUE(WriteProfileString("S", "b", "2"));
  ASSERT_TRUE(WriteProfileString("T", "c", "3"));
  // A null value removes the key; a null key, further down, removes the whole section.
  ASSERT_TRUE(WriteProfileString("S", "a", nullptr));
  EXPECT_EQ(Get("S", "a"), "dflt");
  EXPECT_EQ(Get("S", "b"), "2");
  ASSERT_TRUE(WriteProfileString("S", nullptr, nullptr));
  EXPECT_EQ(Get("S", "b"), "dflt");
  EXPECT_EQ(Get("T", "c"), "3");
}

TEST(Resources, BuiltinCommandLineIsPaddingUntilPatched) {
  char text[511];
  // 511 bytes take the 510 padding characters and the terminating zero.
  EXPECT_EQ(LoadBuiltinCommandLine(text, sizeof(text)), 510u);
  EXPECT_EQ(std::string(text), std::string(510, '~'));
  EXPECT_EQ(LoadBuiltinCommandLine(text, 4), 3u);
}

TEST(Resources, ProgramFileName) {
  // Holds only while the test program itself is named platform_tests.
  EXPECT_EQ(std::filesystem::path(ProgramFileName()).filename(), "platform_tests");
}

}  // namespace
}  // namespace vexa::platform
