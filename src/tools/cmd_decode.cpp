
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/movie_file.h"
#include "engine/movie_flags.h"
#include "media/y4m.h"
#include "tools/commands.h"
#include "tools/mapped_file.h"
#include "tools/progress.h"
#include "video/video_frame.h"

namespace vexa::tools {

namespace {

// What every output sees of the movie, once.
struct DecodedMovie {
  const MovieImage* image;
  PlaneSetLayout layout;
  uint32_t movieFlags;
};

// One frame as decoded: its number (from 1), the current picture and alpha plane, and the
// frame's sound-track packets.
struct DecodedFrame {
  uint32_t number;
  const uint8_t* picture;
  const uint8_t* alpha;
  const std::vector<TrackPacket>* tracks;
};

// An output of the command, fed every frame in order; one per output option.
class DecodeOutput {
 public:
  virtual ~DecodeOutput() = default;
  // Both false on a write error.
  virtual bool Begin(const DecodedMovie& movie) = 0;
  virtual bool Frame(const DecodedFrame& frame) = 0;
};

// The picture, or the alpha plane as a gray picture, as YUV4MPEG2.
class Y4mOutput : public DecodeOutput {
 public:
  Y4mOutput(FILE* file, bool alpha) : file_(file), alpha_(alpha) {}
  bool Begin(const DecodedMovie& movie) override {
    const MovieHeader& header = movie.image->header;
    movie_ = movie;
    format_.width = header.width;
    format_.height = header.height;
    format_.rateNumerator = header.rateNumerator;
    format_.rateDenominator = header.rateDenominator;
    return WriteY4mHeader(file_, format_);
  }
  bool Frame(const DecodedFrame& frame) override {
    const PlaneSetLayout& layout = movie_.layout;
    Y4mPlane planes[3] = {
        {frame.picture, layout.luma.stride, 0}, {nullptr, 0, 128}, {nullptr, 0, 128}};
    if (alpha_) {
      planes[0].data = frame.alpha;
    } else if ((movie_.movieFlags & MOVIE_GRAYSCALE) == 0) {
      // The first chroma plane is Cr, except in the revisions whose copies exchange them.
      const bool firstIsCb = (movie_.movieFlags & MOVIE_REV_BEFORE_H) != 0;
      for (int c = 0; c < 2; ++c) {
        const int y4mPlane = (c == 0) == firstIsCb ? 1 : 2;
        planes[y4mPlane] = {frame.picture + layout.chromaOffset[c], layout.chroma.stride, 0};
      }
    }
    return WriteY4mFrame(file_, format_, planes);
  }

 private:
  FILE* file_;
  bool alpha_;
  DecodedMovie movie_{};
  Y4mFormat format_;
};

struct OutputOption {
  const char* name;
  std::unique_ptr<DecodeOutput> (*make)(FILE* file);
  uint32_t movieFlags;      // what the decode must do for it
  uint32_t needVideoFlags;  // what the video must have for it, else the message
  const char* missing;
};

const OutputOption kOutputOptions[] = {
    {"--y4m",
     [](FILE* f) -> std::unique_ptr<DecodeOutput> { return std::make_unique<Y4mOutput>(f, false); },
     0, 0, nullptr},
    {"--alpha",
     [](FILE* f) -> std::unique_ptr<DecodeOutput> { return std::make_unique<Y4mOutput>(f, true); },
     MOVIE_ALPHA, VIDEO_ALPHA, "the video has no alpha plane"},
};

// An output file: a path, or standard output for "-".
struct OutputFile {
  FILE* file = nullptr;
  bool owned = false;
  ~OutputFile() {
    if (owned && file != nullptr) std::fclose(file);
  }
};

int Fail(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "vexa decode: %s: %s\n", path.c_str(), message.c_str());
  return 1;
}

int RunDecode(const std::vector<std::string>& arguments) {
  std::string path;
  struct Requested {
    const OutputOption* option;
    std::string path;
  };
  std::vector<Requested> requested;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const OutputOption* option = nullptr;
    for (const OutputOption& o : kOutputOptions) {
      if (argument == o.name) option = &o;
    }
    if (option != nullptr) {
      if (i + 1 == arguments.size()) {
        return UsageError(kDecodeCommand, argument + " needs a file name");
      }
      requested.push_back({option, arguments[++i]});
    } else if (path.empty() && (argument.empty() || argument[0] != '-' || argument == "-")) {
      path = argument;
    } else {
      return UsageError(kDecodeCommand, "unexpected argument '" + argument + "'");
    }
  }
  if (path.empty()) return UsageError(kDecodeCommand, "no file given");
  if (requested.empty()) return UsageError(kDecodeCommand, "no output given");
  int toStandardOutput = 0;
  for (const Requested& r : requested) toStandardOutput += r.path == "-" ? 1 : 0;
  if (toStandardOutput > 1) return UsageError(kDecodeCommand, "only one output can be '-'");

