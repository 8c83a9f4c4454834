
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_packet.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "media/wav.h"
#include "media/y4m.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/decode_pixels.h"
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
// frame's sound-track packets (null when they run past the frame).
struct DecodedFrame {
  uint32_t number;
  const uint8_t* picture;
  const uint8_t* alpha;
  const std::vector<TrackPacket>* tracks;
};

// Settings that options other than the outputs give.
struct DecodeSettings {
  uint32_t track = 0;  // by index in the file
  bool byId = false;   // else by TrackIds entry
  uint32_t trackId = 0;
};

// An output of the command, fed every frame in order; one per output option. Each step returns
// false with the reason in error.
class DecodeOutput {
 public:
  virtual ~DecodeOutput() = default;
  virtual bool Begin(const DecodedMovie& movie, std::string* error) = 0;
  virtual bool Frame(const DecodedFrame& frame, std::string* error) = 0;
  virtual bool End(std::string*) { return true; }
};

constexpr char kWriteError[] = "cannot write the output";

// The picture, or the alpha plane as a gray picture, as YUV4MPEG2.
class Y4mOutput : public DecodeOutput {
 public:
  Y4mOutput(FILE* file, bool alpha) : file_(file), alpha_(alpha) {}
  bool Begin(const DecodedMovie& movie, std::string* error) override {
    const MovieHeader& header = movie.image->header;
    movie_ = movie;
    format_.width = header.width;
    format_.height = header.height;
    format_.rateNumerator = header.rateNumerator;
    format_.rateDenominator = header.rateDenominator;
    *error = kWriteError;
    return WriteY4mHeader(file_, format_);
  }
  bool Frame(const DecodedFrame& frame, std::string* error) override {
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
    *error = kWriteError;
    return WriteY4mFrame(file_, format_, planes);
  }

 private:
  FILE* file_;
  bool alpha_;
  DecodedMovie movie_{};
  Y4mFormat format_;
};

// One sound track as 16-bit PCM WAV at its stored rate and channel count.
class WavOutput : public DecodeOutput {
 public:
  WavOutput(FILE* file, const DecodeSettings& settings) : file_(file), settings_(settings) {}
  ~WavOutput() override { DestroyAudioDecoder(decoder_); }

  bool Begin(const DecodedMovie& movie, std::string* error) override {
    const MovieImage& image = *movie.image;
    const uint32_t count = image.header.trackCount;
    track_ = settings_.track;
    if (settings_.byId) {
      for (track_ = 0; track_ < count && TrackTableEntry(image, 2, track_) != settings_.trackId;) {
        ++track_;
      }
    }
    if (track_ >= count) {
      *error = count == 0       ? "the video has no sound tracks"
               : settings_.byId ? "no sound track has id " + std::to_string(settings_.trackId)
                                : "the video has only " + std::to_string(count) + " sound tracks";
      return false;
    }
    const uint32_t format = TrackTableEntry(image, 1, track_);
    if ((format & (TRACK_DCT | TRACK_RDFT)) == 0) {
      *error = "sound track " + std::to_string(track_) + " carries no playable sound";
      return false;
    }
    rate_ = format & TRACK_RATE;
    channels_ = (format & TRACK_STEREO) ? 2 : 1;
    decoder_ = CreateAudioDecoder(rate_, channels_, (format & TRACK_RDFT) ? 0 : 1);
    if (decoder_ == nullptr) {
      *error = "cannot decode sound track " + std::to_string(track_);
      return false;
    }
    return true;
  }
  bool Frame(const DecodedFrame& frame, std::string*) override {
    if (frame.tracks == nullptr) return true;
    const TrackPacket& packet = (*frame.tracks)[track_];
    if (packet.length == 0) return true;
    DecodeAudioPacket(
        decoder_, packet.data, packet.length,
        [](void* context, const uint8_t* bytes, uint32_t count) {
          auto* pcm = static_cast<std::vector<uint8_t>*>(context);
          pcm->insert(pcm->end(), bytes, bytes + count);
        },
        &pcm_);
    return true;
  }
  bool End(std::string* error) override {
    std::vector<int16_t> samples(pcm_.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(pcm_[2 * i] | pcm_[2 * i + 1] << 8);
    }
    std::vector<uint8_t> image;
    *error = BuildWav(rate_, channels_, 16, samples.data(), samples.size(), &image);
    if (!error->empty()) return false;
    *error = kWriteError;
    return std::fwrite(image.data(), 1, image.size(), file_) == image.size();
  }

 private:
  FILE* file_;
  DecodeSettings settings_;
  uint32_t track_ = 0;
  uint32_t rate_ = 0, channels_ = 0;
  AudioDecoder* decoder_ = nullptr;
  std::vector<uint8_t> pcm_;  // little-endian 16-bit samples
};

