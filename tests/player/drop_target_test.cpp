/*
 * Checks how files dropped on the player become entries of its play list. NameForPath must give a
 * name that ResolveName leads back to exactly the same path, or an empty name when no form can do
 * that. QueueDroppedFiles uses such names: it inserts the videos at a given position, returns how
 * many it added, and describes the refused files in a notice.
 */
#include "player/drop_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "player/name_forms.h"
#include "support/engine_movies.h"
#include "support/temp_folder.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

TEST(DropTarget, AListNameOpensExactlyThePath) {
  // "|0" names offset 0 inside the file, a form to which no extension is added. A path that itself
  // holds "|" or a backslash would be read back differently, so it gets no name.
  const struct {
    const char* path;
    const char* name;  // "" when no name form carries the path
  } cases[] = {
      {"/videos/clip.vxa", "\\videos\\clip.vxa"},
      {"/videos/clip.mov", "\\videos\\clip.mov"},
      {"/videos/clip", "\\videos\\clip|0"},          // would gain ".vxa"
      {"/videos/a.b/clip", "\\videos\\a.b\\clip|0"},  // the dot is the folder's
      {"/videos/a:b", "\\videos\\a:b|0"},
      {"/videos/x|2.vxa", ""},
      {"/videos/back\\slash.vxa", ""},
  };
  for (const auto& c : cases) {
    const std::string name = NameForPath(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    if (name.empty()) continue;
    const MovieSource source = ResolveName(name);
    EXPECT_EQ(source.path, c.path);
    EXPECT_EQ(source.offset, 0u);
  }
}

TEST(DropTarget, VideosGoInAfterTheOneThatPlaysAndTheRestAreNamed) {
  const testing::TempFolder folder;
  // These cover a plain video, one without an extension, a text file with a video's extension, a
  // truncated video, and a real video whose path has no name form.
  const std::string a = folder.Path("a.vxa"), b = folder.Path("b"), text = folder.Path("notes.vxa"),
                    cut = folder.Path("cut.vxa"), barred = folder.Path("x|1.vxa");
  const std::vector<uint8_t> video = testing::BuildEngineMovie({});
  for (const std::string& path : {a, b, barred}) testing::WriteFile(path, video);
  std::ofstream(text) << "not a video at all, but long enough for a header of forty-four bytes";
  // Twenty bytes are too few for the header, so the file is refused although its beginning is
  // genuine.
  testing::WriteFile(cut, std::vector<uint8_t>(video.begin(), video.begin() + 20));
  const std::string pipe = folder.Path("pipe.vxa");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // nothing writes to it: opening it must not wait

  std::vector<std::string> names = {"first", "playing", "later"};
  std::string notice;
  // Position 2 lies just after "playing", so both videos land before "later" and keep the order in
  // which they were dropped.
  EXPECT_EQ(QueueDroppedFiles(
                {a, text, b, folder.path(), folder.Path("missing.vxa"), cut, pipe, barred}, &names,
                2, &notice),
            2u);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "playing", NameForPath(a), NameForPath(b),
                                             "later"}));
  // Refused files are grouped by reason and listed by their last path component only, a folder
  // included.
  EXPECT_EQ(notice,
            "Not a Vexa video: notes.vxa, " + folder.path().substr(folder.path().rfind('/') + 1) +
                ", missing.vxa, cut.vxa, pipe.vxa; Cannot play a file so named: x|1.vxa");

  // The list now has five names, so position 5 is its end and the video is appended.
  EXPECT_EQ(QueueDroppedFiles({a}, &names, 5, &notice), 1u);  // the last one playing
  EXPECT_EQ(names.back(), NameForPath(a));
  // The earlier notice is replaced, not added to.
  EXPECT_EQ(notice, "");
}

}  // namespace
}  // namespace vexa
