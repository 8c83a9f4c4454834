#include "tools/decode_pixels.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/copy_flags.h"
#include "convert/pixel_format.h"
#include "engine/frame_cycle.h"
#include "engine/frame_pixels.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "media/png_file.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/mapped_file.h"

namespace vexa::tools {

namespace {

constexpr uint32_t kLastRgbCode = 12;

struct PixelSettings {
  std::string path;
  uint32_t code = 0;
  uint32_t mode = 0;
  uint32_t copyFlags = 0;
  bool alpha = false;
  std::string out;         // raw frames, appended
  std::string pngPattern;  // one printf conversion for the frame number
};

// True when pattern holds exactly one %d (with an optional zero flag and width) and otherwise
// only %%.
bool IsFramePattern(const std::string& pattern) {
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (++i < pattern.size() && pattern[i] == '%') continue;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    if (i == pattern.size() || pattern[i] != 'd') return false;
    ++conversions;
  }
  return conversions == 1;
}

int Parse(const std::vector<std::string>& arguments, PixelSettings* s) {
  bool codeGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (a == "--pixels" || a == "--mode") {
      uint32_t value = 0;
      if (!hasValue || !ParseDecimal(arguments[i + 1], a == "--pixels" ? 15 : 7, &value) ||
          (a == "--pixels" && value == 0)) {
        return UsageError(kDecodeCommand, a + (a == "--pixels" ? " needs a code from 1 to 15"
                                                               : " needs a mode from 0 to 7"));
      }
      ++i;
      (a == "--pixels" ? s->code : s->mode) = value;
      codeGiven = codeGiven || a == "--pixels";
    } else if (a == "-o" || a == "--png") {
      if (!hasValue) return UsageError(kDecodeCommand, a + " needs a file name");
      (a == "-o" ? s->out : s->pngPattern) = arguments[++i];
    } else if (a == "--gray") {
      s->copyFlags |= kCopyGray;
    } else if (a == "--swap") {
      s->copyFlags |= kCopySwapChroma;
    } else if (a == "--plain") {
      s->copyFlags |= kCopyNoPacked;
    } else if (a == "--whole") {
      s->copyFlags |= kCopyWholeFrame;
    } else if (a == "--alpha") {
      s->alpha = true;
    } else if (s->path.empty() && !a.empty() && a[0] != '-') {
      s->path = a;
    } else {
      return UsageError(kDecodeCommand, "unexpected argument '" + a + "'");
    }
  }
  if (!codeGiven) s->code = 3;  // --png alone: bytes B, G, R, 0
  if (s->path.empty()) return UsageError(kDecodeCommand, "no file given");
  if (s->out.empty() && s->pngPattern.empty()) {
    return UsageError(kDecodeCommand, "no output given (-o or --png)");
  }
  if (!s->pngPattern.empty() && s->code > kLastRgbCode) {
    return UsageError(kDecodeCommand, "--png needs an RGB code (1 to 12)");
  }
  if (!s->pngPattern.empty() && !IsFramePattern(s->pngPattern)) {
    return UsageError(kDecodeCommand, "--png needs a name with one %d for the frame number");
  }
  return -1;
}

uint8_t Widen(uint32_t value, uint32_t bits) {
  const uint32_t v = value & ((1u << bits) - 1);
  return static_cast<uint8_t>(v << (8 - bits) | v >> (2 * bits - 8));
}

// One converted pixel of an RGB code as R, G, B, A.
void ToRgba(uint32_t code, const uint8_t* p, uint8_t* rgba) {
  struct Fields {
    uint32_t redBits, redAt, greenBits, greenAt, blueBits, alphaBits;
  };
  static constexpr Fields kFields[] = {{4, 8, 4, 4, 4, 4},  {5, 10, 5, 5, 5, 1},
                                       {5, 10, 5, 5, 5, 0}, {5, 11, 6, 5, 5, 0},
                                       {5, 11, 5, 6, 6, 0}, {4, 12, 6, 6, 6, 0}};
  rgba[3] = 255;
  switch (code) {
    case 1:
    case 3:
    case 5:
      rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
      if (code == 5) rgba[3] = p[3];
      return;
    case 2:
    case 4:
    case 6:
      rgba[0] = p[0], rgba[1] = p[1], rgba[2] = p[2];
      if (code == 6) rgba[3] = p[3];
      return;
    default: {
      const Fields& f = kFields[code - 7];
      const uint32_t v = p[0] | uint32_t{p[1]} << 8;
      rgba[0] = Widen(v >> f.redAt, f.redBits);
      rgba[1] = Widen(v >> f.greenAt, f.greenBits);
      rgba[2] = Widen(v, f.blueBits);
      if (f.alphaBits == 4) rgba[3] = Widen(v >> 12, 4);
      if (f.alphaBits == 1) rgba[3] = (v & 0x8000) ? 255 : 0;
    }
  }
}

