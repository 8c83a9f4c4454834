/*
 * Decodes a movie frame by frame and writes the converted pixels as raw frames in one file, as a
 * PNG for each frame, or both. Parse turns the arguments into a PixelSettings, and RunPixelDecode
 * maps the input, checks its image and sizes, opens the movie and loops over the frames. Each turn
 * decodes, converts into one buffer kept for the whole run, writes, and only then advances. The
 * result is 0 for success, 1 for a failure, 2 for bad arguments and 3 when output was written but
 * frames were damaged or cut off.
 */
#include "tools/decode_pixels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/copy_flags.h"
#include "convert/pixel_format.h"
#include "engine/frame_cycle.h"
#include "engine/frame_pixels.h"
#include "engine/movie_open.h"
#include "engine/movie_seek.h"
#include "engine/open_settings.h"
#include "media/output_file.h"
#include "media/png_file.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/frame_range.h"
#include "tools/mapped_file.h"
#include "tools/progress.h"

namespace vexa::tools {

namespace {

// Codes 13 to 15 are accepted by --pixels but have no case in ToRgba, so --png refuses them.
constexpr uint32_t kLastRgbCode = 12;
// The largest buffer of converted pixels the command writes.
constexpr uint64_t kLargestPixelBytes = uint64_t{1} << 30;

struct PixelSettings {
  std::string path;
  uint32_t code = 0;
  uint32_t mode = 0;
  uint32_t copyFlags = 0;
  bool alpha = false;
  std::string out;         // raw frames, appended
  std::string pngPattern;  // one printf conversion for the frame number
  FrameRange range;
  bool quiet = false;
};

// True when pattern holds exactly one %d (with an optional zero flag and width) and otherwise
// only %%.
bool IsFramePattern(const std::string& pattern) {
  // The pattern later serves as a printf format with a single argument, so a second conversion or
  // another type would read an argument that is not there. "f%04d.png" and "100%%-%d" pass; "%s",
  // "%d-%d" and a lone "%" at the end do not.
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

enum PixelOption : int { kPixels, kMode, kGray, kSwap, kPlain, kWhole, kAlpha, kOut, kPng };

constexpr OptionSpec kPixelOptions[] = {{kPixels, "pixels", 0, "a code from 1 to 15"},
                                        {kMode, "mode", 0, "a mode from 0 to 7"},
                                        {kGray, "gray", 0, nullptr},
                                        {kSwap, "swap", 0, nullptr},
                                        {kPlain, "plain", 0, nullptr},
                                        {kWhole, "whole", 0, nullptr},
                                        {kAlpha, "alpha", 0, nullptr},
                                        {kOut, "output", 'o', "a file name"},
                                        {kPng, "png", 0, "a file name"},
                                        VEXA_SHARED_OPTIONS};

// Returns -1 when the settings are complete, otherwise the exit code the command must end with at
// once.
int Parse(const std::vector<std::string>& arguments, PixelSettings* s) {
  Arguments given;
  if (const int code = ReadArguments(kDecodeCommand, arguments, kPixelOptions, &given); code >= 0) {
    return code;
  }
  bool codeGiven = false;
  std::string error;
  for (const GivenOption& o : given.options) {
    switch (o.id()) {
      case kPixels:
      case kMode: {
        const bool pixels = o.id() == kPixels;
        uint32_t value = 0;
        // ParseDecimal checks only the upper bound. Zero is a valid mode but not a pixel code, so
        // it is refused separately.
        if (!ParseDecimal(o.value, pixels ? 15 : 7, &value) || (pixels && value == 0)) {
          return UsageError(kDecodeCommand, o.Name() + " needs " + o.spec->value);
        }
        (pixels ? s->code : s->mode) = value;
        codeGiven = codeGiven || pixels;
        break;
      }
      case kOut:
        s->out = o.value;
        break;
      case kPng:
        s->pngPattern = o.value;
        break;
      case kGray:
        s->copyFlags |= kCopyGray;
        break;
      case kSwap:
        s->copyFlags |= kCopySwapChroma;
        break;
      case kPlain:
        s->copyFlags |= kCopyNoPacked;
        break;
      case kWhole:
        s->copyFlags |= kCopyWholeFrame;
        break;
      case kAlpha:
        s->alpha = true;
        break;
      case kQuietOption:
        s->quiet = true;
        break;
      default:
        // Whatever has no case above goes to ReadRangeOption, which reads every option but --start
        // as a number of frames. A new option therefore needs its own case.
        if (!ReadRangeOption(o, &s->range, &error)) return UsageError(kDecodeCommand, error);
    }
  }
  if (given.operands.size() > 1) {
    return UsageError(kDecodeCommand, "unexpected argument '" + given.operands[1] + "'");
  }
  if (!given.operands.empty()) s->path = given.operands[0];
  // Code 0 must not get past this point: ToRgba would index kFields before its first row.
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

// The PNG name of a frame: the pattern's one number conversion, however wide, filled in.
std::string FrameName(const std::string& pattern, uint32_t frame) {
  // The first call only measures. For "f%03d.png" and frame 7 it gives 8, so the string gets 9
  // bytes to hold the terminator, which pop_back then removes.
  const int length = std::snprintf(nullptr, 0, pattern.c_str(), frame);
  std::string name(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(name.data(), name.size(), pattern.c_str(), frame);
  name.pop_back();
  return name;
}

// Scales a field of 4 to 8 bits up to 8 by repeating its top bits in the free low ones, so that
// the largest value becomes 255 and zero stays 0. With 5 bits, 22 gives 176 | 5 = 181. Higher bits
// of value are masked off, so callers need only shift the field down. Fewer than 4 bits would make
// the second shift count wrap.
uint8_t Widen(uint32_t value, uint32_t bits) {
  const uint32_t v = value & ((1u << bits) - 1);
  return static_cast<uint8_t>(v << (8 - bits) | v >> (2 * bits - 8));
}

// One converted pixel of an RGB code as R, G, B, A.
void ToRgba(uint32_t code, const uint8_t* p, uint8_t* rgba) {
  struct Fields {
    uint32_t redBits, redAt, greenBits, greenAt, blueBits, alphaBits;
  };
  // One row for each code from 7 to 12, in order. Blue has no position because it starts at bit 0
  // in all of them.
  static constexpr Fields kFields[] = {{4, 8, 4, 4, 4, 4},  {5, 10, 5, 5, 5, 1},
                                       {5, 10, 5, 5, 5, 0}, {5, 11, 6, 5, 5, 0},
                                       {5, 11, 5, 6, 6, 0}, {4, 12, 6, 6, 6, 0}};
  // Opaque unless the code carries alpha, which only 5 to 8 do.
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
      // The two bytes form a little-endian word. With code 10, bytes 1F F8 give 0xF81F: red 31,
      // green 0, blue 31, which widen to 255, 0, 255.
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
  // Without --alpha, or with a code that has no alpha bits, the PNG gets three channels and the
  // alpha from ToRgba is dropped by the shorter copy below.
  const bool withAlpha = s.alpha && s.code >= 5 && s.code <= 8;
  const uint32_t channels = withAlpha ? 4 : 3;
  const uint32_t bytes = BytesPerPixelOf(s.code);
  // The rows are packed without gaps here, while those in buffer lie layout.pitch apart. The
  // caller keeps the vector between frames, so its memory is reused.
  rows.resize(size_t{movie.width} * movie.height * channels);
  for (uint32_t y = 0; y < movie.height; ++y) {
    for (uint32_t x = 0; x < movie.width; ++x) {
      uint8_t rgba[4];
      ToRgba(s.code, buffer + size_t{y} * layout.pitch + size_t{x} * bytes, rgba);
      std::memcpy(&rows[(size_t{y} * movie.width + x) * channels], rgba, channels);
    }
  }
  const std::string name = FrameName(s.pngPattern, frame);
  // Tested for each frame because the name changes with the number; the input is still mapped and
  // being decoded at this point.
  if (SameFile(name, 1, s.path, 0)) {
    *error = name + " is the input file";
    return false;
  }
  return WritePng(name, rows.data(), movie.width, movie.height, int64_t{movie.width} * channels,
                  withAlpha ? PngPixels::kRgba : PngPixels::kRgb, error);
}

// Returns the exit code for a failure, so that callers can report and leave in one statement.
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

// Looks at the raw arguments before they are parsed. An option counts alone or with "=", so
// "--png=f%d.png" matches and "--pngs" does not; after "--" there are only operands.
bool WantsPixels(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--") return false;
    for (const std::string option : {"--pixels", "--png"}) {
      if (a == option || a.rfind(option + "=", 0) == 0) return true;
    }
  }
  return false;
}

int RunPixelDecode(const std::vector<std::string>& arguments) {
  PixelSettings s;
  if (const int code = Parse(arguments, &s); code >= 0) return code;

  if (!s.out.empty()) {
    if (const std::string clash = CheckOutputPaths({s.path}, {s.out}); !clash.empty()) {
      std::fprintf(stderr, "vexa decode: %s\n", clash.c_str());
      return 1;
    }
  }
  MappedFile file;
  std::string error;
  MovieImage image;
  if (!file.Open(s.path, &error)) return Fail(s.path, error);
  // The image must hold everything its index gives before the engine may read it in memory.
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    return Fail(s.path, message);
  }
  // Checked against the header before MOVIE_ALPHA is asked of the engine.
  if (s.alpha && (image.header.videoFlags & VIDEO_ALPHA) == 0) {
    return Fail(s.path, "the video has no alpha plane");
  }
  const uint32_t flags =
      MOVIE_SOURCE_MEMORY | (s.alpha ? MOVIE_ALPHA : 0) | s.mode << MOVIE_DISPLAY_OPTION_SHIFT;
  // The buffer's size, checked before the open allocates the pictures.
  const MovieOutputSize output = OutputSizeOf(image.header, flags);
  if (PictureBytes(image.header.width, image.header.height) > kLargestPixelBytes ||
      output.width * output.height > kLargestPixelBytes) {
    return Fail(s.path, "the picture is too large");
  }
  // The layout is computed from a Movie that has only its dimensions filled in, so the buffer size
  // is known before the real one is opened.
  Movie sized;
  sized.width = static_cast<uint32_t>(output.width);
  sized.height = static_cast<uint32_t>(output.height);
  PixelBufferLayout layout;
  PixelBufferLayoutFor(sized, s.code, &layout);
  // The test above counts pixels, this one bytes. An output of 20000 by 20000 has 400 million
  // pixels and passes there, but code 3 takes four bytes for each, 1.6 billion, and is refused
  // here.
  if (layout.bytes > kLargestPixelBytes) return Fail(s.path, "the picture is too large");
  // Declared after file and so destroyed before it: the movie is closed while the mapped bytes it
  // reads from are still there.
  const OpenedMovie opened{OpenMovie(file.data(), flags)};
  Movie* movie = opened.movie;
  if (movie == nullptr) return Fail(s.path, GetOpenError());

  // Only a start past the end is an error; a count that reaches too far is clipped by End.
  if (const std::string outside = CheckRange(s.range, movie->frameCount); !outside.empty()) {
    return Fail(s.path, outside);
  }
  OutputFile out;
  if (!s.out.empty() && !out.Open(s.out, &error)) return Fail(s.out, error);
  std::vector<uint8_t> buffer(layout.bytes, 0), rows;
  // The seek marks the whole of its frame changed, so the frames before it need no conversion.
  const uint32_t end = s.range.End(movie->frameCount);
  Progress progress(end - s.range.start, s.quiet);
  bool damaged = false;
  // The first frame needs no seek. A start after the last complete frame is not sought either,
  // because the first turn of the loop reports it and stops.
  if (s.range.start > 1 && s.range.start <= image.completeFrames) SeekMovie(movie, s.range.start);
  for (uint32_t frame = s.range.start; frame < end; ++frame) {
    // A file cut short plays up to the cut; the frames after it are never loaded.
    if (frame > image.completeFrames) {
      progress.Say("vexa decode: stopped at frame " + std::to_string(frame) +
                   ": the file ends early");
      damaged = true;
      break;
    }
    DecodeFrame(movie);
    if (movie->frameDamaged != 0 && s.range.Contains(frame)) {
      progress.Say("vexa decode: frame " + std::to_string(frame) + " is damaged");
      damaged = true;
    }
    // The buffer carries over from frame to frame, so it must not be cleared or replaced between
    // conversions.
    ConvertFrameToPixels(*movie, buffer.data(), layout, s.code | s.copyFlags);
    if (s.range.Contains(frame)) {
      if (out.file() != nullptr &&
          std::fwrite(buffer.data(), 1, buffer.size(), out.file()) != buffer.size()) {
        return Fail(s.out, std::string("cannot write the output (") + std::strerror(errno) + ")");
      }
      if (!s.pngPattern.empty() &&
          !WriteFramePng(s, *movie, layout, buffer.data(), frame, rows, &error)) {
        return Fail(s.pngPattern, error);
      }
      // Counts from the start of the range: with --start 5 --frames 3, frames 5, 6 and 7 report 1,
      // 2 and 3.
      progress.Update(frame + 1 - s.range.start);
    }
    // There is nothing to load after the last complete frame. If 10 of 12 frames are complete,
    // frame 10 is written without advancing, and the turn for frame 11 stops the loop.
    if (frame < image.completeFrames) AdvanceFrame(movie);
  }
  // Reached only when no write has failed. Damaged or missing frames do not prevent the commit;
  // they show in the exit code alone.
  if (out.file() != nullptr && !out.Commit(&error)) return Fail(s.out, error);
  return damaged ? 3 : 0;
}

}  // namespace vexa::tools
