// `vexa decode`, run as a child process on files built here.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "media/y4m.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

using testing::FrameBuffers;
using testing::RunVexa;

// Runs `vexa decode` as a child process on small movies and compares the Y4M it writes with planes
// decoded inside the test. WriteMovie makes the movie file and its expected planes in the same
// loop, so the two stay in step frame by frame. ReadY4m turns the tool's output back into a flat
// list with three planes per frame, and Crop cuts the padded decoder planes to the picture size
// before they are compared. The later tests cover standard output, a damaged frame, the progress
// bar and the exit codes; RunOnTerminal gives the child a pseudo-terminal for the progress test.
class DecodeCommand : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.Path(name); }

  // Writes a movie of random frames and returns, per frame, the planes a decode must give.
  struct Expected {
    // Indexed by plane and then by frame, so pictures[1][2] is the first chroma plane of the third
    // frame. The planes are kept as decoded, with their padding, and need Crop before they match a
    // Y4M plane.
    std::vector<std::vector<uint8_t>> pictures[3];  // Y, first and second chroma, per frame
    std::vector<std::vector<uint8_t>> alphas;
  };
  Expected WriteMovie(const std::string& path, char revision, uint32_t w, uint32_t h,
                      uint32_t videoFlags, int frames) {
    testing::VideoOnlyMovie movie;
    movie.revision = revision;
    movie.width = w;
    movie.height = h;
    movie.rateNumerator = 30000;
    movie.rateDenominator = 1001;
    movie.videoFlags = videoFlags;
    MovieHeader header{};
    std::memcpy(header.magic, "VXA", 3);
    header.magic[3] = revision;
    // RevisionFlags reads the revision from the header, so the magic has to be filled in first.
    // MOVIE_ALPHA is set for every movie; whether a frame really carries alpha depends on
    // VIDEO_ALPHA in videoFlags.
    uint32_t flags = RevisionFlags(header) | MOVIE_ALPHA;
    if (videoFlags & VIDEO_GRAYSCALE) flags |= MOVIE_GRAYSCALE;
    FrameBuffers buffers(w, h);
    Expected expected;
    for (int i = 0; i < frames; ++i) {
      const testing::FrameScene scene =
          RandomFrame(buffers, flags, (videoFlags & VIDEO_ALPHA) != 0, 100 + i);
      movie.packets.push_back(scene.packet);
      // One set of buffers serves all frames, so each frame is decoded and its planes are saved
      // before the next frame is made. Saving them later would give the pictures of another frame.
      EXPECT_TRUE(buffers.Decode(scene.packet, flags, videoFlags));
      for (int p = 0; p < 3; ++p) expected.pictures[p].push_back(buffers.Plane(buffers.current, p));
      expected.alphas.push_back(buffers.alphas[buffers.current]);
    }
    testing::WriteFile(path, BuildVideoOnlyMovie(movie));
    return expected;
  }

  // The Y4M file's frames, plane by plane.
  static std::vector<std::vector<uint8_t>> ReadY4m(const std::string& path, std::string* header) {
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    // EXPECT_NE reports the failure but carries on, so the null file needs its own return before
    // fgets.
    if (file == nullptr) return {};
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
    *header = line;
    // fgets has consumed the header line, and the reader must see the stream from its start to
    // parse that line itself.
    std::rewind(file);
    Y4mReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(file, &error)) << error;
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t> frame[3];
    while (reader.ReadFrame(frame, &error)) planes.insert(planes.end(), frame, frame + 3);
    // ReadFrame returning false ends the loop both at the end of the file and on a failure; the
    // empty error text tells that it was the end.
    EXPECT_EQ(error, "");
    std::fclose(file);
    return planes;
  }

  // Keeps the first w samples of each of the first h rows. A 24x16 picture in a plane of stride 32
  // loses 8 samples per row and gives 384 samples. The plane must hold at least (h - 1) * stride +
  // w samples.
  static std::vector<uint8_t> Crop(const std::vector<uint8_t>& plane, uint32_t stride, uint32_t w,
                                   uint32_t h) {
    std::vector<uint8_t> cropped;
    for (uint32_t y = 0; y < h; ++y) {
      cropped.insert(cropped.end(), plane.begin() + y * stride, plane.begin() + y * stride + w);
    }
    return cropped;
  }

 private:
  testing::TempFolder temp_;
};

