/*
 * Builds small movie images in memory and checks what the format code makes of them. Check parses
 * an image into a MovieImage, whose header, tables and index are then compared, and WalkFrame
 * splits a frame into its sound packets and the video behind them. Damaged copies of a good image
 * must be refused with a matching message, while one cut behind its index is still accepted. The
 * size and rate computations need no image; Index supplies their entries from plain numbers.
 */
#include "format/movie_file.h"

#include <gtest/gtest.h>

#include "format/movie_flags.h"
#include "support/movie_image.h"

namespace vexa {
namespace {

using testing::BuildMovieImage;
using testing::PutLE32;
using testing::TestFrame;
using testing::TestMovie;

TestFrame Frame(size_t videoBytes, bool key = false,
                std::vector<std::vector<uint8_t>> tracks = {}) {
  return {std::move(tracks), std::vector<uint8_t>(videoBytes, 0x5A), key};
}

// Returns null for an accepted image and the message otherwise. The index in *out points into
// image, so the image has to outlive its use.
const char* Check(const std::vector<uint8_t>& image, MovieImage* out = nullptr) {
  MovieImage scratch;
  return CheckMovieImage(image.data(), image.size(), out ? out : &scratch);
}

TEST(MovieFile, ReadsHeaderTablesAndIndex) {
  TestMovie movie;
  movie.width = 200;
  movie.height = 150;
  movie.rateNumerator = 30000;
  movie.rateDenominator = 1001;
  movie.videoFlags = VIDEO_ALPHA | (1u << 28);
  movie.tracks = {{8192, TRACK_RDFT | TRACK_STEREO | TRACK_16BIT | 44100, 7},
                  {2048, TRACK_DCT | 22050, 9}};
  // The first frame takes 4 + 3 bytes for one packet, 4 + 0 for the other and 10 of video, 21 in
  // all, so one padding byte brings the second frame to an even offset.
  movie.frames = {Frame(10, true, {{1, 2, 3}, {}}), Frame(21, false, {{4}, {5, 6}})};
  const std::vector<uint8_t> image = BuildMovieImage(movie);

  MovieImage parsed;
  ASSERT_EQ(Check(image, &parsed), nullptr);
  const MovieHeader& h = parsed.header;
  EXPECT_EQ(std::string(h.magic, 4), "VXAi");
  EXPECT_EQ(h.sizeField + 8, image.size());
  EXPECT_EQ(h.frameCount, 2u);
  EXPECT_EQ(h.width, 200u);
  EXPECT_EQ(h.trackCount, 2u);
  EXPECT_EQ(TrackTableEntry(parsed, 0, 0), 8192u);
  EXPECT_EQ(TrackTableEntry(parsed, 1, 1), TRACK_DCT | 22050);
  EXPECT_EQ(TrackTableEntry(parsed, 2, 1), 9u);
  // Two frames need three index entries of 4 bytes, the third marking the end of the last frame;
  // the frame data follows those 12 bytes.
  EXPECT_EQ(parsed.index.Offset(0), FrameIndexOffset(2) + 12);
  EXPECT_TRUE(parsed.index.IsKeyFrame(0));
  EXPECT_FALSE(parsed.index.IsKeyFrame(1));
  EXPECT_EQ(parsed.index.Offset(2), image.size());

  // Walking the second frame finds both packets and the video behind them.
  TrackPacket packets[2], video;
  const uint32_t start = parsed.index.Offset(1);
  ASSERT_EQ(WalkFrame(image.data() + start, parsed.index.Offset(2) - start, 2, packets, &video),
            nullptr);
  EXPECT_EQ(packets[0].length, 1u);
  EXPECT_EQ(packets[0].data[0], 4);
  EXPECT_EQ(packets[1].length, 2u);
  EXPECT_EQ(packets[1].data[1], 6);
  EXPECT_EQ(video.data, image.data() + start + 4 + 1 + 4 + 2);
  EXPECT_EQ(video.length, 21u);
  EXPECT_EQ(parsed.index.Offset(1) % 2, 0u);  // the first frame got a padding byte
}

TEST(MovieFile, WithoutTracksTheIndexFollowsTheHeader) {
  TestMovie movie;
  movie.frames = {Frame(8)};
  MovieImage parsed;
  const std::vector<uint8_t> image = BuildMovieImage(movie);
  ASSERT_EQ(Check(image, &parsed), nullptr);
  // Without track tables the index sits right behind the 44-byte header, and comparing addresses
  // shows that it is a view of the image and no copy.
  EXPECT_EQ(parsed.index.bytes, image.data() + 44);
  TrackPacket video;
  ASSERT_EQ(WalkFrame(image.data() + parsed.index.Offset(0), 8, 0, nullptr, &video), nullptr);
  EXPECT_EQ(video.length, 8u);
}

TEST(MovieFile, MagicAndRevisions) {
  const struct {
    const char* magic;
    const char* error;
    uint32_t flags;
  } cases[] = {
      {"VXAi", nullptr, 0},
      {"VXAh", nullptr, MOVIE_REV_BEFORE_I},
      {"VXAg", nullptr, MOVIE_REV_BEFORE_I | MOVIE_REV_BEFORE_H},
      {"VXAf", nullptr, MOVIE_REV_BEFORE_I | MOVIE_REV_BEFORE_H},
      {"VXAe", "Not a Vexa file.", 0},
      {"VXAj", "Not a Vexa file.", 0},
      {"VXBi", "Not a Vexa file.", 0},
  };
  for (const auto& c : cases) {
    TestMovie movie;
    movie.magic = c.magic;
    movie.frames = {Frame(4)};
    MovieImage parsed;
    // The image is a temporary that is gone after this statement, so what follows reads the
    // header, which parsed holds itself, and leaves the index alone.
    const char* error = Check(BuildMovieImage(movie), &parsed);
    EXPECT_STREQ(error ? error : "", c.error ? c.error : "") << c.magic;
    if (!c.error) {
      EXPECT_EQ(RevisionFlags(parsed.header), c.flags) << c.magic;
    }
  }
}

// Each broken file is refused with its message and nothing is read outside the image.
TEST(MovieFile, RefusesBrokenFiles) {
  TestMovie movie;
  movie.tracks = {{4096, TRACK_DCT | 11025, 0}};
  movie.frames = {Frame(30, true, {{1, 2}}), Frame(40, false, {{3}}), Frame(20)};
  const std::vector<uint8_t> good = BuildMovieImage(movie);
  // One track puts three table words between the header and the index: 44 + 12 = 56, so the cut at
  // 50 falls inside the tables. index + 4, + 8 and + 12 are the entries of frame 1, frame 2 and
  // the end.
  const size_t index = FrameIndexOffset(1);
  // Overwrites one little-endian word of a good copy. The header words used below are 4 size
  // field, 8 frame count, 12 largest frame, 16 index length, 20 and 24 picture size, 28 and 32
  // frame rate, 40 track count.
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> image = good;
    PutLE32(&image, offset, value);
    return image;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  // 0x40000000 tracks at 12 table bytes each would wrap to 0 in 32 bits. A size field of
  // good.size() - 20 claims an end at good.size() - 12, before the last index entry. A largest
  // frame of 20 is below the first frame's 4 + 2 + 30 = 36 bytes.
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    const char* error;
  } cases[] = {
      {"empty", {}, "Not a Vexa file."},
      {"magic only", cut(4), "The file's header is incomplete."},
      {"short header", cut(43), "The file's header is incomplete."},
      {"no frames", with(8, 0), "The file doesn't contain any compressed frames yet."},
      {"zero rate numerator", with(28, 0), "The file's frame rate is zero."},
      {"zero rate denominator", with(32, 0), "The file's frame rate is zero."},
      {"zero width", with(20, 0), "The file's picture size is zero."},
      {"zero height", with(24, 0), "The file's picture size is zero."},
      {"cut in the tables", cut(50), "The file's frame index is incomplete."},
      {"cut in the index", cut(index + 8), "The file's frame index is incomplete."},
      {"huge track count", with(40, 0x40000000), "The file's frame index is incomplete."},
      {"huge index", with(16, 0xFFFFFFFF), "The file's frame index is incomplete."},
      {"index shorter than frames", with(16, 2),
       "The file's frame index is shorter than its frame count."},
      {"entries decrease", with(index + 8, good[index + 4] - 2),
       "The file's frame index is out of order."},
      {"entry past the end", with(index + 12, static_cast<uint32_t>(good.size() + 2)),
       "The file's frame index points past the end of the file."},
      {"size field short of the index", with(4, static_cast<uint32_t>(good.size() - 20)),
       "The file's frame index points past the end of the file."},
      {"frame above largest", with(12, 20),
       "A frame is larger than the file's largest frame size."},
      {"largest frame far above the frames", with(12, 0xFFFFFFFF),
       "The file's largest frame size is far above its frames."},
  };
  for (const auto& c : cases) {
    const char* error = Check(c.image);
    EXPECT_STREQ(error ? error : "(accepted)", c.error) << c.what;
  }
}

// A file cut short keeps the frames before the cut; its header, tables and index must be whole.
TEST(MovieFile, FramesBeforeACutAreComplete) {
  TestMovie movie;
  movie.frames = {Frame(30, true), Frame(40), Frame(20)};
  const std::vector<uint8_t> good = BuildMovieImage(movie);
  MovieImage image;
  ASSERT_EQ(Check(good, &image), nullptr);
  EXPECT_EQ(image.completeFrames, 3u);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    const uint32_t start = image.index.Offset(frame), end = image.index.Offset(frame + 1);
    // These cuts fall at the frame's start, one byte into it and one byte before its end. Each
    // leaves it incomplete, so the frames before it are what counts; for frame 0 that is none.
    for (const uint32_t size : {start, start + 1, end - 1}) {
      const std::vector<uint8_t> cut(good.begin(), good.begin() + size);
      MovieImage part;
      ASSERT_EQ(Check(cut, &part), nullptr) << size;
      EXPECT_EQ(part.completeFrames, frame) << size;
    }
  }
}

