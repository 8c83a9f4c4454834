// YUV4MPEG2 video files: a header line, then per frame "FRAME" and the planes, row by row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexa {

struct Y4mFormat {
  uint32_t width = 0, height = 0;
  uint32_t rateNumerator = 25, rateDenominator = 1;
  char interlacing = 'p';
  uint32_t aspectNumerator = 1, aspectDenominator = 1;
  std::string colourSpace = "420jpeg";  // also 420, 420paldv, 420mpeg2, 444 and mono
};

// Planes of one frame in the colour space (1 for mono, else 3) and their sizes.
uint32_t Y4mPlaneCount(const Y4mFormat& format);
void Y4mPlaneSize(const Y4mFormat& format, uint32_t plane, uint32_t* width, uint32_t* height);

bool WriteY4mHeader(FILE* out, const Y4mFormat& format);

// One plane as the frame writer takes it: rows of width samples stride apart, or, with no data,
// every sample the value fill.
struct Y4mPlane {
  const uint8_t* data;
  uint32_t stride;
  uint8_t fill;
};
bool WriteY4mFrame(FILE* out, const Y4mFormat& format, const Y4mPlane* planes);

class Y4mReader {
 public:
  // Reads and checks the header; false with a message.
  bool Open(FILE* in, std::string* error);
  const Y4mFormat& format() const { return format_; }
  // The next frame's planes, packed (width x height each). False at the end of the file (error
  // empty) or with a message.
  bool ReadFrame(std::vector<uint8_t>* planes, std::string* error);

 private:
  FILE* in_ = nullptr;
  Y4mFormat format_;
};

}  // namespace vexa
