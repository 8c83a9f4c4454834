/*
 * Converts between raw planar 8-bit pictures and a YUV4MPEG2 stream. The colour space string in
 * the format decides how many planes there are and how large each is, and both the writer and the
 * reader take their byte counts from those two answers, so they agree on the layout. Writing is
 * stateless: the header goes out once, then one call per frame. A reader must open its stream
 * successfully first, since each frame is read from where the previous one ended, using the format
 * parsed there.
 */
#include "media/y4m.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vexa {

namespace {

bool IsChroma420(const std::string& space) {
  return space == "420" || space == "420jpeg" || space == "420paldv" || space == "420mpeg2";
}

// Header and frame lines may carry any number of parameters; this bounds what a broken file can
// make the reader hold.
constexpr size_t kLongestLine = size_t{1} << 20;

enum class Line { kRead, kEnd, kTooLong };

// A header or frame line, without its newline (LF or CRLF).
Line ReadLine(FILE* in, std::string* line) {
  line->clear();
  // End of file also ends a line: leftover bytes count as a line read, and only a stream with no
  // byte left gives kEnd. An empty line in mid-stream is therefore kRead, which the callers reject
  // for its missing keyword.
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return Line::kRead;
    }
    if (line->size() == kLongestLine) return Line::kTooLong;
    line->push_back(static_cast<char>(c));
  }
  return line->empty() ? Line::kEnd : Line::kRead;
}

const std::string kTooLong = "a line is longer than " + std::to_string(kLongestLine >> 20) + " MiB";

// Accepts exactly two decimal numbers around a colon: "30000:1001" gives 30000 and 1001. The
// outputs are left untouched on failure, and zeros pass, so a caller that cannot use them must
// check.
bool ParseRatio(const std::string& text, uint32_t* numerator, uint32_t* denominator) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ':') return false;
  const char* rest = end + 1;
  const unsigned long d = std::strtoul(rest, &end, 10);
  if (end == rest || *end != '\0' || n > 0xFFFFFFFFu || d > 0xFFFFFFFFu) return false;
  *numerator = static_cast<uint32_t>(n);
  *denominator = static_cast<uint32_t>(d);
  return true;
}

}  // namespace

uint32_t Y4mPlaneCount(const Y4mFormat& format) {
  return format.colourSpace == "mono" ? 1 : 3;
}

void Y4mPlaneSize(const Y4mFormat& format, uint32_t plane, uint32_t* width, uint32_t* height) {
  // Odd sizes round up, so a 5x3 picture has 3x2 chroma planes. The sum is 64-bit because adding 1
  // to the largest 32-bit size would wrap to 0.
  const bool half = plane > 0 && IsChroma420(format.colourSpace);
  *width = half ? static_cast<uint32_t>((uint64_t{format.width} + 1) / 2) : format.width;
  *height = half ? static_cast<uint32_t>((uint64_t{format.height} + 1) / 2) : format.height;
}

bool WriteY4mHeader(FILE* out, const Y4mFormat& f) {
  return std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u I%c A%u:%u C%s\n", f.width, f.height,
                      f.rateNumerator, f.rateDenominator, f.interlacing, f.aspectNumerator,
                      f.aspectDenominator, f.colourSpace.c_str()) > 0;
}

bool WriteY4mFrame(FILE* out, const Y4mFormat& format, const Y4mPlane* planes) {
  // The whole frame in one write: a call per row costs more than the copy into one buffer.
  // The buffer stays with the thread, so a frame takes no fresh pages and no clearing.
  static constexpr char kFrame[] = "FRAME\n";
  // Counts "FRAME\n" without its terminating null, 6 bytes. A 4x2 picture in 420 then needs 6 + 8
  // + 2 + 2 = 18.
  uint64_t bytes = sizeof kFrame - 1;
  for (uint32_t p = 0; p < Y4mPlaneCount(format); ++p) {
    uint32_t width, height;
    Y4mPlaneSize(format, p, &width, &height);
    bytes += uint64_t{width} * height;
  }
  thread_local std::vector<uint8_t> frame;
  // The buffer only grows, so after a larger frame it is longer than this one; the write below
  // must use bytes, not the buffer's size.
  if (frame.size() < bytes) frame.resize(bytes);
  uint8_t* at = std::copy(kFrame, kFrame + sizeof kFrame - 1, frame.data());
  for (uint32_t p = 0; p < Y4mPlaneCount(format); ++p) {
    uint32_t width, height;
    Y4mPlaneSize(format, p, &width, &height);
    for (uint32_t y = 0; y < height; ++y, at += width) {
      if (planes[p].data == nullptr) {
        std::memset(at, planes[p].fill, width);
      } else {
        std::memcpy(at, planes[p].data + uint64_t{y} * planes[p].stride, width);
      }
    }
  }
  return std::fwrite(frame.data(), 1, bytes, out) == bytes;
}

