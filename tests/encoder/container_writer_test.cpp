/*
 * Builds small movies with the writer and reads them back through the format code's image check
 * and frame walk, so both sides must agree on header, index, padding and packet layout. Frames are
 * added in playing order and the finished image is examined afterwards. The second test also
 * compares the output to a file with the output to memory.
 */
#include "encoder/container_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "format/movie_file.h"

namespace vexa {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t value) {
  return std::vector<uint8_t>(n, value);
}

TEST(ContainerWriter, WritesWhatTheReaderChecks) {
  ContainerSettings settings;
  settings.revision = 'h';
  settings.width = 200;
  settings.height = 150;
  settings.rateNumerator = 30000;
  settings.rateDenominator = 1001;
  settings.videoFlags = 0x00100000;
  settings.tracks = {{4096, 0x80000000 | 44100, 5}, {1024, 0x10000000 | 8000, 6}};
  ContainerWriter writer(settings);
  std::string error;
  const auto a = Bytes(5, 1), b = Bytes(2, 2), v1 = Bytes(9, 3), v2 = Bytes(20, 4);
  ASSERT_TRUE(writer.AddFrame({a, {}}, v1, true, &error));
  ASSERT_TRUE(writer.AddFrame({b, a}, v2, false, &error));
  // A frame without data still gets a zero length word for each of the two tracks, which makes it
  // 8 bytes long.
  ASSERT_TRUE(writer.AddFrame({}, {}, false, &error));
  std::vector<uint8_t> image;
  ASSERT_TRUE(writer.Finish(&image, &error)) << error;

  MovieImage movie;
  ASSERT_EQ(CheckMovieImage(image.data(), image.size(), &movie), nullptr);
  const MovieHeader& h = movie.header;
  EXPECT_EQ(std::string(h.magic, 4), "VXAh");
  EXPECT_EQ(h.sizeField + 8, image.size());
  EXPECT_EQ(h.frameCount, 3u);
  EXPECT_EQ(h.indexFrames, 3u);
  EXPECT_EQ(h.videoFlags, 0x00100000u);
  EXPECT_EQ(TrackTableEntry(movie, 2, 1), 6u);
  // Frame lengths: 4+5+4+0+9 = 22; 4+2+4+5+20 = 35, padded to 36; 8.
  EXPECT_EQ(h.largestFrame, 36u);
  const uint32_t lengths[] = {22, 36, 8};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(movie.index.Offset(i) % 2, 0u);
    EXPECT_EQ(movie.index.Offset(i + 1) - movie.index.Offset(i), lengths[i]);
  }
  EXPECT_TRUE(movie.index.IsKeyFrame(0));
  EXPECT_FALSE(movie.index.IsKeyFrame(1));
  // The entry behind the last frame holds the end of the image, which gives that frame its length.
  EXPECT_EQ(movie.index.Entry(3), image.size());

  TrackPacket packets[2], video;
  const uint32_t start = movie.index.Offset(1);
  // Of the 36 bytes the tracks take 4 + 2 + 4 + 5 = 15, and the walk hands out the remaining 21 as
  // video, so the padding counts as part of the packet.
  ASSERT_EQ(WalkFrame(image.data() + start, 36, 2, packets, &video), nullptr);
  EXPECT_EQ(packets[0].length, 2u);
  EXPECT_EQ(packets[1].length, 5u);
  EXPECT_EQ(video.length, 21u);  // the video packet and its padding byte
  EXPECT_EQ(video.data[19], 4);
}

TEST(ContainerWriter, WritesFiles) {
  ContainerSettings settings;
  settings.width = settings.height = 16;
  ContainerWriter writer(settings);
  std::string error;
  // Sizes run from 1000 to 1049, so every second frame is odd and needs padding; the largest,
  // 1049, becomes the 1050 checked below.
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(writer.AddFrame({}, Bytes(1000 + i, uint8_t(i)), i == 0, &error));
  std::vector<uint8_t> image;
  const std::string path = "/tmp/vexa-writer-" + std::to_string(getpid()) + ".vxa";
  ASSERT_TRUE(writer.FinishFile(path, &error)) << error;
  // The same writer can finish twice, and both results must be equal byte for byte.
  ASSERT_TRUE(writer.Finish(&image, &error));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  unlink(path.c_str());
  EXPECT_EQ(file, image);
  MovieImage movie;
  EXPECT_EQ(CheckMovieImage(file.data(), file.size(), &movie), nullptr);
  EXPECT_EQ(movie.header.largestFrame, 1050u);
  EXPECT_FALSE(writer.FinishFile("/nonexistent-dir/x.vxa", &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos);
}

}  // namespace
}  // namespace vexa
