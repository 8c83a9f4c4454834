/*
 * Checks what an open gives for movies in memory, at a path and behind a file handle: whether the
 * data is used in place, preloaded or streamed, and which threads then run. Most tests build a
 * small movie whose frames each show a known luma, open it through the fixture, play it with
 * PlayAll and compare the result with ExpectedLumas. Settings such as a rate or track list are set
 * just before the open that carries the matching flag. Tests that check the state after closing
 * call Close themselves; the fixture closes what is left.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/open_settings.h"
#include "engine_fixture.h"
#include "support/movie_image.h"
#include "video/video_frame.h"

namespace vexa::testing {
namespace {

using MovieOpen = EngineTest;

// Plays every frame and returns the luma each one showed.
std::vector<uint8_t> PlayAll(Movie* movie) {
  // The result of DecodeFrame is ignored, so a movie that halts still yields frameCount values and
  // the failure shows in the comparison. The sample is read before AdvanceFrame, while it still
  // belongs to the frame just decoded.
  std::vector<uint8_t> shown;
  for (uint32_t i = 0; i < movie->frameCount; ++i) {
    DecodeFrame(movie);
    shown.push_back(movie->pictureBuffers[movie->currentPicture][0]);
    AdvanceFrame(movie);
  }
  return shown;
}

// Frames count from 1 and the vector from 0, so ExpectedLumas(4) holds FrameLuma(1) to
// FrameLuma(4) and entry 2 belongs to frame 3.
std::vector<uint8_t> ExpectedLumas(uint32_t frames) {
  std::vector<uint8_t> lumas;
  for (uint32_t n = 1; n <= frames; ++n) lumas.push_back(FrameLuma(n));
  return lumas;
}

TEST_F(MovieOpen, MemoryImageNeedsNoInputAndStaysTheCallers) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 4});
  const std::vector<uint8_t> copy = image;
  Movie* movie = OpenImage(image);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  EXPECT_EQ(movie->input.readDirect, nullptr);
  EXPECT_EQ(EngineReadingThread(), nullptr);
  // The movie points into the caller's bytes at the first frame instead of copying them, so the
  // image must outlive the playing.
  EXPECT_EQ(movie->memoryData, image.data() + movie->frameIndex.Offset(0));
  EXPECT_EQ(movie->currentFrame, 1u);
  EXPECT_EQ(PlayAll(movie), ExpectedLumas(4));
  Close(movie);
  // Compared after playing and closing, so a write into the caller's image by either would show.
  EXPECT_EQ(image, copy);
}

TEST_F(MovieOpen, FileStreamsThroughTheRingWithTheReadingThread) {
  const TempFile file(BuildEngineMovie({.frames = 30, .padding = 3000}));
  Movie* movie = Open(file.path(), 0);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  EXPECT_EQ(movie->memoryData, nullptr);
  EXPECT_NE(EngineReadingThread(), nullptr);
  // The ring's size is a whole number of 8192-byte blocks.
  EXPECT_EQ(movie->readBufferSize % 8192, 0u);
  EXPECT_GT(movie->input.held.load(), 0u);  // filled before open returned
  EXPECT_EQ(PlayAll(movie), ExpectedLumas(30));
  EXPECT_EQ(movie->currentFrame, 1u);  // wrapped
  Close(movie);
  // This movie was the thread's only client, so closing it ends the thread.
  EXPECT_EQ(EngineReadingThread(), nullptr);
}

TEST_F(MovieOpen, VideoInsideALargerFileByHandle) {
  const std::vector<uint8_t> video = BuildEngineMovie({.frames = 12, .padding = 2000});
  // The differing filler on both sides, 0xEE in front and 0xDD behind, is not movie data, so a
  // read that ignores the video's start at 5000 cannot give the right pictures.
  std::vector<uint8_t> bytes(5000 + video.size() + 3000, 0xDD);
  std::fill_n(bytes.begin(), 5000, 0xEE);
  std::copy(video.begin(), video.end(), bytes.begin() + 5000);
  const TempFile file(bytes);
  const int handle = ::open(file.path(), O_RDONLY);
  ASSERT_GE(handle, 0);
  // The open takes the handle's current position as the start of the video, so the seek has to
  // come first.
  ASSERT_EQ(::lseek(handle, 5000, SEEK_SET), 5000);
  // A ring this small keeps the video from being preloaded, so its frames are streamed through the
  // handle.
  SetNextReadBufferSize(8192);
  Movie* movie = Open(&handle, MOVIE_SOURCE_HANDLE | MOVIE_READ_BUFFER_SIZE);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  EXPECT_EQ(movie->memoryData, nullptr);
  EXPECT_EQ(PlayAll(movie), ExpectedLumas(12));
  Close(movie);
  // F_GETFD gives -1 on a closed descriptor, so this proves that closing the movie left the handle
  // open.
  EXPECT_NE(::fcntl(handle, F_GETFD), -1);  // still the caller's
  ::close(handle);
}

TEST_F(MovieOpen, PreloadAskedOrAutomatic) {
  // Small enough that one second of data fills most of it: preloaded without asking.
  const TempFile small(BuildEngineMovie({.frames = 10}));
  Movie* automatic = Open(small.path(), MOVIE_NO_READ_THREAD);
  ASSERT_NE(automatic, nullptr);
  EXPECT_NE(automatic->memoryData, nullptr);
  // The caller passed only MOVIE_NO_READ_THREAD; the open itself sets this flag when it decides to
  // preload.
  EXPECT_NE(automatic->flags & MOVIE_PRELOAD, 0u);
  EXPECT_EQ(automatic->input.handle, -1);  // closed before open returned
  EXPECT_EQ(automatic->input.readTime, 0u);
  EXPECT_EQ(PlayAll(automatic), ExpectedLumas(10));

  // A larger one streams, unless preloading is asked for.
  const TempFile large(BuildEngineMovie({.frames = 40, .padding = 4000}));
  Movie* streamed = Open(large.path(), MOVIE_NO_READ_THREAD);
  ASSERT_NE(streamed, nullptr);
  EXPECT_EQ(streamed->memoryData, nullptr);
  EXPECT_EQ(streamed->flags & MOVIE_PRELOAD, 0u);
  // Same file as the streamed movie and still open beside it; only the added flag makes the
  // difference.
  Movie* asked = Open(large.path(), MOVIE_NO_READ_THREAD | MOVIE_PRELOAD);
  ASSERT_NE(asked, nullptr);
  EXPECT_NE(asked->memoryData, nullptr);
  EXPECT_EQ(EngineReadingThread(), nullptr);
  EXPECT_EQ(PlayAll(asked), ExpectedLumas(40));
  EXPECT_EQ(PlayAll(streamed), ExpectedLumas(40));
}

// A file cut inside frame 31 of 40 shows the 30 whole frames and halts at the cut, however it
// is read: a read-ahead past the cut no longer halts the frames before it.
TEST_F(MovieOpen, AFileCutShortPlaysUpToTheCut) {
  const std::vector<uint8_t> whole = BuildEngineMovie({.frames = 40, .padding = 3000});
  MovieImage image;
  ASSERT_EQ(CheckMovieImage(whole.data(), whole.size(), &image), nullptr);
  // Offset counts from 0, so Offset(30) is where frame 31 starts, and 100 bytes more lands inside
  // that frame, which the padding makes long enough.
  const uint32_t cut = image.index.Offset(30) + 100;
  const TempFile file(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
  // In turn: streamed with the reading thread, streamed without it, and preloaded.
  for (const uint32_t flags : {0u, MOVIE_NO_READ_THREAD, MOVIE_PRELOAD}) {
    SCOPED_TRACE(flags);
    Movie* movie = Open(file.path(), flags);
    ASSERT_NE(movie, nullptr) << GetOpenError();
    std::vector<uint8_t> shown;
    // A nonzero result ends the loop at the cut. The limit of 40 ends it if the movie never halts,
    // since playing would otherwise wrap to frame 1 and go on.
    while (DecodeFrame(movie) == 0 && shown.size() < 40) {
      shown.push_back(movie->pictureBuffers[movie->currentPicture][0]);
      AdvanceFrame(movie);
    }
    EXPECT_EQ(shown, ExpectedLumas(30));
    // The failed frame is never advanced past, so the position stays on it.
    EXPECT_EQ(movie->currentFrame, 31u);
    EXPECT_EQ(movie->halted, 1u);
    Close(movie);
  }
}

TEST_F(MovieOpen, BrokenFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = BuildEngineMovie({.frames = 3});
  struct Case {
    const char* name;
    size_t offset;  // of a word to change, or the size to cut the file to
    uint32_t value;
    bool cut;
    const char* error;
  };
  // The index follows a 44-byte header with four bytes a frame: 44 + 8 is the third frame's entry,
  // a cut at 50 falls inside the second, and a cut at 20 falls inside the header.
  const Case cases[] = {
      {"magic", 0, 0x41584158, false, "Not a Vexa file."},
      {"no frames", 8, 0, false, "The file doesn't contain any compressed frames yet."},
      {"index out of order", 44 + 8, 0x7FFFFFF0, false,
       "The file's frame index points past the end of the file."},
      {"index cut off", 50, 0, true, "The file's frame index is incomplete."},
      {"header cut off", 20, 0, true, "Not a Vexa file."},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) {
      bytes.resize(c.offset);
    } else {
      PutLE32(&bytes, c.offset, c.value);
    }
    const TempFile file(bytes);
    EXPECT_EQ(Open(file.path(), 0), nullptr) << c.name;
    EXPECT_STREQ(GetOpenError(), c.error) << c.name;
    // OpenImage passes an address without a length, so a cut image would be read past its end;
    // only the changed words are tried from memory.
    if (!c.cut) {
      EXPECT_EQ(OpenImage(bytes), nullptr) << c.name;
      EXPECT_STREQ(GetOpenError(), c.error) << c.name;
    }
  }
  EXPECT_EQ(Open("/nonexistent/video.vxa", 0), nullptr);
  EXPECT_STREQ(GetOpenError(), "Error opening file.");
}

TEST_F(MovieOpen, PicturesTooLargeAreOutOfMemory) {
  std::vector<uint8_t> image = BuildEngineMovie({.frames = 1});
  // The product of these sides is 2^60, which is 0 in 32 bits, so a size computed in 32 bits would
  // look small enough to allocate.
  PutLE32(&image, 20, 0x40000000);  // width
  PutLE32(&image, 24, 0x40000000);  // height
  EXPECT_EQ(OpenImage(image), nullptr);
  EXPECT_STREQ(GetOpenError(), "Out of memory.");
  PutLE32(&image, 24, 16);
  // Here only one side is huge: 0xFFFFFFF0 times 16 is 0xFFFFFFF00, again more than 32 bits hold.
  PutLE32(&image, 20, 0xFFFFFFF0);
  EXPECT_EQ(OpenImage(image), nullptr);
  EXPECT_STREQ(GetOpenError(), "Out of memory.");
}

TEST_F(MovieOpen, DisplayOptionAndRateOverride) {
  // The file's own display option is 1 in the bits from 28 up, which doubles the height from 30 to
  // 60.
  const std::vector<uint8_t> doubled =
      BuildEngineMovie({.width = 40, .height = 30, .frames = 2, .videoFlags = 0x10000000});
  Movie* fileOption = OpenImage(doubled);
  ASSERT_NE(fileOption, nullptr);
  EXPECT_EQ(fileOption->width, 40u);
  EXPECT_EQ(fileOption->height, 60u);
  // An option in the open flags replaces the file's: 7 asks for no doubling and is cleared from
  // the movie's flags, while 4 below doubles both sides.
  Movie* none = OpenImage(doubled, 7u << 28);
  EXPECT_EQ(none->height, 30u);
  EXPECT_EQ(none->flags & MOVIE_DISPLAY_OPTION, 0u);
  Movie* both = OpenImage(doubled, 4u << 28);
  EXPECT_EQ(both->width, 80u);
  EXPECT_EQ(both->height, 60u);
  // Doubling changes only the shown size; the decoded planes keep the file's width of 40, rounded
  // up to a multiple of 16.
  EXPECT_EQ(both->lumaWidth, 48u);

  SetNextRate(0, 0);
  Movie* fast = OpenImage(doubled, MOVIE_RATE_OVERRIDE);
  EXPECT_EQ(fast->rateNumerator, 0u);
  EXPECT_EQ(fast->lateLimit, 2000u);
  EXPECT_EQ(fast->fileRateNumerator, 10u);
  // The open used up the override and put back -1, so the next open takes the file's rate again.
  EXPECT_EQ(GetNextOpenSettings().rateNumerator, -1);
  Movie* usual = OpenImage(doubled, 0);
  EXPECT_EQ(usual->lateLimit, 200u);
}

TEST_F(MovieOpen, TrackListPicksTracksByIdentifier) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 10, .sound = true, .trackId = 7});
  Movie* missing = OpenImage(image);  // asks for identifier 0
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->playedTrackCount, 0u);
  EXPECT_EQ(missing->soundRunning, 0u);
  // Identifier 3 matches no track and is passed over. For 7, playedTracks holds the track's index
  // in the file, 0, not its identifier.
  const uint32_t ids[] = {3, 7};
  SetNextTracks(2, ids);
  Movie* found = OpenImage(image, MOVIE_TRACK_LIST);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->playedTrackCount, 1u);
  EXPECT_EQ(found->playedTracks[0], 0u);
  EXPECT_EQ(found->soundRunning, 1u);
  // The list serves one open only; afterwards the settings ask for a single track again.
  EXPECT_EQ(GetNextOpenSettings().trackCount, 1u);
  EXPECT_EQ(found->soundTracks[0].clockFactor, 0x10000u);
  EXPECT_EQ(missing->soundTracks[0].clockFactor, 0x10000u);
  SetNextTracks(0, ids);  // an empty list still has the first track record
  Movie* none = OpenImage(image, MOVIE_TRACK_LIST);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->playedTrackCount, 0u);
  EXPECT_EQ(none->soundTracks[0].clockFactor, 0x10000u);
}

TEST_F(MovieOpen, TwoMoviesShareTheThreadsAndTheLastCloseEndsThem) {
  const TempFile file(BuildEngineMovie({.frames = 30, .padding = 3000, .sound = true}));
  Movie* first = Open(file.path(), 0);
  ASSERT_NE(first, nullptr);
  ServiceThread* reading = EngineReadingThread();
  ServiceThread* sound = EngineSoundThread();
  ASSERT_NE(reading, nullptr);
  ASSERT_NE(sound, nullptr);
  Movie* second = Open(file.path(), 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(EngineReadingThread(), reading);
  EXPECT_EQ(EngineSoundThread(), sound);
  EXPECT_EQ(reading->clientCount, 2u);
  // Both movies play in turns while the simulated clock moves on 50 ms a round, so the shared
  // threads have two active clients before the first close.
  for (int i = 0; i < 20; ++i) {
    for (Movie* movie : {first, second}) {
      DecodeFrame(movie);
      AdvanceFrame(movie);
    }
    Advance(50);
  }
  Close(first);
  EXPECT_EQ(EngineReadingThread(), reading);
  EXPECT_EQ(EngineSoundThread(), sound);
  // The first close only takes one client away; the same threads must go on serving the second
  // movie.
  EXPECT_EQ(reading->clientCount, 1u);
  Close(second);
  EXPECT_EQ(EngineReadingThread(), nullptr);
  EXPECT_EQ(EngineSoundThread(), nullptr);
}

TEST_F(MovieOpen, FullHdMemoryCountsItsBuffers) {
  const TempFile file(BuildEngineMovie({.width = 1920, .height = 1080, .frames = 30}));
  Movie* movie = Open(file.path(), MOVIE_NO_READ_THREAD | MOVIE_NO_INITIAL_FILL);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  // 1080 is not a multiple of 16, so the planes are decoded at 1088 rows, 68 times 16.
  const PlaneSetLayout layout = ComputePlaneSetLayout(1920, 1080, 1920, 1088);
  uint64_t buffers = 2 * layout.bytes + layout.mapBytes + layout.sameBytes;
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    buffers += BundleBufferBytes(static_cast<BundleId>(b), 1920);
  }
  // Whether the file was preloaded is left to the open, so the sum takes the whole file's size or
  // the ring's, whichever was allocated.
  buffers += movie->memoryData != nullptr ? movie->sizeField : movie->readBufferSize;
  EXPECT_GE(movie->memoryUsed, buffers);
  // Padding and staggering add at most a kilobyte a buffer.
  EXPECT_LE(movie->memoryUsed, buffers + 64 * 1024);
}

}  // namespace
}  // namespace vexa::testing