bool Y4mReader::Open(FILE* in, std::string* error) {
  in_ = in;
  std::string line;
  const Line read = ReadLine(in, &line);
  // The length is only blamed when the signature matches; other data without newlines is reported
  // as a foreign file.
  if (read == Line::kTooLong && line.rfind("YUV4MPEG2", 0) == 0) {
    *error = "the header: " + kTooLong;
    return false;
  }
  if (read != Line::kRead || line.rfind("YUV4MPEG2", 0) != 0) {
    *error = "not a YUV4MPEG2 file";
    return false;
  }
  format_ = Y4mFormat{};
  // at stays on the space before the next field, starting just past the 9-character signature. In
  // "YUV4MPEG2 W4 H2" the first pass finds next = 12 and takes "W4".
  size_t at = 9;
  while (at < line.size()) {
    const size_t next = std::min(line.find(' ', at + 1), line.size());
    const std::string field = line.substr(at + 1, next - at - 1);
    at = next;
    if (field.empty()) continue;
    const std::string value = field.substr(1);
    bool valid = true;
    switch (field[0]) {
      case 'W':
      case 'H': {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // Sizes up to 65536 pass, so a plane can reach 2^32 bytes, which is why plane sizes are
        // multiplied in 64 bits.
        valid = end != value.c_str() && *end == '\0' && n > 0 && n <= 1u << 16;
        (field[0] == 'W' ? format_.width : format_.height) = static_cast<uint32_t>(n);
        break;
      }
      case 'F':
        valid = ParseRatio(value, &format_.rateNumerator, &format_.rateDenominator) &&
                format_.rateNumerator != 0 && format_.rateDenominator != 0;
        break;
      case 'A':
        valid = ParseRatio(value, &format_.aspectNumerator, &format_.aspectDenominator);
        break;
      case 'I':
        valid = value.size() == 1;
        format_.interlacing = valid ? value[0] : 'p';
        break;
      case 'C':
        format_.colourSpace = value;
        valid = IsChroma420(value) || value == "444" || value == "mono";
        if (!valid) *error = "unsupported colour space C" + value;
        break;
      default:
        break;  // X (comments and extensions)
    }
    if (!valid) {
      // Keeps the more specific colour space message; error must come in empty for this one to
      // appear.
      if (error->empty()) *error = "bad header field '" + field + "'";
      return false;
    }
  }
  if (format_.width == 0 || format_.height == 0) {
    *error = "the header has no picture size";
    return false;
  }
  return true;
}

// planes must point to as many vectors as the format has planes. Parameters after FRAME are
// ignored.
bool Y4mReader::ReadFrame(std::vector<uint8_t>* planes, std::string* error) {
  error->clear();
  std::string line;
  switch (ReadLine(in_, &line)) {
    case Line::kEnd:
      return false;
    case Line::kTooLong:
      *error = "a frame's header: " + kTooLong;
      return false;
    case Line::kRead:
      break;
  }
  if (line.rfind("FRAME", 0) != 0) {
    *error = "a frame does not start with FRAME";
    return false;
  }
  for (uint32_t p = 0; p < Y4mPlaneCount(format_); ++p) {
    uint32_t width, height;
    Y4mPlaneSize(format_, p, &width, &height);
    // The plane grows as its samples arrive, so that a header's size alone never makes the
    // reader hold more than the file has.
    const uint64_t bytes = uint64_t{width} * height;
    planes[p].clear();
    while (planes[p].size() < bytes) {
      const size_t at = planes[p].size();
      // A 1920x1080 plane of 2073600 bytes arrives in steps of 1048576 and 1025024.
      const size_t step = static_cast<size_t>(std::min<uint64_t>(bytes - at, size_t{1} << 20));
      planes[p].resize(at + step);
      if (std::fread(planes[p].data() + at, 1, step, in_) != step) {
        *error = "the last frame is incomplete";
        return false;
      }
    }
  }
  return true;
}

}  // namespace vexa