TEST_F(DecodeCommand, WritesEveryFrameCroppedWithChromaInRevisionOrder) {
  // The 17x9 size makes both dimensions odd, so chroma must round up to 9x5. firstIsCb tells which
  // stored chroma plane is Cb: the first for revisions f and g, the second for h and i.
  struct Case {
    char revision;
    uint32_t w, h;
    bool firstIsCb;
  } cases[] = {{'i', 17, 9, false}, {'h', 200, 150, false}, {'g', 17, 9, true}, {'f', 8, 8, true}};
  for (const Case& c : cases) {
    const std::string movie = Path("movie.vxa"), out = Path("out.y4m");
    const Expected expected = WriteMovie(movie, c.revision, c.w, c.h, 0, 3);
    const auto result = RunVexa({"decode", movie, "--y4m", out});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string header;
    const auto planes = ReadY4m(out, &header);
    EXPECT_EQ(header, "YUV4MPEG2 W" + std::to_string(c.w) + " H" + std::to_string(c.h) +
                          " F30000:1001 Ip A1:1 C420jpeg\n");
    // Three frames of three planes. This is an ASSERT because the loop below indexes up to
    // planes[8].
    ASSERT_EQ(planes.size(), 9u);
    const uint32_t stride = ComputePlaneSizes(c.w, c.h).lumaWidth;
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(planes[3 * f], Crop(expected.pictures[0][f], stride, c.w, c.h)) << c.revision;
      // Y4M stores Cb before Cr whatever the revision, so the expected planes are swapped where
      // the movie has Cr first.
      const auto& cb = expected.pictures[c.firstIsCb ? 1 : 2][f];
      const auto& cr = expected.pictures[c.firstIsCb ? 2 : 1][f];
      EXPECT_EQ(planes[3 * f + 1], Crop(cb, stride / 2, (c.w + 1) / 2, (c.h + 1) / 2))
          << c.revision;
      EXPECT_EQ(planes[3 * f + 2], Crop(cr, stride / 2, (c.w + 1) / 2, (c.h + 1) / 2))
          << c.revision;
    }
  }
}

TEST_F(DecodeCommand, GrayscaleChromaIs128AndAlphaIsAGrayPicture) {
  const std::string movie = Path("alpha.vxa"), out = Path("alpha_out.y4m"),
                    alpha = Path("alpha_a.y4m");
  // The width of 24 is padded to a stride of 32 in the decoded planes, which is the stride given
  // to Crop below.
  const Expected expected = WriteMovie(movie, 'i', 24, 16, VIDEO_GRAYSCALE | VIDEO_ALPHA, 2);
  const auto result = RunVexa({"decode", movie, "--alpha", alpha, "--y4m", out});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string header, alphaHeader;
  const auto planes = ReadY4m(out, &header);
  const auto alphaPlanes = ReadY4m(alpha, &alphaHeader);
  // Equal headers mean that the alpha file has the same size, rate and colour space as the picture
  // file.
  EXPECT_EQ(alphaHeader, header);
  ASSERT_EQ(planes.size(), 6u);
  ASSERT_EQ(alphaPlanes.size(), 6u);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(planes[3 * f], Crop(expected.pictures[0][f], 32, 24, 16));
    // 12x8 is half of 24x16 in each direction, and 128 is the neutral chroma value, so the picture
    // shows no colour.
    EXPECT_EQ(planes[3 * f + 1], std::vector<uint8_t>(12 * 8, 128));
    EXPECT_EQ(alphaPlanes[3 * f], Crop(expected.alphas[f], 32, 24, 16));
    EXPECT_EQ(alphaPlanes[3 * f + 2], std::vector<uint8_t>(12 * 8, 128));
  }
}

