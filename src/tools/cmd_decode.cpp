
/*
 * Runs the decode command: it parses the options, maps the movie file, and feeds each decoded
 * frame in file order to a list of outputs, one per output option. Y4mOutput writes pictures or
 * the alpha plane as they arrive, while WavOutput gathers one track's sound in memory and writes
 * it at the end. RunDecode calls Begin on an output before its first Frame, End on all outputs
 * after the last frame, and commits the files after that. A request for pixel conversion is handed
 * to RunPixelDecode before any of this. Damaged frames do not stop the run; they are counted and
 * change the exit code to 3.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_packet.h"
#include "encoder/audio_encoder.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "media/output_file.h"
#include "media/wav.h"
#include "media/y4m.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/decode_pixels.h"
#include "tools/frame_range.h"
#include "tools/mapped_file.h"
#include "tools/progress.h"
#include "video/frame_decoder.h"
#include "video/video_frame.h"

namespace vexa::tools {

namespace {

// What every output sees of the movie, once.
struct DecodedMovie {
  // Points at RunDecode's own image, which outlives the outputs, so they may keep a copy of this
  // struct.
  const MovieImage* image;
  PlaneSetLayout layout;
  // The union of the file's revision flags, the grayscale flag and what each requested output
  // needs. It is complete before any Begin runs, and the same value steers the decoder.
  uint32_t movieFlags;
};

// One frame as decoded: its number (from 1), whether it is in the range asked for (the frames
// before it are read only for the sound decoder's sake), the current picture and alpha plane,
// and the frame's sound-track packets (null when they run past the frame). An output that finds
// the frame's sound damaged sets soundDamaged.
struct DecodedFrame {
  uint32_t number;
  bool inRange;
  const uint8_t* picture;
  const uint8_t* alpha;
  const std::vector<TrackPacket>* tracks;
  // Points at a variable of the current loop pass, so it may be written during the Frame call and
  // must not be kept after it.
  bool* soundDamaged;
};

// Settings that options other than the outputs give.
struct DecodeSettings {
  uint32_t track = 0;  // by index in the file
  // With neither track option given, byId stays false and track stays 0, which selects the first
  // track.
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
  // Called once after the last frame. The default suits outputs that have already written
  // everything in Frame.
  virtual bool End(std::string*) { return true; }
};

// Reads errno, so call it straight after the failed write, before another library call can change
// it.
std::string WriteError() {
  return std::string("cannot write the output (") + std::strerror(errno) + ")";
}

// The picture, or the alpha plane as a gray picture, as YUV4MPEG2.
class Y4mOutput : public DecodeOutput {
 public:
  Y4mOutput(FILE* file, bool alpha) : file_(file), alpha_(alpha) {}
  bool Begin(const DecodedMovie& movie, std::string* error) override {
    const MovieHeader& header = movie.image->header;
    // Kept because Frame needs the layout and flags, which are given only here.
    movie_ = movie;
    format_.width = header.width;
    format_.height = header.height;
    format_.rateNumerator = header.rateNumerator;
    format_.rateDenominator = header.rateDenominator;
    // The header goes out here, before any frame, so a run whose range yields no complete frame
    // still leaves a stream with a valid format line.
    if (WriteY4mHeader(file_, format_)) return true;
    *error = WriteError();
    return false;
  }
  bool Frame(const DecodedFrame& frame, std::string* error) override {
    // Frames before the range arrive for the sound decoder's sake, and their pictures may not be
    // decoded at all, so nothing is written for them.
    if (!frame.inRange) return true;
    const PlaneSetLayout& layout = movie_.layout;
    // Each entry is data, stride and the value that stands in where data is null. The chroma
    // entries start as constant 128, which is neutral gray, and the alpha output and grayscale
    // videos leave them that way.
    Y4mPlane planes[3] = {
        {frame.picture, layout.luma.stride, 0}, {nullptr, 0, 128}, {nullptr, 0, 128}};
    if (alpha_) {
      planes[0].data = frame.alpha;
    } else if ((movie_.movieFlags & MOVIE_GRAYSCALE) == 0) {
      // The first chroma plane is Cr, except in the revisions whose copies exchange them.
      const bool firstIsCb = (movie_.movieFlags & MOVIE_REV_BEFORE_H) != 0;
      for (int c = 0; c < 2; ++c) {
        // Y4M wants Cb in plane 1 and Cr in plane 2. With firstIsCb false, c = 0 compares true
        // with false and goes to plane 2, and c = 1 goes to plane 1. With firstIsCb true, the
        // order is kept: 0 to 1 and 1 to 2.
        const int y4mPlane = (c == 0) == firstIsCb ? 1 : 2;
        planes[y4mPlane] = {frame.picture + layout.chromaOffset[c], layout.chroma.stride, 0};
      }
    }
    if (WriteY4mFrame(file_, format_, planes)) return true;
    *error = WriteError();
    return false;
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
  // The output owns the decoder. When Begin fails before creating it, this still runs with
  // decoder_ null.
  ~WavOutput() override { DestroyAudioDecoder(decoder_); }

  bool Begin(const DecodedMovie& movie, std::string* error) override {
    const MovieImage& image = *movie.image;
    const uint32_t count = image.header.trackCount;
    track_ = settings_.track;
    if (settings_.byId) {
      // Stops at the first track whose identifier matches, so a duplicate identifier selects the
      // earlier track. Without a match track_ ends equal to count, which the bounds check below
      // reports.
      for (track_ = 0; track_ < count && TrackTableEntry(image, 2, track_) != settings_.trackId;) {
        ++track_;
      }
    }
    // Covers an index too large, an identifier not found and a video without sound in one test.
    // With two tracks, --track 2 fails because places count from 0. After this, track_ is a valid
    // index into every frame's packet list.
    if (track_ >= count) {
      *error = count == 0       ? "the video has no sound tracks"
               : settings_.byId ? "no sound track has id " + std::to_string(settings_.trackId)
                                : "the video has only " + std::to_string(count) + " sound tracks";
      return false;
    }
    const uint32_t format = TrackTableEntry(image, 1, track_);
    // A track must name at least one of the two transforms. If both bits are set, the choice made
    // at CreateAudioDecoder below goes to RDFT.
    if ((format & (TRACK_DCT | TRACK_RDFT)) == 0) {
      *error = "sound track " + std::to_string(track_) + " carries no playable sound";
      return false;
    }
    rate_ = format & TRACK_RATE;
    // The rate is needed both for the WAV header and for working out the length of silence, so 0
    // is refused before a decoder is made.
    if (rate_ == 0) {
      *error = "sound track " + std::to_string(track_) + " has a sample rate of 0";
      return false;
    }
    channels_ = (format & TRACK_STEREO) ? 2 : 1;
    rateNumerator_ = image.header.rateNumerator;
    rateDenominator_ = image.header.rateDenominator;
    decoder_ = CreateAudioDecoder(rate_, channels_, (format & TRACK_RDFT) ? 0 : 1);
    if (decoder_ == nullptr) {
      *error = "cannot decode sound track " + std::to_string(track_);
      return false;
    }
    return true;
  }
  // Appends the frame's sound to pcm_, puts silence in place of a damaged packet, and then takes
  // everything back if the frame lies before the range. It reports damage through the frame and
  // not through its return value, so bad sound does not end the run.
  bool Frame(const DecodedFrame& frame, std::string*) override {
    bool sound = false;
    // The length to return to. Both the damage path and the out-of-range path cut pcm_ back to it.
    const size_t before = pcm_.size();
    // When the frame could not be split into packets, tracks is null and sound stays false, so the
    // frame is treated as damaged sound.
    if (frame.tracks != nullptr) {
      const TrackPacket& packet = (*frame.tracks)[track_];
      // An empty packet is not damage: it adds no samples and no silence.
      if (packet.length == 0) return true;
      // Every packet goes through the decoder, which carries state from one to the next; only
      // the range's sound is kept.
      DecodeAudioPacket(
          decoder_, packet.data, packet.length,
          [](void* context, const uint8_t* bytes, uint32_t count) {
            // The decoder may deliver a packet's sound in pieces, so the callback appends. The
            // context is the &pcm_ passed below.
            auto* pcm = static_cast<std::vector<uint8_t>*>(context);
            pcm->insert(pcm->end(), bytes, bytes + count);
          },
          &pcm_, &sound);
    }
    if (!sound) {
      // The frame's own span as silence keeps the sound after it in step with the pictures.
      pcm_.resize(before);
      // SpanBytes counts frames from 0, while frame.number counts from 1.
      pcm_.resize(before + SpanBytes(frame.number - 1), 0);
      if (frame.inRange) *frame.soundDamaged = true;
    }
    // Decoding still had to happen for the decoder's carried state, but the result, silence
    // included, is not wanted.
    if (!frame.inRange) pcm_.resize(before);
    return true;
  }
  // Builds the whole WAV in memory, since its length is known only now, and writes it in one go.
  bool End(std::string* error) override {
    std::vector<int16_t> samples(pcm_.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      // Joins low byte and high byte whatever the host's byte order: 0x34, 0x12 gives 0x1234, and
      // 0xFF, 0xFF gives 65535, which the cast turns into -1.
      samples[i] = static_cast<int16_t>(pcm_[2 * i] | pcm_[2 * i + 1] << 8);
    }
    std::vector<uint8_t> image;
    *error = BuildWav(rate_, channels_, 16, samples.data(), samples.size(), &image);
    // BuildWav returns its message as a string, and an empty one means success.
    if (!error->empty()) return false;
    if (std::fwrite(image.data(), 1, image.size(), file_) == image.size()) return true;
    *error = WriteError();
    return false;
  }

 private:
  // Bytes of 16-bit sound in frame j's time span, at most kMostSpanBytes.
  uint64_t SpanBytes(uint32_t j) const {
    // Taken as the difference of two positions counted from the start of the movie, so that the
    // spans of neighbouring frames join exactly and rounding does not build up over a long run of
    // them.
    const uint64_t frames =
        SoundFrameOfVideoFrame(uint64_t{j} + 1, rate_, rateNumerator_, rateDenominator_) -
        SoundFrameOfVideoFrame(j, rate_, rateNumerator_, rateDenominator_);
    // The limit is in sound frames, 1048576 / 4 = 262144. For stereo that makes 262144 * 2 * 2 =
    // 1048576 bytes, and for mono half as much.
    return std::min<uint64_t>(frames, kMostSpanBytes / 4) * 2 * channels_;
  }

  // Far more than a real frame's span (six seconds of 44100 Hz stereo), so that a damaged
  // frame rate cannot make a damaged packet's silence fill the disk.
  static constexpr uint64_t kMostSpanBytes = 1 << 20;

  FILE* file_;
  DecodeSettings settings_;
  uint32_t track_ = 0;
  uint32_t rate_ = 0, channels_ = 0;
  uint32_t rateNumerator_ = 0, rateDenominator_ = 0;
  AudioDecoder* decoder_ = nullptr;
  // Holds all of the range's sound until End, so memory use grows with the length of the range.
  std::vector<uint8_t> pcm_;  // little-endian 16-bit samples
};

// Ties an output option to the class that serves it. RunDecode reads the flags before it opens any
// file and calls make once per use of the option.
struct OptionOutput {
  // The FILE stays owned by the caller's OutputFile; the output made here only writes to it.
  std::unique_ptr<DecodeOutput> (*make)(FILE* file, const DecodeSettings& settings);
  uint32_t movieFlags;      // what the decode must do for it
  uint32_t needVideoFlags;  // what the video must have for it, else the message
  // Null where needVideoFlags is 0, because the test against the video's flags cannot fail then.
  const char* missing;
};

// By option id: kY4m, kAlpha, kWav.
const OptionOutput kOutputOptions[] = {
    {[](FILE* f, const DecodeSettings&) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<Y4mOutput>(f, false);
     },
     0, 0, nullptr},
    {[](FILE* f, const DecodeSettings&) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<Y4mOutput>(f, true);
     },
     MOVIE_ALPHA, VIDEO_ALPHA, "the video has no alpha plane"},
    {[](FILE* f, const DecodeSettings& settings) -> std::unique_ptr<DecodeOutput> {
       return std::make_unique<WavOutput>(f, settings);
     },
     0, 0, nullptr},
};

// The largest picture the command decodes.
constexpr uint64_t kLargestDecodeBytes = uint64_t{1} << 30;

// Returns the exit code 1, so that callers can print and leave in one statement.
int Fail(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "vexa decode: %s: %s\n", path.c_str(), message.c_str());
  return 1;
}

// The first three values are also indexes into kOutputOptions, so a new output has to be placed at
// the same position in both.
enum DecodeOption : int { kY4m, kAlpha, kWav, kTrack, kTrackId };

constexpr OptionSpec kDecodeOptions[] = {
    {kY4m, "y4m", 0, "a file name"},       {kAlpha, "alpha", 0, "a file name"},
    {kWav, "wav", 0, "a file name"},       {kTrack, "track", 0, "a number"},
    {kTrackId, "track-id", 0, "a number"}, VEXA_SHARED_OPTIONS};

// An output the command line asks for.
struct Requested {
  const OptionOutput* option;
  std::string path;
};

// Checks the command line first, then the movie, and only then opens outputs, so that a wrong
// option or an unsuitable video leaves no output file behind.
int RunDecode(const std::vector<std::string>& arguments) {
  if (WantsPixels(arguments)) return RunPixelDecode(arguments);
  Arguments given;
  // A result of 0 or more is an exit code to return at once; a negative one means the command goes
  // on.
  if (const int code = ReadArguments(kDecodeCommand, arguments, kDecodeOptions, &given);
      code >= 0) {
    return code;
  }
  std::vector<Requested> requested;
  DecodeSettings settings;
  FrameRange range;
  bool trackGiven = false, quiet = false;
  std::string error;
  for (const GivenOption& o : given.options) {
    switch (o.id()) {
      case kTrack:
      case kTrackId: {
        // One flag serves both options, so giving the same one twice is refused as well.
        if (trackGiven) return UsageError(kDecodeCommand, "give one of --track and --track-id");
        uint32_t value = 0;
        if (!ParseDecimal(o.value, 0xFFFFFFFF, &value)) {
          return UsageError(kDecodeCommand, o.Name() + " needs a number");
        }
        trackGiven = true;
        settings.byId = o.id() == kTrackId;
        (settings.byId ? settings.trackId : settings.track) = value;
        break;
      }
      case kStartOption:
      case kFramesOption:
        if (!ReadRangeOption(o, &range, &error)) return UsageError(kDecodeCommand, error);
        break;
      case kQuietOption:
        quiet = true;
        break;
      default:
        // Every id without a case above lands here and is used as an index into kOutputOptions. A
        // new option that is not an output needs its own case, or it would read past the table.
        requested.push_back({&kOutputOptions[o.id()], o.value});
    }
  }
  if (given.operands.empty()) return UsageError(kDecodeCommand, "no file given");
  if (given.operands.size() > 1) {
    return UsageError(kDecodeCommand, "unexpected argument '" + given.operands[1] + "'");
  }
  const std::string& path = given.operands[0];
  if (requested.empty()) return UsageError(kDecodeCommand, "no output given");
  // Two outputs on standard output would mix their bytes, so at most one may be named '-'.
  int toStandardOutput = 0;
  std::vector<std::string> outputPaths;
  for (const Requested& r : requested) {
    toStandardOutput += r.path == "-" ? 1 : 0;
    outputPaths.push_back(r.path);
  }
  if (toStandardOutput > 1) return UsageError(kDecodeCommand, "only one output can be '-'");
  if (const std::string clash = CheckOutputPaths({path}, outputPaths); !clash.empty()) {
    std::fprintf(stderr, "vexa decode: %s\n", clash.c_str());
    return 1;
  }

  // The frame loop reads straight from this mapping, so it has to stay open until the outputs are
  // done.
  MappedFile file;
  MovieImage image;
  if (!file.Open(path, &error)) return Fail(path, error);
  // Returns null when the file is acceptable and a message otherwise. On success image holds the
  // header and the frame index used from here on.
  if (const char* message = CheckMovieImage(file.data(), file.size(), &image)) {
    return Fail(path, message);
  }
  const MovieHeader& header = image.header;
  if (const std::string outside = CheckRange(range, header.frameCount); !outside.empty()) {
    return Fail(path, outside);
  }
  // Checked before any size is worked out from it, so that nothing large is allocated.
  if (PictureBytes(header.width, header.height) > kLargestDecodeBytes) {
    return Fail(path, "the picture is too large");
  }
  const PlaneSizes sizes = ComputePlaneSizes(header.width, header.height);
  DecodedMovie movie{
      &image, ComputePlaneSetLayout(header.width, header.height, sizes.lumaWidth, sizes.lumaHeight),
      RevisionFlags(header)};
  if (header.videoFlags & VIDEO_GRAYSCALE) movie.movieFlags |= MOVIE_GRAYSCALE;
  for (const Requested& r : requested) {
    // All needed bits must be present, not just one of them. Asking for --alpha on a video without
    // an alpha plane ends here, before any file is created.
    if ((header.videoFlags & r.option->needVideoFlags) != r.option->needVideoFlags) {
      return Fail(path, r.option->missing);
    }
    movie.movieFlags |= r.option->movieFlags;
  }

  // Declared before outputs so that it is destroyed after them, since each output holds a FILE
  // pointer that belongs to its entry here. Entry i of requested, files and outputs belong
  // together.
  std::vector<OutputFile> files(requested.size());
  std::vector<std::unique_ptr<DecodeOutput>> outputs;
  for (size_t i = 0; i < requested.size(); ++i) {
    if (!files[i].Open(requested[i].path, &error)) return Fail(requested[i].path, error);
    outputs.push_back(requested[i].option->make(files[i].file(), settings));
    if (!outputs.back()->Begin(movie, &error)) return Fail(requested[i].path, error);
  }

  // The pictures start zeroed so that the output is the same on every run.
  FrameDecoder decoder(header.width, header.height, sizes.lumaWidth, sizes.lumaHeight,
                       (movie.movieFlags & MOVIE_ALPHA) != 0);
  // One slot per track, refilled by WalkFrame for every frame. Outputs see it through DecodedFrame
  // during the call.
  std::vector<TrackPacket> tracks(header.trackCount);
  // Decoding starts at the key frame at or before the range, whose picture stands alone.
  const uint32_t end = range.End(header.frameCount);
  // Works on indexes from 0, hence start - 1.
  const uint32_t key = KeyFrameAtOrBefore(image.index, range.start - 1);
  uint32_t damaged = 0;
  Progress progress(end - range.start, quiet);
  // A file cut short is decoded up to the cut.
  for (uint32_t i = 0; i + 1 < end && i < image.completeFrames; ++i) {
    const uint32_t start = image.index.Offset(i);
    TrackPacket video;
    // Splits the frame's bytes, bounded by the next frame's offset, into track packets and the
    // video packet. Null means it succeeded; otherwise neither kind of packet is used.
    const bool walked = WalkFrame(file.data() + start, image.index.Offset(i + 1) - start,
                                  header.trackCount, tracks.data(), &video) == nullptr;
    const bool inRange = range.Contains(i + 1);
    bool videoDamaged = false;
    if (i >= key) {
      bool clean = walked;
      if (clean) {  // else the frame keeps the last picture
        std::fill(decoder.map.begin(), decoder.map.end(), 0);
        clean = decoder.Decode(video.data, video.length, image.index.IsKeyFrame(i) ? 1 : 0,
                               movie.movieFlags, header.videoFlags);
      }
      videoDamaged = !clean;
    }
    bool soundDamaged = false;
    // Built after Decode, so that current selects the picture as that call left it. If the frame
    // could not be walked, Decode was not called and the last picture is shown again.
    const DecodedFrame frame{i + 1,
                             inRange,
                             decoder.pictures[decoder.current].data(),
                             decoder.alphas[decoder.current].data(),
                             walked ? &tracks : nullptr,
                             &soundDamaged};
    for (size_t o = 0; o < outputs.size(); ++o) {
      if (!outputs[o]->Frame(frame, &error)) return Fail(requested[o].path, error);
    }
    // Damage before the range is neither counted nor reported. A frame with both picture and sound
    // damaged counts once.
    if ((videoDamaged || soundDamaged) && inRange) {
      ++damaged;
      progress.Say("vexa decode: frame " + std::to_string(i + 1) + " is damaged");
    }
    // The number of wanted frames done: with start 10, index 9 gives 1.
    if (inRange) progress.Update(i + 2 - range.start);
  }
  // True when a wanted frame lies past the cut. With 7 complete frames and end 11, frames 1 to 7
  // went through the loop and the message names frame 8. The missing frames together add one to
  // damaged.
  if (image.completeFrames + 1 < end) {
    ++damaged;
    progress.Say("vexa decode: stopped at frame " + std::to_string(image.completeFrames + 1) +
                 ": the file ends early");
  }
  // Every End runs before the first Commit, so a failure while finishing one output keeps all of
  // them from being put in place.
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (!outputs[o]->End(&error)) return Fail(requested[o].path, error);
  }
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (!files[o].Commit(&error)) return Fail(requested[o].path, error);
  }
  return damaged == 0 ? 0 : 3;
}

}  // namespace

const Command kDecodeCommand = {
    "decode", "decode every frame of a video to standard media files",
    "Usage: vexa decode FILE [--y4m OUT.y4m] [--alpha ALPHA.y4m] [--wav OUT.wav [--track N |\n"
    "                   --track-id ID]] [--start N] [--frames N] [-q]\n"
    "       vexa decode FILE --pixels CODE [--mode M] [--gray] [--swap] [--plain] [--whole]\n"
    "                        [--alpha] [-o OUT.raw] [--png 'OUT%05d.png'] [--start N]\n"
    "                        [--frames N] [-q]\n"
    "Decodes every frame of FILE ('-' for standard input) in order into one or more outputs.\n\n"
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
    "  --start N          begin at frame N, counted from 1 (default 1), decoding from the key\n"
    "                     frame at or before it\n"
    "  --frames N         write at most N frames (and their sound)\n"
    "  -q, --quiet        no progress bar\n\n"
    "'-' writes to standard output. Each output file appears only once it is complete, and an\n"
    "output may not be the input file. A damaged frame is reported on standard error with its\n"
    "number and decoding goes on to the end; damaged sound is written as silence of the\n"
    "frame's span. With --pixels or --png a damaged frame shows what could be decoded, as in\n"
    "the player. A file that ends early is decoded up to the first frame it cuts.\n\n"
    "Exit codes: 0 every frame decoded cleanly, 3 some frames were damaged or missing, 1 the\n"
    "file cannot be read or is not a valid Vexa video (or an output cannot be written), 2 usage.\n",
    RunDecode};

}  // namespace vexa::tools
