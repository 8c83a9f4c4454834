// vexa embed: a copy of the player that carries a video and its own built-in command line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "support/engine_movies.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

using testing::ReadFileBytes;
using testing::RunVexa;

// Runs `vexa embed` to join a player program and a video into one file, then checks that file's
// bytes and runs it. SetUp writes the clip that the tests embed and keeps its bytes for
// comparison. A finished copy is the player, padded to a multiple of 4096 bytes, followed by the
// video, with the video's offset and the switches written into the player's built-in command line.
// BuiltinLine reads that line back, and one test builds a stand-alone imitation of a Windows
// player to check the UTF-16 form.
class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = testing::BuildEngineMovie({.frames = 4});
    // The stream is a temporary, so it is closed at the end of this statement and the clip is
    // complete on disk before a test uses it.
    std::ofstream(folder_.Path("clip.vxa"), std::ios::binary)
        .write(reinterpret_cast<const char*>(video_.data()),
               static_cast<std::streamsize>(video_.size()));
  }
  // The built-in command line the copy carries, up to its first "~".
  static std::string BuiltinLine(const std::vector<uint8_t>& program) {
    const std::string bytes(program.begin(), program.end());
    // The search includes the marker's terminating null, and sizeof below counts it too, so the
    // block starts at the byte right after it.
    const size_t at = bytes.find(std::string(platform::kBuiltinCommandLineMarker) + '\0');
    // Keeps a program without the marker apart from one whose line is empty.
    if (at == std::string::npos) return "(none)";
    const std::string block = bytes.substr(at + sizeof(platform::kBuiltinCommandLineMarker),
                                           platform::kBuiltinCommandLineChars);
    // The unused part of the line is filled with "~". A player that has not been given a line
    // starts with that filler and yields an empty string.
    return block.substr(0, block.find('~'));
  }

  testing::TempFolder folder_;
  std::vector<uint8_t> video_;
};