TEST_F(DecodeCommand, WritesToStandardOutput) {
  const std::string movie = Path("stdout.vxa"), out = Path("stdout_file.y4m");
  WriteMovie(movie, 'i', 16, 16, 0, 2);
  const auto toFile = RunVexa({"decode", movie, "--y4m", out});
  // A file name of "-" sends the Y4M to standard output, where nothing but the stream itself may
  // appear for the comparison below to hold.
  const auto toStdout = RunVexa({"decode", movie, "--y4m", "-"});
  EXPECT_EQ(toStdout.exitCode, 0);
  FILE* file = std::fopen(out.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string written;
  // ch is an int so that a byte of 255 stays distinct from EOF.
  for (int ch; (ch = std::fgetc(file)) != EOF;) written.push_back(static_cast<char>(ch));
  std::fclose(file);
  EXPECT_EQ(toStdout.out, written);
}

TEST_F(DecodeCommand, ReportsDamagedFramesAndDecodesToTheEnd) {
  testing::VideoOnlyMovie movie;
  movie.width = movie.height = 16;
  FrameBuffers buffers(16, 16);
  for (int i = 0; i < 3; ++i) {
    testing::FrameScene scene = RandomFrame(buffers, 0, false, 7 + i);
    // The packet is decoded whole before it is cut, so the buffers from which the third frame is
    // made hold the undamaged second picture.
    buffers.Decode(scene.packet, 0, 0);
    if (i == 1) scene.packet.resize(scene.packet.size() - 8);  // the last chroma plane runs out
    movie.packets.push_back(scene.packet);
  }
  const std::string path = Path("damaged.vxa"), out = Path("damaged.y4m");
  testing::WriteFile(path, BuildVideoOnlyMovie(movie));
  const auto result = RunVexa({"decode", path, "--y4m", out});
  EXPECT_EQ(result.exitCode, 3);
  // The message counts frames from 1, so the packet cut at i == 1 is frame 2.
  EXPECT_EQ(result.err, "vexa decode: frame 2 is damaged\n");
  std::string header;
  // Nine planes are three whole frames: the damaged frame still gets its place in the output, and
  // the one after it is written too.
  EXPECT_EQ(ReadY4m(out, &header).size(), 9u);
}

// Runs vexa with its standard output and error on a terminal; returns what it printed.
std::string RunOnTerminal(const std::vector<std::string>& arguments, int* exitCode) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error; the parent reads what
  // it prints through the other end.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv = {const_cast<char*>(VEXA_TOOL_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(VEXA_TOOL_PATH, argv.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers and stream
    // flushes copied from the test process.
    _exit(127);
  }
  std::string printed;
  char buffer[256];
  // The output is read before waitpid, because a child that fills the terminal's buffer would
  // block while the parent waited for it. On Linux the read fails once the child's side is closed,
  // so an error ends the loop just as 0 does.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return printed;
}

TEST_F(DecodeCommand, ShowsProgressOnATerminalOnly) {
  const std::string movie = Path("progress.vxa"), out = Path("progress.y4m");
  WriteMovie(movie, 'i', 16, 16, 0, 3);
  int exitCode = -1;
  const std::string printed = RunOnTerminal({"decode", movie, "--y4m", out}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  // The carriage return moves back to the start of the line, so each bar is drawn over the
  // previous one.
  EXPECT_NE(printed.find("\r["), std::string::npos);
  EXPECT_NE(printed.find("] 3/3 frames"), std::string::npos);
  EXPECT_EQ(RunVexa({"decode", movie, "--y4m", out}).err, "");
}

TEST_F(DecodeCommand, FailsOnFilesItCannotUse) {
  const std::string missing = Path("missing.vxa"), out = Path("fail.y4m");
  EXPECT_EQ(RunVexa({"decode", missing, "--y4m", out}).exitCode, 1);
  const std::string notVexa = Path("not.vxa");
  testing::WriteFile(notVexa, {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  const auto wrongFile = RunVexa({"decode", notVexa, "--y4m", out});
  EXPECT_EQ(wrongFile.exitCode, 1);
  EXPECT_NE(wrongFile.err.find("Not a Vexa file."), std::string::npos);
  const std::string noAlpha = Path("noalpha.vxa");
  WriteMovie(noAlpha, 'i', 8, 8, 0, 1);
  const auto alpha = RunVexa({"decode", noAlpha, "--alpha", out});
  EXPECT_EQ(alpha.exitCode, 1);
  EXPECT_NE(alpha.err.find("no alpha plane"), std::string::npos);
  // Exit code 2 marks a command line that cannot be run, against 1 for a file that cannot be used.
  // Here no output is asked for; in the next call two streams would share standard output.
  EXPECT_EQ(RunVexa({"decode", noAlpha}).exitCode, 2);
  EXPECT_EQ(RunVexa({"decode", noAlpha, "--y4m", "-", "--alpha", "-"}).exitCode, 2);
}

}  // namespace
}  // namespace vexa
