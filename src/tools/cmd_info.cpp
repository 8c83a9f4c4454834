#include <cstdio>

#include "format/movie_file.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/mapped_file.h"

namespace vexa::tools {

namespace {

struct MovieFacts {
  MovieImage image;
  PlaneSizes planes;
  uint32_t wholeFps;
  PeakRate peak;
  uint32_t keyFrames;
};

MovieFacts Derive(const MovieImage& image) {
  const MovieHeader& h = image.header;
  MovieFacts facts{image,
                   ComputePlaneSizes(h.width, h.height),
                   WholeFps(h.rateNumerator, h.rateDenominator),
                   {},
                   0};
  facts.peak = ComputePeakRate(image.index, h.frameCount, facts.wholeFps);
  facts.keyFrames = CountKeyFrames(image.index, h.frameCount);
  return facts;
}

const char* Variant(uint32_t format) {
  if (format & TRACK_RDFT) return "rdft";
  if (format & TRACK_DCT) return "dct";
  return "none";
}

enum TrackTable : uint32_t { kBufferSizes = 0, kFormats = 1, kIds = 2 };

void PrintJson(const MovieFacts& f) {
  const MovieHeader& h = f.image.header;
  JsonWriter json;
  json.BeginObject()
      .Member("magic", std::string(h.magic, 4))
      .Member("sizeField", h.sizeField)
      .Member("frameCount", h.frameCount)
      .Member("largestFrame", h.largestFrame)
      .Member("indexFrames", h.indexFrames)
      .Member("width", h.width)
      .Member("height", h.height)
      .Member("rateNumerator", h.rateNumerator)
      .Member("rateDenominator", h.rateDenominator)
      .Member("videoFlags", h.videoFlags)
      .Member("trackCount", h.trackCount)
      .Key("tracks")
      .BeginArray();
  for (uint32_t t = 0; t < h.trackCount; ++t) {
    const uint32_t format = TrackTableEntry(f.image, kFormats, t);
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
  json.EndArray()
      .Member("lumaWidth", f.planes.lumaWidth)
      .Member("lumaHeight", f.planes.lumaHeight)
      .Member("chromaWidth", f.planes.chromaWidth)
      .Member("chromaHeight", f.planes.chromaHeight)
      .Member("wholeFps", f.wholeFps)
      .Member("peakRate", f.peak.rate)
      .Member("peakFrame", f.peak.frame)
      .Member("allKeyFrames", f.keyFrames == h.frameCount)
      .Member("keyFrames", f.keyFrames)
      .EndObject();
  std::printf("%s\n", json.text().c_str());
}

void PrintText(const std::string& path, const MovieFacts& f) {
  const MovieHeader& h = f.image.header;
  std::printf("%s: Vexa video, revision %c (%.4s)\n", path.c_str(), h.magic[3], h.magic);
  std::printf("  size:          %llu bytes (size field %u)\n",
              static_cast<unsigned long long>(uint64_t{h.sizeField} + 8), h.sizeField);
  std::printf("  frames:        %u (index describes %u), largest %u bytes\n", h.frameCount,
              h.indexFrames, h.largestFrame);
  std::printf("  key frames:    %u%s\n", f.keyFrames,
              f.keyFrames == h.frameCount ? " (every frame)" : "");
  std::printf("  picture:       %u x %u, planes %u x %u luma, %u x %u chroma\n", h.width, h.height,
              f.planes.lumaWidth, f.planes.lumaHeight, f.planes.chromaWidth, f.planes.chromaHeight);
  std::printf("  frame rate:    %u/%u (%.3f, %u whole frames per second)\n", h.rateNumerator,
              h.rateDenominator, static_cast<double>(h.rateNumerator) / h.rateDenominator,
              f.wholeFps);
  std::printf("  video flags:   0x%08x%s%s, display option %u\n", h.videoFlags,
              (h.videoFlags & VIDEO_GRAYSCALE) ? ", grayscale" : "",
              (h.videoFlags & VIDEO_ALPHA) ? ", alpha" : "",
              (h.videoFlags & VIDEO_DISPLAY_OPTION) >> 28);
  std::printf("  peak rate:     %u bytes per second, from frame %u\n", f.peak.rate, f.peak.frame);
  std::printf("  sound tracks:  %u\n", h.trackCount);
  for (uint32_t t = 0; t < h.trackCount; ++t) {
    const uint32_t format = TrackTableEntry(f.image, kFormats, t);
    std::printf("    track %u: id %u, %u Hz, %s, %u-bit, %s, buffer %u bytes\n", t,
                TrackTableEntry(f.image, kIds, t), format & TRACK_RATE,
                (format & TRACK_STEREO) ? "stereo" : "mono", (format & TRACK_16BIT) ? 16 : 8,
                Variant(format), TrackTableEntry(f.image, kBufferSizes, t));
  }
}

int RunInfo(const std::vector<std::string>& arguments) {
  bool json = false;
  std::string path;
  for (const std::string& argument : arguments) {
    if (argument == "--json") {
      json = true;
    } else if (path.empty() && (argument.empty() || argument[0] != '-' || argument == "-")) {
      path = argument;
    } else {
      return UsageError(kInfoCommand, "unexpected argument '" + argument + "'");
    }
  }
  if (path.empty()) return UsageError(kInfoCommand, "no file given");

  MappedFile file;
  std::string error;
  MovieImage image;
  if (!file.Open(path, &error)) {
    std::fprintf(stderr, "vexa info: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    std::fprintf(stderr, "vexa info: %s: %s\n", path.c_str(), message);
    return 1;
  }
  const MovieFacts facts = Derive(image);
  if (json) {
    PrintJson(facts);
  } else {
    PrintText(path, facts);
  }
  return 0;
}

}  // namespace

const Command kInfoCommand = {
    "info", "show what a video's header, tables and frame index say",
    "Usage: vexa info FILE [--json]\n"
    "Reads and checks FILE's header, sound-track tables and frame index, and prints them with\n"
    "the values derived from them (plane sizes, whole frames per second, peak data rate, key\n"
    "frames).\n\n"
    "  --json   print one JSON object instead of text\n\n"
    "Exit codes: 0 success, 1 the file cannot be read or is not a valid Vexa video, 2 usage.\n",
    RunInfo};

}  // namespace vexa::tools