TEST_F(EmbedTest, TheCopyCarriesTheVideoAndItsLine) {
  const std::string copy = folder_.Path("copy");
  const auto result = RunVexa({"embed", VEXAPLAY_PATH, folder_.Path("clip.vxa"), "-o", copy, "/L2",
                               "/s/q"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<uint8_t> player = ReadFileBytes(VEXAPLAY_PATH), made = ReadFileBytes(copy);
  // Rounds up to the next multiple of 4096: 10000 gives 12288, and a size that is already a
  // multiple stays as it is.
  const size_t offset = (player.size() + 4095) / 4096 * 4096;
  ASSERT_EQ(made.size(), offset + video_.size());
  EXPECT_TRUE(std::equal(video_.begin(), video_.end(), made.begin() + static_cast<long>(offset)));
  // The line starts with a colon and the video's offset, then come the switches, each followed by
  // a space.
  std::string expected(":");
  expected += std::to_string(offset);
  expected += " /L2 /s/q ";
  EXPECT_EQ(BuiltinLine(made), expected);
  // The player that served as the source must still have its empty line.
  EXPECT_EQ(BuiltinLine(player), "");
  EXPECT_NE(result.out.find("at byte " + std::to_string(offset)), std::string::npos);
}

TEST_F(EmbedTest, TheCopyPlaysItsOwnVideo) {
  const std::string copy = folder_.Path("copy");
  ASSERT_EQ(RunVexa({"embed", VEXAPLAY_PATH, folder_.Path("clip.vxa"), "-o", copy, "/L2", "/S"})
                .exitCode,
            0);
  // Run without arguments, and with one of its own that drops a built-in switch.
  const auto twice = testing::RunProgram(copy, {});
  // /L2 plays the four-frame clip twice, which gives 8 frames. In the second run /-L removes that
  // switch and leaves 4.
  EXPECT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_NE(twice.out.find("Total frames played: 8\n"), std::string::npos) << twice.out;
  const auto once = testing::RunProgram(copy, {"/-L"});
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_NE(once.out.find("Total frames played: 4\n"), std::string::npos) << once.out;
}

// A Windows player keeps its line as string resource 1, after string 0, the marker, in the
// string table's UTF-16; the copy's line is written there in the same form.
TEST_F(EmbedTest, PatchesTheStringResourceOfAWindowsPlayer) {
  // Writes a string as the resource table holds it: a 16-bit length, low byte first, then two
  // bytes per character. "AB" becomes 02 00 41 00 42 00. This works for ASCII text, where the high
  // byte is zero.
  const auto wide = [](const std::string& text) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(text.size()),
                                  static_cast<uint8_t>(text.size() >> 8)};
    for (const char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
    return bytes;
  };
  const std::string marker = platform::kBuiltinCommandLineMarker;
  // The order matters: the line comes directly after the marker. The empty entry behind it would
  // show a patch that ran past the end of the line.
  const std::vector<uint8_t> entries[] = {wide("MZ program"), wide(marker),
                                          wide(std::string(platform::kBuiltinCommandLineChars, '~')),
                                          wide("")};
  std::vector<uint8_t> player;
  for (const auto& entry : entries) player.insert(player.end(), entry.begin(), entry.end());
  const std::string program = folder_.Path("vexaplay.exe"), copy = folder_.Path("copy.exe");
  std::ofstream(program, std::ios::binary)
      .write(reinterpret_cast<const char*>(player.data()), static_cast<std::streamsize>(player.size()));

  const auto result = RunVexa({"embed", program, folder_.Path("clip.vxa"), "-o", copy, "/L2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<uint8_t> expected = player;
  // ":4096 /L2 " takes 10 characters and the filler brings the line back to 512, so the entry
  // keeps its length and nothing after it moves.
  const std::vector<uint8_t> line = wide(":4096 /L2 " + std::string(512 - 10, '~'));
  // Skips the first two entries and lands on the length of the third, which is overwritten
  // together with its text.
  const size_t at = entries[0].size() + entries[1].size();
  std::copy(line.begin(), line.end(), expected.begin() + static_cast<long>(at));
  // The small player is padded with zeros to 4096 bytes, the offset named in the line, and the
  // video follows there.
  expected.resize(4096, 0);
  expected.insert(expected.end(), video_.begin(), video_.end());
  EXPECT_EQ(ReadFileBytes(copy), expected);
}

TEST_F(EmbedTest, RefusesWhatCannotBeMade) {
  const std::string clip = folder_.Path("clip.vxa"), copy = folder_.Path("copy");
  // Each switch is valid by itself, so the refusal can only come from their total length.
  const std::vector<std::string> tooLong(130, "/L12");  // 650 characters of switches
  std::vector<std::string> arguments = {"embed", VEXAPLAY_PATH, clip, "-o", copy};
  arguments.insert(arguments.end(), tooLong.begin(), tooLong.end());
  // Exit code 2 stands for a wrong command line and 1 for files or switches that cannot be
  // combined. The last two cases give a video where the player belongs and a player where the
  // video belongs.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {arguments, 1, "do not fit the built-in command line"},
      {{"embed", VEXAPLAY_PATH, clip, "-o", copy, "name.vxa"}, 2, "is not a player switch"},
      {{"embed", VEXAPLAY_PATH, clip}, 2, "-o"},
      {{"embed", VEXAPLAY_PATH, clip, "-o", clip}, 1, "must not overwrite"},
      {{"embed", clip, clip, "-o", copy}, 1, "not a Vexa player program"},
      {{"embed", VEXAPLAY_PATH, VEXAPLAY_PATH, "-o", copy}, 1, "not a Vexa video"},
  };
  for (const auto& c : cases) {
    const auto result = RunVexa(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Naming the clip as output must leave it intact, and none of the refused runs may leave a file
  // at the output path.
  EXPECT_EQ(ReadFileBytes(clip), video_);
  EXPECT_FALSE(std::ifstream(copy).good());
}

}  // namespace
}  // namespace vexa