struct OutputOption {
  const char* name;
  std::unique_ptr<DecodeOutput> (*make)(FILE* file, const DecodeSettings& settings);
  uint32_t movieFlags;      // what the decode must do for it
  uint32_t needVideoFlags;  // what the video must have for it, else the message
  const char* missing;
};

const OutputOption kOutputOptions[] = {
    {"--y4m",
     [](FILE* f, const DecodeSettings&) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<Y4mOutput>(f, false);
     },
     0, 0, nullptr},
    {"--alpha",
     [](FILE* f, const DecodeSettings&) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<Y4mOutput>(f, true);
     },
     MOVIE_ALPHA, VIDEO_ALPHA, "the video has no alpha plane"},
    {"--wav",
     [](FILE* f, const DecodeSettings& settings) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<WavOutput>(f, settings);
     },
     0, 0, nullptr},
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
  if (WantsPixels(arguments)) return RunPixelDecode(arguments);
  std::string path;
  struct Requested {
    const OutputOption* option;
    std::string path;
  };
  std::vector<Requested> requested;
  DecodeSettings settings;
  bool trackGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--track" || argument == "--track-id") {
      if (trackGiven) return UsageError(kDecodeCommand, "give one of --track and --track-id");
      uint32_t value = 0;
      if (i + 1 == arguments.size() || !ParseDecimal(arguments[++i], 0xFFFFFFFF, &value)) {
        return UsageError(kDecodeCommand, argument + " needs a number");
      }
      trackGiven = true;
      settings.byId = argument == "--track-id";
      (settings.byId ? settings.trackId : settings.track) = value;
      continue;
    }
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
    outputs.push_back(requested[i].option->make(out.file, settings));
    if (!outputs.back()->Begin(movie, &error)) return Fail(requested[i].path, error);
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
    const bool walked = WalkFrame(file.data() + start, image.index.Offset(i + 1) - start,
                                  header.trackCount, tracks.data(), &video) == nullptr;
    bool clean = walked;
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
    const DecodedFrame frame{i + 1, pictures[current].data(), alphas[current].data(),
                             walked ? &tracks : nullptr};
    for (size_t o = 0; o < outputs.size(); ++o) {
      if (!outputs[o]->Frame(frame, &error)) return Fail(requested[o].path, error);
    }
    progress.Update(i + 1);
  }
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (!outputs[o]->End(&error)) return Fail(requested[o].path, error);
    if (std::fflush(files[o].file) != 0) return Fail(requested[o].path, kWriteError);
  }
  return damaged == 0 ? 0 : 3;
}

}  // namespace

const Command kDecodeCommand = {
    "decode", "decode every frame of a video to standard media files",
    "Usage: vexa decode FILE [--y4m OUT.y4m] [--alpha ALPHA.y4m] [--wav OUT.wav [--track N |\n"
    "                   --track-id ID]]\n"
    "       vexa decode FILE --pixels CODE [--mode M] [--gray] [--swap] [--plain] [--whole]\n"
    "                        [--alpha] [-o OUT.raw] [--png 'OUT%05d.png']\n"
    "Decodes every frame of FILE in order into one or more outputs.\n\n"
    "  --y4m OUT.y4m      the pictures as YUV4MPEG2 (4:2:0, cropped to the picture size; a\n"
    "                     grayscale video has chroma 128)\n"
    "  --alpha ALPHA.y4m  the alpha plane as a gray YUV4MPEG2 of the same format (videos with\n"
    "                     alpha only)\n"
    "  --wav OUT.wav      a sound track as 16-bit PCM WAV at its stored rate and channels\n"
    "  --track N          the sound track by its place in the file (default 0)\n"
    "  --track-id ID      the sound track by its identifier\n\n"
    "  --pixels CODE      converts each frame as the player does into a buffer of pixel\n"
    "                     format CODE (1-15) at the output size, top-down, and appends the\n"
    "                     whole buffer to -o OUT.raw; only changed blocks are converted\n"
    "  --mode M           display option M (0-7) as the player applies it\n"
    "  --gray, --swap     grayscale; exchange red and blue (RGB) or the chroma samples (YUV)\n"
    "  --plain            the plain routines instead of the packed ones\n"
    "  --whole            convert the whole frame every time\n"
    "  --alpha            (with --pixels) decode the alpha plane for the alpha formats\n"
    "  --png PATTERN      each frame of an RGB code (1-12; 3 without --pixels) as a PNG file\n"
    "                     named by PATTERN with one %d for the frame number\n\n"
    "'-' writes to standard output. A damaged frame is reported on standard error with its\n"
    "number and decoding goes on to the end. With --pixels or --png a damaged frame shows\n"
    "what could be decoded, as in the player, and is not reported.\n\n"
    "Exit codes: 0 every frame decoded cleanly, 3 some frames were damaged, 1 the file cannot be\n"
    "read or is not a valid Vexa video (or an output cannot be written), 2 usage.\n",
    RunDecode};

}  // namespace vexa::tools
