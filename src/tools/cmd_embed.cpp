/*
 * Builds a copy of a player program that carries a video behind it. RunEmbed finds the player's
 * reserved command-line block, overwrites it with the video's offset and the given switches, pads
 * the program to a page boundary and appends the video. The block is looked for in two encodings,
 * plain bytes first and then a string table with 16-bit characters, and BuiltinBlock tells the
 * patching loop which one was found. Work is done on an image in memory and a temporary file, so
 * neither input is changed.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "player/argv.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/mapped_file.h"

namespace vexa::tools {

namespace {

// The copy's video starts on a page boundary after the program.
constexpr uint64_t kVideoAlignment = 4096;
// What the player reads of its built-in line: the block less the "~" that ends it and one more.
constexpr size_t kBuiltinTextChars = platform::kBuiltinCommandLineChars - 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "vexa embed: %s\n", message.c_str());
  return 1;
}

// Where the player's built-in line lies, and the bytes each of its characters takes.
struct BuiltinBlock {
  // Offset of the first character of the line, past the marker, or npos when there is no such
  // block.
  size_t at = std::string::npos;
  size_t charBytes = 1;
};

// The line of a player for Linux: after its marker, 512 characters without a zero, then a zero.
size_t FindByteBlock(const uint8_t* data, size_t size) {
  // Includes the marker's closing zero, so the match covers the zero too. The wide search leaves
  // it off, as string table entries carry a length instead.
  const size_t markerBytes = sizeof(platform::kBuiltinCommandLineMarker);
  const size_t blockBytes = markerBytes + platform::kBuiltinCommandLineChars + 1;
  // The bound keeps the marker, the text and the final zero inside the file, and a file smaller
  // than a block skips the loop.
  for (size_t at = 0; at + blockBytes <= size; ++at) {
    if (std::memcmp(data + at, platform::kBuiltinCommandLineMarker, markerBytes) != 0) continue;
    const uint8_t* text = data + at + markerBytes;
    // The marker's bytes may also occur elsewhere in the program, so a match counts only if a
    // full-length text without zeros and a zero right after it follow. Otherwise the search goes
    // on.
    if (std::memchr(text, 0, platform::kBuiltinCommandLineChars) == nullptr &&
        text[platform::kBuiltinCommandLineChars] == 0) {
      return at + markerBytes;
    }
  }
  return std::string::npos;
}

// The line of a player for Windows, its string resource 1: the program's string table holds
// string 0, the marker, and then string 1, each as a 16-bit length and UTF-16 characters.
size_t FindWideBlock(const uint8_t* data, size_t size) {
  const size_t markerChars = sizeof(platform::kBuiltinCommandLineMarker) - 1;
  // The search key starts with the marker's length as a little-endian 16-bit value. The high byte
  // is fixed at 0, so the marker must stay shorter than 256 characters.
  std::vector<uint8_t> entry = {static_cast<uint8_t>(markerChars), 0};
  for (size_t i = 0; i < markerChars; ++i) {
    entry.push_back(static_cast<uint8_t>(platform::kBuiltinCommandLineMarker[i]));
    entry.push_back(0);
  }
  // The length of string 1 belongs to the key: 512 is 0x0200, stored as the bytes 0x00 and 0x02.
  entry.push_back(platform::kBuiltinCommandLineChars & 0xFF);
  entry.push_back(platform::kBuiltinCommandLineChars >> 8);
  const size_t blockBytes = entry.size() + 2 * platform::kBuiltinCommandLineChars;
  for (size_t at = 0; at + blockBytes <= size; ++at) {
    if (std::memcmp(data + at, entry.data(), entry.size()) != 0) continue;
    const uint8_t* text = data + at + entry.size();
    bool plain = true;
    for (size_t i = 0; plain && i < platform::kBuiltinCommandLineChars; ++i) {
      // Each character must have a nonzero low byte and a zero high byte, because the patching
      // loop writes characters of that form.
      plain = text[2 * i] != 0 && text[2 * i + 1] == 0;
    }
    if (plain) return at + entry.size();
  }
  return std::string::npos;
}

BuiltinBlock FindBuiltinBlock(const uint8_t* data, size_t size) {
  // The byte form is tried first. If neither form is found, the result has charBytes 2 and at
  // npos, so callers must test at.
  if (const size_t at = FindByteBlock(data, size); at != std::string::npos) return {at, 1};
  return {FindWideBlock(data, size), 2};
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Compares the files themselves and not the spelling of the paths, so links to an input are
  // caught. The error form does not throw: a copy that does not exist yet simply counts as
  // different.
  return std::filesystem::equivalent(a, b, error);
}

enum EmbedOption : int { kOutput };
constexpr OptionSpec kEmbedOptions[] = {{kOutput, "output", 'o', "a file name"}};

int RunEmbed(const std::vector<std::string>& arguments) {
  Arguments given;
  if (const int code = ReadArguments(kEmbedCommand, arguments, kEmbedOptions, &given); code >= 0) {
    return code;
  }
  std::string out;
  // When -o is given more than once, the last one wins.
  for (const GivenOption& o : given.options) out = o.value;
  std::vector<std::string> paths, switches;
  for (const std::string& operand : given.operands) {
    // The first two operands are taken as paths by position alone, since a path that begins with
    // '/' could look like a switch.
    if (paths.size() < 2) {
      paths.push_back(operand);
    } else if (IsSwitchArgument(operand)) {
      switches.push_back(operand);
    } else {
      return UsageError(kEmbedCommand, "'" + operand + "' is not a player switch");
    }
  }
  if (paths.size() != 2) return UsageError(kEmbedCommand, "give the player and the video");
  if (out.empty()) return UsageError(kEmbedCommand, "give the copy's name with -o");
  const std::string &playerPath = paths[0], &videoPath = paths[1];
  if (SameFile(out, playerPath) || SameFile(out, videoPath)) {
    return Fail("the copy must not overwrite the player or the video");
  }

  MappedFile player, video;
  std::string error;
  if (!player.Open(playerPath, &error)) return Fail(playerPath + ": " + error);
  if (!video.Open(videoPath, &error)) return Fail(videoPath + ": " + error);
  // Three bytes are compared and the fourth is left open, though it must exist.
  if (video.size() < 4 || std::memcmp(video.data(), "VXA", 3) != 0) {
    return Fail(videoPath + ": not a Vexa video");
  }
  const BuiltinBlock block = FindBuiltinBlock(player.data(), player.size());
  if (block.at == std::string::npos) return Fail(playerPath + ": not a Vexa player program");

  // Rounds up to the next multiple of 4096: a player of 10000 bytes gives 14095 / 4096 = 3 pages,
  // so 12288. A size that is already a multiple stays as it is, and no padding is added.
  const uint64_t offset = (player.size() + kVideoAlignment - 1) / kVideoAlignment * kVideoAlignment;
  // A space at the end keeps the copy's own arguments apart from the built-in ones.
  std::string text(":");
  // For that example with the switch /L the text becomes ":12288 /L ", including the closing
  // space.
  text += std::to_string(offset);
  for (const std::string& s : switches) text += " " + s;
  text += " ";
  // The text must leave room for at least two '~' in the block, so that the line's end can be
  // seen.
  if (text.size() > kBuiltinTextChars) {
    return Fail("the switches do not fit the built-in command line: " +
                std::to_string(text.size()) + " characters, at most " +
                std::to_string(kBuiltinTextChars));
  }

  std::vector<uint8_t> image(player.data(), player.data() + player.size());
  // Rewrites all the characters of the block, so nothing of an earlier line remains behind the new
  // one. No zero is written as a character, and the block keeps its length, so no other byte of
  // the program moves.
  for (size_t i = 0; i < platform::kBuiltinCommandLineChars; ++i) {
    uint8_t* character = image.data() + block.at + i * block.charBytes;
    character[0] = static_cast<uint8_t>(i < text.size() ? text[i] : '~');
    if (block.charBytes == 2) character[1] = 0;
  }
  // Fills the gap between the program's end and the page boundary with zeros, so the video written
  // next starts exactly at offset.
  image.resize(offset, 0);

  // Written beside the copy and moved over it, so that a failed write leaves no half program.
  const std::string temporary = out + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(offset));
    file.write(reinterpret_cast<const char*>(video.data()),
               static_cast<std::streamsize>(video.size()));
    // A stream keeps its failed state, so this one test covers both writes as well as the flush.
    if (!file.flush()) {
      std::remove(temporary.c_str());
      return Fail("cannot write " + out);
    }
  }
  struct stat status {};
  // Carries over the player's permission bits, so that the copy can be run like the player. If
  // this fails, the copy is still written.
  if (stat(playerPath.c_str(), &status) == 0) chmod(temporary.c_str(), status.st_mode & 0777);
  std::error_code moved;
  // The temporary file lies in the same directory as the copy, so the rename stays on one file
  // system and replaces an existing copy in one step.
  std::filesystem::rename(temporary, out, moved);
  if (moved) {
    std::remove(temporary.c_str());
    return Fail("cannot write " + out + ": " + moved.message());
  }
  std::printf("%s: the video is at byte %llu; built-in command line \"%s\"\n", out.c_str(),
              static_cast<unsigned long long>(offset), text.c_str());
  return 0;
}

}  // namespace

const Command kEmbedCommand = {
    "embed", "make a copy of the player that plays a video stored inside it",
    "Usage: vexa embed PLAYER VIDEO -o OUT [SWITCHES...]\n"
    "Writes OUT: the player program PLAYER with VIDEO appended, and its built-in command line\n"
    "set to \":OFFSET\" (the byte at which the video starts) followed by SWITCHES, player\n"
    "switches such as /L or /S. Run without arguments, OUT plays its own video; arguments given\n"
    "to it follow the built-in ones, and /-X drops a built-in switch /X. PLAYER may be the\n"
    "player for Linux or for Windows (vexaplay.exe).\n\n"
    "The built-in command line holds at most 510 characters.\n\n"
    "Exit codes: 0 written, 1 a file cannot be read or written, or the switches do not fit,\n"
    "2 usage.\n",
    RunEmbed};

}  // namespace vexa::tools
