/*
 * Checks how a decoded frame becomes a PNG file: how the file is named, which folder is proposed
 * for it, what pixels it holds and what happens when it cannot be written. The name and folder
 * tests call their functions directly, the latter with a changed environment and a made-up home
 * folder. The file tests build a movie in memory, decode it up to a chosen frame and pass the open
 * movie to WriteScreenshot. They then read the PNG back and compare it with rows decoded
 * separately from the same image. Each test has its own temporary folder, so the names and file
 * counts expected depend on that test alone.
 */
#include "player/screenshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "support/engine_movies.h"
#include "support/png_pictures.h"
#include "support/temp_folder.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

using testing::DecodedFrameRows;
using testing::ReadFileBytes;
using testing::ReadPng;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Sets an environment variable (or unsets it for nullopt) for the life of the object.
class ScopedEnvironment {
 public:
  // The pointer to the name is kept, not a copy of the text, so the name must outlive the object;
  // the string literals used here do.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because a later setenv or unsetenv may invalidate
    // what getenv returned. A variable that was not set stays nullopt, which the destructor tells
    // apart from one set to empty text.
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The frame is padded to six digits but never cut, so 1234567 keeps all seven. Attempt 0 adds
// nothing and a higher one adds its number. Only the last extension goes, and a leading dot does
// not start one.
TEST(Screenshot, NamesComeFromTheVideosFileNameAndTheFrame) {
  const struct {
    const char* video;
    uint32_t frame, attempt;
    const char* name;
  } cases[] = {
      {"/videos/clip.vxa", 123, 0, "clip-000123.png"},
      {"clip.vxa", 5, 2, "clip-000005-2.png"},
      {"/videos/take.two.vxa", 1234567, 0, "take.two-1234567.png"},
      {"/videos/noextension", 1, 0, "noextension-000001.png"},
      {"/videos/.hidden", 1, 0, ".hidden-000001.png"},
      {"/videos/../..", 1, 0, "vexa-000001.png"},  // never a name that climbs out
      {"/videos/", 7, 1, "vexa-000007-1.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenshotName(c.video, c.frame, c.attempt), c.name) << c.video;
  }
  // A long name is cut between characters, leaving room in the file system's 255 bytes.
  std::string longName;
  // Two bytes a character in UTF-8, so the name is 600 bytes long before the frame and attempt are
  // added.
  for (int i = 0; i < 300; ++i) longName += "\xC3\xA9";  // é
  const std::string name = ScreenshotName("/v/" + longName + ".vxa", 9, 999);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 15), "-000009-999.png");
  // The ending takes 15 bytes, which leaves at most 240 for the name, or 120 whole characters. An
  // odd count would mean that a character was cut in half.
  EXPECT_EQ((name.size() - 15) % 2, 0u);
}

