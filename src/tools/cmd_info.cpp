/*
 * Backs the info command, which reports what a video file's header, track tables and frame index
 * say. For each operand, Inspect maps the file, has CheckMovieImage fill a MovieImage, and passes
 * that to Derive, which adds the calculated values and returns one MovieFacts. Json or PrintText
 * then renders those facts, so both forms show the same derived numbers. Reports go to standard
 * output and failures to standard error, which keeps the JSON stream parseable. RunInfo folds the
 * per-file codes into one exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "format/movie_file.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/mapped_file.h"

namespace vexa::tools {

namespace {

// Everything the two renderers need for one file. Derive initializes it by position, so a field
// added or moved here must be matched there.
struct MovieFacts {
  std::string path;
  uint64_t fileSize;
  MovieImage image;
  PlaneSizes planes;
  uint32_t wholeFps;
  PeakRate peak;
  uint32_t keyFrames;
};

// Fills the facts in two steps, because the peak rate depends on the whole frame rate stored in
// the first step. The empty peak and the zero key-frame count are placeholders until then.
MovieFacts Derive(const std::string& path, uint64_t fileSize, const MovieImage& image) {
  const MovieHeader& h = image.header;
  MovieFacts facts{path,
                   fileSize,
                   image,
                   ComputePlaneSizes(h.width, h.height),
                   WholeFps(h.rateNumerator, h.rateDenominator),
                   {},
                   0};
  // Both scans are given the header's frame count, not completeFrames, so they describe the whole
  // index even when the file ends early.
  facts.peak = ComputePeakRate(image.index, h.frameCount, facts.wholeFps);
  facts.keyFrames = CountKeyFrames(image.index, h.frameCount);
  return facts;
}

// The cast turns the whole expression into floating point, so the product cannot wrap and the
// fraction survives: 300 frames at 30000/1001 give 300 * 1001 / 30000 = 10.01 seconds.
double DurationSeconds(const MovieHeader& h) {
  return static_cast<double>(h.frameCount) * h.rateDenominator / h.rateNumerator;
}

// Masking first keeps other flag bits out of the number; the shift then leaves a value from 0 to
// 15.
uint32_t DisplayOption(const MovieHeader& h) {
  return (h.videoFlags & VIDEO_DISPLAY_OPTION) >> 28;
}

// Frames are counted from 1, as in the playback summary.
uint32_t PeakFrame(const MovieFacts& f) {
  return f.peak.frame + 1;
}

// The RDFT bit is tested first, so a format with both bits set is reported as rdft.
const char* Variant(uint32_t format) {
  if (format & TRACK_RDFT) return "rdft";
  if (format & TRACK_DCT) return "dct";
  return "none";
}

// Selects the table that TrackTableEntry reads for a track. The numbers are passed to it directly,
// so they must keep the order it expects.
enum TrackTable : uint32_t { kBufferSizes = 0, kFormats = 1, kIds = 2 };

// Members appear in the order of the calls: raw header fields, the tracks, then derived values.
// The first chain leaves the tracks array open and the last one closes it, so the loop between may
// add only whole objects.
std::string Json(const MovieFacts& f) {
  const MovieHeader& h = f.image.header;
  JsonWriter json;
  // The magic is copied with an explicit length of 4 and so needs no terminator; its last byte is
  // given again as the revision.
  json.BeginObject()
      .Member("file", f.path)
      .Key("fileSize")
      .Unsigned(f.fileSize)
      .Member("magic", std::string(h.magic, 4))
      .Member("revision", std::string(1, h.magic[3]))
      .Member("sizeField", h.sizeField)
      .Member("frameCount", h.frameCount)
      .Member("largestFrame", h.largestFrame)
      .Member("indexFrames", h.indexFrames)
      .Member("width", h.width)
      .Member("height", h.height)
      .Member("rateNumerator", h.rateNumerator)
      .Member("rateDenominator", h.rateDenominator)
      .Member("videoFlags", h.videoFlags)
      .Member("grayscale", (h.videoFlags & VIDEO_GRAYSCALE) != 0)
      .Member("alpha", (h.videoFlags & VIDEO_ALPHA) != 0)
      .Member("displayOption", DisplayOption(h))
      .Member("trackCount", h.trackCount)
      .Key("tracks")
      .BeginArray();
  for (uint32_t t = 0; t < h.trackCount; ++t) {
    const uint32_t format = TrackTableEntry(f.image, kFormats, t);
    // The rate is the format word with the other bits masked off, with no shift. A clear stereo or
    // 16-bit flag means 1 channel or 8 bits.
    json.BeginObject()
        .Member("bufferSize", TrackTableEntry(f.image, kBufferSizes, t))
        .Member("format", format)
        .Member("rate", format & TRACK_RATE)
        .Member("channels", (format & TRACK_STEREO) ? 2u : 1u)
        .Member("bits", (format & TRACK_16BIT) ? 16u : 8u)
        .Member("variant", Variant(format))
        .Member("id", TrackTableEntry(f.image, kIds, t))
        .EndObject();
  }
  // A reader of the JSON can detect a shortened file by comparing completeFrames with frameCount.
  json.EndArray()
      .Member("lumaWidth", f.planes.lumaWidth)
      .Member("lumaHeight", f.planes.lumaHeight)
      .Member("chromaWidth", f.planes.chromaWidth)
      .Member("chromaHeight", f.planes.chromaHeight)
      .Member("wholeFps", f.wholeFps)
      .Member("peakRate", f.peak.rate)
      .Member("peakFrame", PeakFrame(f))
      .Member("allKeyFrames", f.keyFrames == h.frameCount)
      .Member("keyFrames", f.keyFrames)
      .Member("completeFrames", f.image.completeFrames)
      .Key("durationSeconds")
      .Real(DurationSeconds(h))
      .EndObject();
  // The newline ends the record, so several files give one object a line.
  return json.text() + "\n";
}

void PrintText(const MovieFacts& f) {
  const MovieHeader& h = f.image.header;
  std::printf("%s: Vexa video, revision %c (%.4s)\n", f.path.c_str(), h.magic[3], h.magic);
  // The size field leaves out 8 bytes. It is widened before they are added, since 0xFFFFFFFF + 8
  // would wrap to 7 in 32 bits instead of giving 4294967303.
  std::printf("  size:          %llu bytes (size field %u), file %llu bytes\n",
              static_cast<unsigned long long>(uint64_t{h.sizeField} + 8), h.sizeField,
              static_cast<unsigned long long>(f.fileSize));
  std::printf("  frames:        %u (index describes %u), largest %u bytes\n", h.frameCount,
              h.indexFrames, h.largestFrame);
  if (f.image.completeFrames < h.frameCount) {
    std::printf("  complete:      %u frames; the file ends early\n", f.image.completeFrames);
  }
  std::printf("  key frames:    %u%s\n", f.keyFrames,
              f.keyFrames == h.frameCount ? " (every frame)" : "");
  std::printf("  picture:       %u x %u, planes %u x %u luma, %u x %u chroma\n", h.width, h.height,
              f.planes.lumaWidth, f.planes.lumaHeight, f.planes.chromaWidth, f.planes.chromaHeight);
  std::printf("  frame rate:    %u/%u (%.3f, %u whole frames per second)\n", h.rateNumerator,
              h.rateDenominator, static_cast<double>(h.rateNumerator) / h.rateDenominator,
              f.wholeFps);
  std::printf("  duration:      %.3f seconds\n", DurationSeconds(h));
  std::printf("  video flags:   0x%08x%s%s, display option %u\n", h.videoFlags,
              (h.videoFlags & VIDEO_GRAYSCALE) ? ", grayscale" : "",
              (h.videoFlags & VIDEO_ALPHA) ? ", alpha" : "", DisplayOption(h));
  std::printf("  peak rate:     %u bytes per second, from frame %u\n", f.peak.rate, PeakFrame(f));
  std::printf("  sound tracks:  %u\n", h.trackCount);
  for (uint32_t t = 0; t < h.trackCount; ++t) {
    const uint32_t format = TrackTableEntry(f.image, kFormats, t);
    std::printf("    track %u: id %u, %u Hz, %s, %u-bit, %s, buffer %u bytes\n", t,
                TrackTableEntry(f.image, kIds, t), format & TRACK_RATE,
                (format & TRACK_STEREO) ? "stereo" : "mono", (format & TRACK_16BIT) ? 16 : 8,
                Variant(format), TrackTableEntry(f.image, kBufferSizes, t));
  }
}

// Prints what one file holds. Returns 0, 1 when it cannot be read or is not a video (the reason
// on standard error), or 3 when it ends early.
int Inspect(const std::string& path, bool json) {
  // Declared at function level so that the mapping lasts past the final use of image and facts.
  MappedFile file;
  std::string error;
  MovieImage image;
  if (!file.Open(path, &error)) {
    std::fprintf(stderr, "vexa info: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  // A null result means the image passed; otherwise it is the reason to print. A file that merely
  // ends early gets through here and is handled after the report.
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    std::fprintf(stderr, "vexa info: %s: %s\n", path.c_str(), message);
    return 1;
  }
  // Plane sizes of a larger picture cannot be described, and no player could hold it.
  if (PictureBytes(image.header.width, image.header.height) > kLargestPictureBytes) {
    std::fprintf(stderr, "vexa info: %s: the picture is too large\n", path.c_str());
    return 1;
  }
  const MovieFacts facts = Derive(path, file.size(), image);
  if (json) {
    std::fputs(Json(facts).c_str(), stdout);
  } else {
    PrintText(facts);
  }
  // The report is already printed at this point, so a short file still shows its facts. With 10
  // complete frames out of 12, the message names frame 11, the first one not whole.
  if (image.completeFrames < image.header.frameCount) {
    std::fprintf(stderr, "vexa info: %s: stopped at frame %u: the file ends early\n", path.c_str(),
                 image.completeFrames + 1);
    return 3;
  }
  return 0;
}

int RunInfo(const std::vector<std::string>& arguments) {
  static constexpr OptionSpec kOptions[] = {{0, "json", 0, nullptr}};
  Arguments given;
  if (const int code = ReadArguments(kInfoCommand, arguments, kOptions, &given); code >= 0) {
    return code;
  }
  // This works because json is the only option in the table; a second one would need a check of
  // the option's id.
  const bool json = !given.options.empty();
  if (given.operands.empty()) return UsageError(kInfoCommand, "no file given");
  int result = 0;
  for (size_t i = 0; i < given.operands.size(); ++i) {
    // Separates text reports with a blank line; in JSON mode it would break the one-object-a-line
    // form.
    if (i > 0 && !json) std::fputc('\n', stdout);
    const int code = Inspect(given.operands[i], json);
    // Code 1 outranks 3, and 3 outranks 0, whatever the order of the files: codes 0, 3, 1, 3 take
    // the result through 0, 3, 1 and 1.
    if (code == 1 || result == 0) result = code == 0 ? result : code;
  }
  return result;
}

}  // namespace

const Command kInfoCommand = {
    "info", "show what a video's header, tables and frame index say",
    "Usage: vexa info FILE... [--json]\n"
    "Reads and checks each FILE's header, sound-track tables and frame index ('-' for standard\n"
    "input), and prints them with the values derived from them (plane sizes, whole frames per\n"
    "second, duration, peak data rate and the frame it starts at, counted from 1, key frames).\n\n"
    "  --json   print one JSON object a line instead of text: the raw fields and their\n"
    "           meaning (grayscale, alpha, displayOption, revision, each track's rate,\n"
    "           channels, bits and variant), durationSeconds and fileSize\n\n"
    "A file that ends early is shown with the number of frames it holds whole.\n\n"
    "Exit codes: 0 success, 3 a file ends early, 1 a file cannot be read or is not a valid Vexa\n"
    "video, 2 usage.\n",
    RunInfo};

}  // namespace vexa::tools