TEST(MovieFile, TrackPacketsThatRunPastTheirFrame) {
  const uint8_t longPacket[] = {9, 0, 0, 0, 1, 2, 3};        // 9 bytes claimed, 3 there
  const uint8_t missingWord[] = {1, 0, 0, 0, 7, 0xFF};       // second track's length cut
  const uint8_t hugeLength[] = {0xFF, 0xFF, 0xFF, 0xFF, 0};  // wraps a 32-bit cursor
  TrackPacket packets[2], video;
  EXPECT_STREQ(WalkFrame(longPacket, sizeof(longPacket), 1, packets, &video),
               "A sound packet runs past the end of its frame.");
  EXPECT_STREQ(WalkFrame(missingWord, sizeof(missingWord), 2, packets, &video),
               "A sound packet runs past the end of its frame.");
  EXPECT_STREQ(WalkFrame(hugeLength, sizeof(hugeLength), 1, packets, &video),
               "A sound packet runs past the end of its frame.");
  // With no tracks the same four bytes hold no packet length and pass as video.
  EXPECT_EQ(WalkFrame(longPacket, 4, 0, packets, &video), nullptr);
}

TEST(MovieFile, PlaneSizes) {
  // Luma sides round up to a multiple of 16 and chroma sides are half of that: 200 gives 208 and
  // 104, 17 gives 32 and 16.
  const struct {
    uint32_t width, height;
    PlaneSizes sizes;
  } cases[] = {
      {200, 150, {208, 160, 104, 80}},
      {8, 8, {16, 16, 8, 8}},
      {17, 9, {32, 16, 16, 8}},
      {16, 16, {16, 16, 8, 8}},
      {1920, 1080, {1920, 1088, 960, 544}},
      {1, 1, {16, 16, 8, 8}},
  };
  for (const auto& c : cases) {
    const PlaneSizes s = ComputePlaneSizes(c.width, c.height);
    EXPECT_EQ(s.lumaWidth, c.sizes.lumaWidth) << c.width;
    EXPECT_EQ(s.lumaHeight, c.sizes.lumaHeight) << c.height;
    EXPECT_EQ(s.chromaWidth, c.sizes.chromaWidth) << c.width;
    EXPECT_EQ(s.chromaHeight, c.sizes.chromaHeight) << c.height;
  }
}