// The environment variable wins over the entry in user-dirs.dirs. An entry counts when it is
// absolute after $HOME is replaced, exists and is not the home folder itself; a slash at its end
// is dropped. Otherwise the result is empty.
TEST(Screenshot, ThePicturesFolderIsTheUsersOrTheCurrentOne) {
  testing::TempFolder home;
  const std::string pictures = home.Path("Bilder");
  std::filesystem::create_directory(pictures);
  std::filesystem::create_directory(home.Path(".config"));
  // With HOME moved and XDG_CONFIG_HOME unset, the settings are looked up in the temporary .config
  // and not in that of whoever runs the test.
  const ScopedEnvironment homeVariable("HOME", home.path());
  const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  const struct {
    std::optional<std::string> variable;
    std::optional<std::string> userDirs;  // the file's content
    std::string folder;
  } cases[] = {
      {"/somewhere/else", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/somewhere/else"},
      {std::nullopt, "# a comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n  XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n",
       pictures},
      {std::nullopt, "XDG_PICTURES_DIR=\"" + pictures + "\"\n", pictures},
      {std::nullopt, "XDG_PICTURES_DIR=\"$HOME/\"\n", ""},  // set to home: not set
      {std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Missing\"\n", ""},
      {std::nullopt, "XDG_PICTURES_DIR=\"relative/Bilder\"\n", ""},
      {std::nullopt, std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const ScopedEnvironment variable("XDG_PICTURES_DIR", c.variable);
    // The file of the case before must go, or the cases without a file would still read it.
    std::filesystem::remove(home.Path(".config/user-dirs.dirs"));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // PicturesFolder reads it.
    if (c.userDirs) std::ofstream(home.Path(".config/user-dirs.dirs")) << *c.userDirs;
    EXPECT_EQ(PicturesFolder(), c.folder) << c.userDirs.value_or("no file");
  }
}

// The movie of image with frame frames decoded, as the player holds it.
struct PlayedMovie {
  // Frames are decoded in order, with an advance between two of them but none after the last, so
  // the movie still stands on the wanted frame. For frame 3 that is decode, advance, decode,
  // advance, decode. Frame 0 decodes nothing and gives a movie that is open but has no picture.
  PlayedMovie(const std::vector<uint8_t>& image, uint32_t flags, uint32_t frame)
      : movie(OpenMovie(image.data(), MOVIE_SOURCE_MEMORY | flags)) {
    for (uint32_t n = 1; n <= frame; ++n) {
      if (n > 1) AdvanceFrame(movie);
      DecodeFrame(movie);
    }
  }
  ~PlayedMovie() { CloseMovie(movie); }
  Movie* movie;
};

class ScreenshotFile : public ::testing::Test {
 protected:
  // Writes frame of image opened with flags as a screenshot of "/videos/clip.vxa"; the name.
  std::string Shoot(const std::vector<uint8_t>& image, uint32_t flags, uint32_t frame) {
    const PlayedMovie played(image, flags, frame);
    std::string written, error;
    EXPECT_TRUE(WriteScreenshot(*played.movie, "/videos/clip.vxa", folder_.path(), &written, &error))
        << error;
    return written;
  }
  testing::TempFolder folder_;
};

// The display flags must not change the size of the file, and only MOVIE_ALPHA gives it a fourth
// channel. The same alpha movie is opened with and without that flag to show that the flag
// decides, not the file's content.
TEST_F(ScreenshotFile, HoldsTheDecodedFrameAtTheVideosOwnSize) {
  const std::vector<uint8_t> alpha = testing::RandomAlphaVideo(24, 16, 3);
  const std::vector<uint8_t> plain =
      testing::BuildEngineMovie({.width = 37, .height = 21, .frames = 3});
  const struct {
    const std::vector<uint8_t>& image;
    uint32_t flags;
    bool withAlpha;
    uint32_t width, height;
  } cases[] = {
      {alpha, MOVIE_ALPHA, true, 24, 16},
      {alpha, 0, false, 24, 16},  // alpha not decoded: RGB
      {plain, 0, false, 37, 21},
      // Doubled on screen in both directions: the file keeps the video's size.
      {plain, 4u << MOVIE_DISPLAY_OPTION_SHIFT, false, 37, 21},
      {plain, MOVIE_GRAYSCALE, false, 37, 21},
  };
  for (const auto& c : cases) {
    const std::string written = Shoot(c.image, c.flags, 2);
    EXPECT_EQ(written, folder_.Path("clip-000002.png"));
    const testing::PngPicture picture = ReadPng(written);
    EXPECT_EQ(picture.channels, c.withAlpha ? 4u : 3u);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    // The reference rows come from the image and the alpha choice alone, without the display
    // flags, so a doubled picture would fail the comparison.
    std::vector<uint8_t> expected = DecodedFrameRows(c.image, 2, c.withAlpha);
    // There are no reference rows for gray, so the test asks that the pixels differ from the
    // coloured ones and that the three channels of each pixel are equal.
    if (c.flags & MOVIE_GRAYSCALE) {
      EXPECT_NE(picture.pixels, expected);
      for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        EXPECT_EQ(picture.pixels[i], picture.pixels[i + 1]);
        EXPECT_EQ(picture.pixels[i], picture.pixels[i + 2]);
      }
    } else {
      EXPECT_EQ(picture.pixels, expected) << c.flags;
    }
    // Without this the next case would find the name taken and get clip-000002-1.png.
    std::filesystem::remove(written);
  }
}

TEST_F(ScreenshotFile, NeverReplacesAFile) {
  const std::vector<uint8_t> image = testing::BuildEngineMovie({.frames = 3});
  // The names of attempts 0 and 1 are taken by files that are not even pictures, so the first shot
  // lands on attempt 2 and the second, finding that taken too, on attempt 3.
  std::ofstream(folder_.Path("clip-000003.png")) << "first";
  std::ofstream(folder_.Path("clip-000003-1.png")) << "second";
  EXPECT_EQ(Shoot(image, 0, 3), folder_.Path("clip-000003-2.png"));
  EXPECT_EQ(Shoot(image, 0, 3), folder_.Path("clip-000003-3.png"));
  EXPECT_EQ(ReadFileBytes(folder_.Path("clip-000003.png")), Bytes("first"));
  EXPECT_EQ(ReadFileBytes(folder_.Path("clip-000003-1.png")), Bytes("second"));
  EXPECT_EQ(ReadPng(folder_.Path("clip-000003-3.png")).width, 32u);
  // Nothing but the pictures is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 4);
}

TEST_F(ScreenshotFile, AFolderThatCannotBeWrittenIsSaid) {
  const std::vector<uint8_t> image = testing::BuildEngineMovie({.frames = 1});
  const PlayedMovie played(image, 0, 1);
  std::string written, error;
  EXPECT_FALSE(WriteScreenshot(*played.movie, "clip.vxa", folder_.Path("missing"), &written, &error));
  EXPECT_NE(error.find("cannot write into"), std::string::npos) << error;

  // The folder is writable this time, so the failure can only come from the movie, of which no
  // frame has been decoded.
  const PlayedMovie unplayed(image, 0, 0);
  EXPECT_FALSE(WriteScreenshot(*unplayed.movie, "clip.vxa", folder_.path(), &written, &error));
  EXPECT_EQ(error, "no picture is shown yet");
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

}  // namespace
}  // namespace vexa
