/*
 * Checks the Y4M writer byte for byte against a known file, then the reader against the writer's
 * output and against headers written by hand. The files are temporary streams that are written,
 * rewound and read through one handle. A false result from ReadFrame has two meanings, told apart
 * by the error text: empty at the end of the file, filled when a frame is refused.
 */
#include "media/y4m.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vexa {
namespace {

std::string Contents(FILE* file) {
  std::rewind(file);
  std::string text;
  // c stays an int so that a 0xFF byte is not taken for EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(Y4m, WritesTheHeaderLineAndCroppedPlanes) {
  FILE* file = std::tmpfile();
  Y4mFormat format;
  format.width = 3;
  format.height = 3;
  format.rateNumerator = 30000;
  format.rateDenominator = 1001;
  ASSERT_TRUE(WriteY4mHeader(file, format));
  const uint8_t luma[] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9};  // stride 4
  const uint8_t cb[] = {10, 11, 0, 12, 13, 0};
  // Chroma of a 3 x 3 picture rounds up to 2 x 2, so each cb row of stride 3 loses its last byte.
  // A null plane is written as its fill value, here four bytes of 128.
  const Y4mPlane planes[] = {{luma, 4, 0}, {cb, 3, 0}, {nullptr, 0, 128}};
  ASSERT_TRUE(WriteY4mFrame(file, format, planes));
  const std::string expected =
      std::string("YUV4MPEG2 W3 H3 F30000:1001 Ip A1:1 C420jpeg\nFRAME\n") +
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09" + "\x0A\x0B\x0C\x0D" + "\x80\x80\x80\x80";
  EXPECT_EQ(Contents(file), expected);
  std::fclose(file);
}

TEST(Y4m, ReadsWhatItWrote) {
  for (const char* space : {"420jpeg", "420mpeg2", "444", "mono"}) {
    FILE* file = std::tmpfile();
    Y4mFormat format;
    format.width = 5;
    format.height = 3;
    format.colourSpace = space;
    ASSERT_TRUE(WriteY4mHeader(file, format));
    std::vector<uint8_t> samples(15);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 11);
    // The second plane borrows the luma samples; at stride 5 they are enough even for 444, where
    // it is 5 x 3.
    const Y4mPlane planes[] = {{samples.data(), 5, 0}, {samples.data(), 5, 0}, {nullptr, 0, 7}};
    ASSERT_TRUE(WriteY4mFrame(file, format, planes));
    ASSERT_TRUE(WriteY4mFrame(file, format, planes));
    std::rewind(file);
    Y4mReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(file, &error)) << error;
    EXPECT_EQ(reader.format().colourSpace, space);
    EXPECT_EQ(reader.format().width, 5u);
    for (int frame = 0; frame < 2; ++frame) {
      std::vector<uint8_t> read[3];
      ASSERT_TRUE(reader.ReadFrame(read, &error)) << error;
      EXPECT_EQ(read[0], samples);
      if (Y4mPlaneCount(format) == 3) {
        uint32_t w, h;
        // For the 420 forms this gives 3 x 2, so six bytes of the fill value.
        Y4mPlaneSize(format, 2, &w, &h);
        EXPECT_EQ(read[2], std::vector<uint8_t>(w * h, 7));
      }
    }
    std::vector<uint8_t> read[3];
    EXPECT_FALSE(reader.ReadFrame(read, &error));
    EXPECT_EQ(error, "");
    std::fclose(file);
  }
}

TEST(Y4m, RefusesWhatItCannotRead) {
  // In turn: a wrong signature, a zero width, an unsupported chroma form, a zero rate denominator
  // and a missing width.
  const char* headers[] = {"P5 3 3 255\n", "YUV4MPEG2 W0 H3\n", "YUV4MPEG2 W3 H3 C422\n",
                           "YUV4MPEG2 W3 H3 F25:0\n", "YUV4MPEG2 H3\n"};
  for (const char* header : headers) {
    FILE* file = std::tmpfile();
    std::fputs(header, file);
    std::rewind(file);
    Y4mReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(file, &error)) << header;
    EXPECT_FALSE(error.empty());
    std::fclose(file);
  }
}

// Lines of any length: long parameters on the header and on FRAME lines, CRLF endings; only a
// line past the bound is refused, and with a message rather than as the end of the file.
TEST(Y4m, ReadsLongLinesAndCrlf) {
  const std::string comment = " X" + std::string(5000, 'c');
  // frames counts what is read before Open or ReadFrame gives up, and error is the text left at
  // that point. 2 << 20 is 2 MiB, twice the bound.
  const struct {
    std::string header, frame;
    size_t frames;
    const char* error;
  } cases[] = {
      {"YUV4MPEG2 W2 H2 C444" + comment + "\n", "FRAME" + comment + "\n", 3, ""},
      {"YUV4MPEG2 W2 H2 C444\r\n", "FRAME Ixyz\r\n", 3, ""},
      {"YUV4MPEG2 W2 H2 C444\n", "FRAME" + std::string(2 << 20, ' ') + "\n", 0,
       "a frame's header: a line is longer than 1 MiB"},
      {"YUV4MPEG2 W2 H2 C444 X" + std::string(2 << 20, 'c') + "\n", "", 0,
       "the header: a line is longer than 1 MiB"},
  };
  for (const auto& c : cases) {
    FILE* file = std::tmpfile();
    std::fputs(c.header.c_str(), file);
    for (int f = 0; f < 3; ++f) {
      std::fputs(c.frame.c_str(), file);
      // Three 2 x 2 planes of four bytes, so the last one reads ijkl; a FRAME line ended a byte
      // early or late would shift it.
      std::fwrite("abcdefghijkl", 1, 12, file);
    }
    std::rewind(file);
    Y4mReader reader;
    std::string error;
    size_t frames = 0;
    if (reader.Open(file, &error)) {
      EXPECT_EQ(reader.format().width, 2u);
      // This would be 444 and a carriage return if the CRLF ending were not stripped whole.
      EXPECT_EQ(reader.format().colourSpace, "444");
      std::vector<uint8_t> planes[3];
      while (reader.ReadFrame(planes, &error)) {
        EXPECT_EQ(planes[2], (std::vector<uint8_t>{'i', 'j', 'k', 'l'}));
        ++frames;
      }
    }
    EXPECT_EQ(frames, c.frames) << c.error;
    EXPECT_EQ(error, c.error);
    std::fclose(file);
  }
}

}  // namespace
}  // namespace vexa