// Sides near 2^32 would wrap the luma plane's side to 0 in 32 bits.
TEST(MovieFile, PictureBytesDoNotWrap) {
  EXPECT_EQ(PictureBytes(16, 16), 16u * 16 * 3 / 2);
  EXPECT_EQ(PictureBytes(200, 150), 208u * 160 + 2 * 104 * 80);
  // 0xFFFFFFF8 rounds up to 2^32. Luma is then 2^32 * 32, four times 2^31 * 16, and the two chroma
  // planes add one such block each, six together.
  EXPECT_EQ(PictureBytes(0xFFFFFFF8, 32), uint64_t{0x80000000} * 16 * 6);
  EXPECT_GT(PictureBytes(0xFFFFFFFF, 0xFFFFFFFF), kLargestPictureBytes);
}

TEST(MovieFile, WholeFramesPerSecond) {
  // Rounds to the nearest whole number, halves upward: 30000 / 1001 is 29.97 and gives 30, 25 / 2
  // is 12.5 and gives 13.
  EXPECT_EQ(WholeFps(30, 1), 30u);
  EXPECT_EQ(WholeFps(30000, 1001), 30u);
  EXPECT_EQ(WholeFps(25, 2), 13u);
  EXPECT_EQ(WholeFps(1, 10), 1u);  // at least one
  EXPECT_EQ(WholeFps(0xFFFFFFFF, 1), 0xFFFFFFFFu);
}