  MappedFile file;
  std::string error;
  MovieImage image;
  if (!file.Open(path, &error)) return Fail(path, error);
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    return Fail(path, message);
  }
  const MovieHeader& header = image.header;
  const PlaneSizes sizes = ComputePlaneSizes(header.width, header.height);
  DecodedMovie movie{
      &image, ComputePlaneSetLayout(header.width, header.height, sizes.lumaWidth, sizes.lumaHeight),
      RevisionFlags(header)};
  if (header.videoFlags & VIDEO_GRAYSCALE) movie.movieFlags |= MOVIE_GRAYSCALE;
  for (const Requested& r : requested) {
    if ((header.videoFlags & r.option->needVideoFlags) != r.option->needVideoFlags) {
      return Fail(path, r.option->missing);
    }
    movie.movieFlags |= r.option->movieFlags;
  }
  if (movie.layout.bytes > uint64_t{1} << 30) return Fail(path, "the picture is too large");

  std::vector<OutputFile> files(requested.size());
  std::vector<std::unique_ptr<DecodeOutput>> outputs;
  for (size_t i = 0; i < requested.size(); ++i) {
    OutputFile& out = files[i];
    if (requested[i].path == "-") {
      out.file = stdout;
    } else {
      out.file = std::fopen(requested[i].path.c_str(), "wb");
      out.owned = out.file != nullptr;
      if (out.file == nullptr) return Fail(requested[i].path, std::strerror(errno));
    }
    outputs.push_back(requested[i].option->make(out.file));
    if (!outputs.back()->Begin(movie)) return Fail(requested[i].path, "cannot write the output");
  }

  // Double-buffered: each decode writes the picture that is not current, with the current one as
  // the reference. The pictures start zeroed so that the output is the same on every run.
  std::vector<uint8_t> pictures[2], alphas[2];
  for (int i = 0; i < 2; ++i) {
    pictures[i].assign(movie.layout.bytes, 0);
    alphas[i].assign(movie.movieFlags & MOVIE_ALPHA ? movie.layout.chromaOffset[0] : 0, 0);
  }
  std::vector<uint8_t> map(movie.layout.mapBytes, 0);
  const BundleStorage bundles(sizes.lumaWidth);
  std::vector<TrackPacket> tracks(header.trackCount);
  int current = 0;
  uint32_t damaged = 0;
  Progress progress(header.frameCount);
  for (uint32_t i = 0; i < header.frameCount; ++i) {
    const uint32_t start = image.index.Offset(i);
    TrackPacket video;
    bool clean = WalkFrame(file.data() + start, image.index.Offset(i + 1) - start,
                           header.trackCount, tracks.data(), &video) == nullptr;
    if (clean) {  // else the frame keeps the last picture
      const int spare = 1 - current;
      std::fill(map.begin(), map.end(), 0);
      clean = DecodeVideoFrame(pictures[spare].data(), pictures[current].data(),
                               alphas[spare].data(), alphas[current].data(), map.data(),
                               header.width, header.height, sizes.lumaWidth, sizes.lumaHeight,
                               video.data, video.length, image.index.IsKeyFrame(i) ? 1 : 0,
                               bundles.buffers(), movie.movieFlags, header.videoFlags);
      current = spare;
    }
    if (!clean) {
      ++damaged;
      progress.Say("vexa decode: frame " + std::to_string(i + 1) + " is damaged");
    }
    const DecodedFrame frame{i + 1, pictures[current].data(), alphas[current].data(), &tracks};
    for (size_t o = 0; o < outputs.size(); ++o) {
      if (!outputs[o]->Frame(frame)) return Fail(requested[o].path, "cannot write the output");
    }
    progress.Update(i + 1);
  }
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (std::fflush(files[o].file) != 0) return Fail(requested[o].path, "cannot write the output");
  }
  return damaged == 0 ? 0 : 3;
}

}  // namespace

const Command kDecodeCommand = {
    "decode", "decode every frame of a video to standard media files",
    "Usage: vexa decode FILE --y4m OUT.y4m [--alpha ALPHA.y4m]\n"
    "Decodes every frame of FILE in order.\n\n"
    "  --y4m OUT.y4m      the pictures as YUV4MPEG2 (4:2:0, cropped to the picture size; a\n"
    "                     grayscale video has chroma 128)\n"
    "  --alpha ALPHA.y4m  the alpha plane as a gray YUV4MPEG2 of the same format (videos with\n"
    "                     alpha only)\n\n"
    "'-' writes to standard output. A damaged frame is reported on standard error with its\n"
    "number and decoding goes on to the end.\n\n"
    "Exit codes: 0 every frame decoded cleanly, 3 some frames were damaged, 1 the file cannot be\n"
    "read or is not a valid Vexa video (or an output cannot be written), 2 usage.\n",
    RunDecode};

}  // namespace vexa::tools