bool WriteFramePng(const PixelSettings& s, const Movie& movie, const PixelBufferLayout& layout,
                   const uint8_t* buffer, uint32_t frame, std::vector<uint8_t>& rows,
                   std::string* error) {
  const bool withAlpha = s.alpha && s.code >= 5 && s.code <= 8;
  const uint32_t channels = withAlpha ? 4 : 3;
  const uint32_t bytes = BytesPerPixelOf(s.code);
  rows.resize(size_t{movie.width} * movie.height * channels);
  for (uint32_t y = 0; y < movie.height; ++y) {
    for (uint32_t x = 0; x < movie.width; ++x) {
      uint8_t rgba[4];
      ToRgba(s.code, buffer + size_t{y} * layout.pitch + size_t{x} * bytes, rgba);
      std::memcpy(&rows[(size_t{y} * movie.width + x) * channels], rgba, channels);
    }
  }
  std::vector<char> name(s.pngPattern.size() + 16);
  std::snprintf(name.data(), name.size(), s.pngPattern.c_str(), frame);
  return WritePng(name.data(), rows.data(), movie.width, movie.height,
                  int64_t{movie.width} * channels, withAlpha ? PngPixels::kRgba : PngPixels::kRgb,
                  error);
}

int Fail(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "vexa decode: %s: %s\n", path.c_str(), message.c_str());
  return 1;
}

// Closes the movie on every way out.
struct OpenedMovie {
  Movie* movie;
  ~OpenedMovie() { CloseMovie(movie); }
};

}  // namespace

bool WantsPixels(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--pixels" || a == "--png") return true;
  }
  return false;
}

int RunPixelDecode(const std::vector<std::string>& arguments) {
  PixelSettings s;
  if (const int code = Parse(arguments, &s); code >= 0) return code;

  MappedFile file;
  std::string error;
  MovieImage image;
  if (!file.Open(s.path, &error)) return Fail(s.path, error);
  // The image must hold everything its index gives before the engine may read it in memory.
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    return Fail(s.path, message);
  }
  if (s.alpha && (image.header.videoFlags & VIDEO_ALPHA) == 0) {
    return Fail(s.path, "the video has no alpha plane");
  }
  const uint32_t flags =
      MOVIE_SOURCE_MEMORY | (s.alpha ? MOVIE_ALPHA : 0) | s.mode << MOVIE_DISPLAY_OPTION_SHIFT;
  const OpenedMovie opened{OpenMovie(file.data(), flags)};
  Movie* movie = opened.movie;
  if (movie == nullptr) return Fail(s.path, GetOpenError());
  PixelBufferLayout layout;
  PixelBufferLayoutFor(*movie, s.code, &layout);
  if (layout.bytes > size_t{1} << 30) return Fail(s.path, "the picture is too large");

  FILE* out = nullptr;
  if (!s.out.empty()) {
    out = s.out == "-" ? stdout : std::fopen(s.out.c_str(), "wb");
    if (out == nullptr) return Fail(s.out, std::strerror(errno));
  }
  std::vector<uint8_t> buffer(layout.bytes, 0), rows;
  int result = 0;
  for (uint32_t frame = 1; frame <= movie->frameCount && result == 0; ++frame) {
    DecodeFrame(movie);
    ConvertFrameToPixels(*movie, buffer.data(), layout, s.code | s.copyFlags);
    if (out != nullptr && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
      result = Fail(s.out, "cannot write the output");
    }
    if (result == 0 && !s.pngPattern.empty() &&
        !WriteFramePng(s, *movie, layout, buffer.data(), frame, rows, &error)) {
      result = Fail(s.pngPattern, error);
    }
    AdvanceFrame(movie);
  }
  if (out != nullptr && out != stdout && std::fclose(out) != 0 && result == 0) {
    result = Fail(s.out, "cannot write the output");
  }
  if (out == stdout && std::fflush(out) != 0 && result == 0) {
    result = Fail(s.out, "cannot write the output");
  }
  return result;
}

}  // namespace vexa::tools