// An index held as numbers, for the rate computations.
struct Index {
  std::vector<uint8_t> bytes;
  explicit Index(const std::vector<uint32_t>& entries) : bytes(4 * entries.size()) {
    for (size_t i = 0; i < entries.size(); ++i) StoreLE32(bytes.data() + 4 * i, entries[i]);
  }
  // The view borrows bytes, so the Index must stay alive while it is used. The count includes the
  // end entry, one more than the frames.
  FrameIndexView view() const { return {bytes.data(), static_cast<uint32_t>(bytes.size() / 4)}; }
};

TEST(MovieFile, PeakRateOverWindowsOfOneSecond) {
  // Five frames at 2 fps; windows start at frames 0, 1 and 2 (j up to frameCount - fps - 1).
  const Index index({100, 200, 250, 1250, 1400, 1500});
  // The three windows hold 250 - 100 = 150, 1250 - 200 = 1050 and 1400 - 250 = 1150 bytes.
  PeakRate peak = ComputePeakRate(index.view(), 5, 2);
  EXPECT_EQ(peak.rate, 1150u);  // 1400 - 250, from frame 2
  EXPECT_EQ(peak.frame, 2u);

  // The earliest of equal windows wins, and flag bits count as they stand.
  const Index flagged({101, 200, 301, 400, 501});
  // The windows give 99, 101 and 99 from the raw entries; with the low bits removed each would be
  // 100 and frame 1 would not stand out.
  peak = ComputePeakRate(flagged.view(), 4, 1);
  EXPECT_EQ(peak.rate, 101u);  // 301 - 200
  EXPECT_EQ(peak.frame, 1u);
}

TEST(MovieFile, PeakRateOfShortFilesAveragesTheWhole) {
  // One frame of 1000 bytes at 25 fps: its size times fps.
  const Index one({1000, 2000});
  EXPECT_EQ(ComputePeakRate(one.view(), 1, 25).rate, 25000u);
  EXPECT_EQ(ComputePeakRate(one.view(), 1, 25).frame, 0u);
  // Three frames at 3 fps: not above fps.
  const Index three({100, 400, 500, 1000});
  EXPECT_EQ(ComputePeakRate(three.view(), 3, 3).rate, 900u);
  // Windows that are all empty fall back to the average too.
  const Index empty({100, 100, 100, 100, 700});
  // The windows from frames 0 to 2 are empty and the 600 bytes of frame 3 lie in none of them, so
  // the result is 600 * 1 / 4 = 150.
  EXPECT_EQ(ComputePeakRate(empty.view(), 4, 1).rate, 150u);
}

TEST(MovieFile, KeyFrames) {
  const Index all({101, 201, 301, 400});
  EXPECT_EQ(CountKeyFrames(all.view(), 3), 3u);
  const Index some({101, 200, 301, 400});
  EXPECT_EQ(CountKeyFrames(some.view(), 3), 2u);
}

}  // namespace
}  // namespace vexa
