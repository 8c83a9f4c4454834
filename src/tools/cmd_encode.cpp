/*
 * Runs the encode command, which turns a YUV4MPEG2 video and optional WAV files into one movie.
 * The sounds are read and checked first, because a bad one should fail before the long video pass.
 * Pictures are then read one at a time, brought to 4:2:0 and encoded into packets held in memory.
 * Once the number of frames is known, each sound is fitted to that length and encoded into one
 * packet per video frame. ContainerWriter finally joins both kinds of packet, and Store puts the
 * result in place.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/audio_encoder.h"
#include "encoder/container_writer.h"
#include "encoder/video_encoder.h"
#include "format/movie_flags.h"
#include "media/output_file.h"
#include "media/wav.h"
#include "media/y4m.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/frame_range.h"
#include "tools/mapped_file.h"
#include "tools/progress.h"

namespace vexa::tools {

namespace {

// Indexed by block type, in step with the counters of VideoStats that PrintStats walks.
constexpr const char* kTypeNames[10] = {
    "copy",      "scaled", "motion copy", "run",     "motion with residue",
    "intra DCT", "fill",   "inter DCT",   "pattern", "raw"};
// Indexed by bundle number, so the order must match that of stats.bits.bundles.
constexpr const char* kBundleNames[kBundleCount] = {
    "block types", "scaled subtypes", "colours",  "pattern rows", "offsets x",
    "offsets y",   "intra DC",        "inter DC", "run lengths"};

// Owns the stream it opens, except standard input, which it leaves open. A copy would close the
// same file twice, so pass it by reference.
struct InputFile {
  FILE* file = nullptr;
  Y4mReader reader;
  ~InputFile() {
    if (file != nullptr && file != stdin) std::fclose(file);
  }
  bool Open(const std::string& path, std::string* error) {
    file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      *error = std::strerror(errno);
      return false;
    }
    // Reads the stream's header, so the file then stands at the first frame, where FramesLeft
    // measures from.
    return reader.Open(file, error);
  }
  // Frames the rest of a regular file holds, or 0 when that cannot be told.
  uint32_t FramesLeft() const {
    struct stat st;
    // On a pipe ftell fails with -1, and the test below then gives 0 for unknown.
    const long at = std::ftell(file);
    if (at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Counts a bare frame line plus all planes. A 4:2:0 picture of 320x240 takes 6 + 76800 + 2 *
    // 19200 = 115206 bytes. Frame lines with parameters are longer, so the result is an estimate,
    // good enough for the progress total it is used for.
    uint64_t frame = 6;  // "FRAME\n"
    for (uint32_t p = 0; p < Y4mPlaneCount(reader.format()); ++p) {
      uint32_t w, h;
      Y4mPlaneSize(reader.format(), p, &w, &h);
      frame += uint64_t{w} * h;
    }
    return static_cast<uint32_t>((static_cast<uint64_t>(st.st_size) - at) / frame);
  }
};

int Fail(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "vexa encode: %s: %s\n", path.c_str(), message.c_str());
  return 1;
}

bool ParseNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t* value) {
  // ParseDecimal checks the upper limit and stores the number before the lower limit is tested, so
  // value may have changed even when this returns false.
  return ParseDecimal(text, high, value) && *value >= low;
}

// 4:2:0 chroma of a 4:4:4 plane: the mean of each 2x2 square (of the samples there are).
std::vector<uint8_t> HalvePlane(const std::vector<uint8_t>& plane, uint32_t w, uint32_t h) {
  // Rounds up, so an odd width or height keeps its last column or row: 5 samples give 3.
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> half(size_t{cw} * ch);
  for (uint32_t y = 0; y < ch; ++y) {
    for (uint32_t x = 0; x < cw; ++x) {
      uint32_t sum = 0, count = 0;
      // The limits cut the square at the right and bottom edges, leaving two samples or one there.
      // At least one is left, since 2 * y is below h and 2 * x is below w, so count is not 0 in
      // the division.
      for (uint32_t j = 2 * y; j < std::min(2 * y + 2, h); ++j) {
        for (uint32_t i = 2 * x; i < std::min(2 * x + 2, w); ++i, ++count) sum += plane[j * w + i];
      }
      // Adding half the count rounds to nearest: 10, 11, 12, 12 sum to 45, and (45 + 2) / 4 gives
      // 11. An edge pair 7, 8 gives (15 + 1) / 2 = 8.
      half[size_t{y} * cw + x] = static_cast<uint8_t>((sum + count / 2) / count);
    }
  }
  return half;
}

void PrintStats(const VideoStats& stats) {
  std::printf("frames: %llu (%llu key frames)\nblock types:\n",
              static_cast<unsigned long long>(stats.frames),
              static_cast<unsigned long long>(stats.keyFrames));
  for (int t = 0; t < 10; ++t) {
    std::printf("  %d %-20s %llu\n", t, kTypeNames[t],
                static_cast<unsigned long long>(stats.types[t]));
  }
  std::printf("scaled subtypes:\n");
  // The subtypes share the names of the block types, and just these five are listed.
  for (int t : {3, 5, 6, 8, 9}) {
    std::printf("  %d %-20s %llu\n", t, kTypeNames[t],
                static_cast<unsigned long long>(stats.subtypes[t]));
  }
  std::printf("bits:\n  %-22s %llu\n", "trees", static_cast<unsigned long long>(stats.bits.trees));
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    std::printf("  %-22s %llu\n", kBundleNames[b],
                static_cast<unsigned long long>(stats.bits.bundles[b]));
  }
  std::printf("  %-22s %llu\n", "at the blocks",
              static_cast<unsigned long long>(stats.bits.blocks));
}

// One sound track asked for with --wav.
struct SoundInput {
  // Filled in stages: path and id while the options are read, sound by ReadSound, and track by
  // EncodeSound.
  std::string path;
  uint32_t id;
  WavSound sound;
  EncodedAudioTrack track;
};

bool ReadSound(SoundInput* input, const AudioTrackSettings& base, std::string* error) {
  // The mapping ends with this function, so what is needed later has to be in input->sound.
  MappedFile file;
  if (!file.Open(input->path, error)) return false;
  *error = ReadWav(file.data(), file.size(), &input->sound);
  // ReadWav, like the settings check below, returns its message as a string, and an empty one
  // means success.
  if (!error->empty()) return false;
  // A copy, because rate and channels differ from track to track while base holds the options
  // common to all. EncodeSound builds the same settings again for the encoding itself.
  AudioTrackSettings settings = base;
  settings.rate = input->sound.rate;
  settings.channels = input->sound.channels;
  *error = CheckAudioTrackSettings(settings);
  return error->empty();
}

// Encodes the sound of videoFrames frames from video frame first (counted from 0), cutting or
// padding it with silence to their length.
bool EncodeSound(SoundInput* input, const AudioTrackSettings& base, uint32_t rateNumerator,
                 uint32_t rateDenominator, uint32_t first, uint32_t videoFrames,
                 Progress* progress, std::string* error) {
  WavSound& sound = input->sound;
  AudioTrackSettings settings = base;
  settings.rate = sound.rate;
  settings.channels = sound.channels;
  // Tells the encoder the sample size of the source, which the WAV reader left as 8 or 16 bits.
  settings.sixteenBit = sound.bitsPerSample == 16;
  // Sound frames before the first wanted picture. At 44100 Hz and 25 pictures per second, first =
  // 25 skips 44100 of them, and 50 pictures want 88200.
  const uint64_t skipped = SoundFrameOfVideoFrame(first, sound.rate, rateNumerator, rateDenominator);
  // The end position less the start position, both counted from the beginning of the input, so
  // that the rounding matches the video's own timing even when the encoding starts later.
  const uint64_t wanted = SoundFrameOfVideoFrame(uint64_t{first} + videoFrames, sound.rate,
                                                 rateNumerator, rateDenominator) -
                          skipped;
  // Limited to what the sound has: if it ends before the first wanted picture, all of it goes and
  // the track becomes silence. Samples of the channels are interleaved, hence the factor channels.
  sound.samples.erase(sound.samples.begin(),
                      sound.samples.begin() +
                          static_cast<long>(std::min(skipped, sound.Frames()) * sound.channels));
  if (sound.Frames() != wanted) {
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.3f", static_cast<double>(wanted) / sound.rate);
    progress->Note("vexa encode: " + input->path + ": the sound is " +
                   (sound.Frames() > wanted ? "cut" : "padded with silence") + " to the video's " +
                   seconds + " seconds");
    // Serves both cases, since resize drops the surplus or appends zeros, which are silence.
    sound.samples.resize(wanted * sound.channels, 0);
  }
  *error = EncodeAudioTrack(sound.samples.data(), sound.Frames(), settings, rateNumerator,
                            rateDenominator, videoFrames, &input->track);
  return error->empty();
}

// Identifies the options in RunEncode's switch. The shared options have ids of their own, which
// come from the shared headers.
enum EncodeOption : int {
  kOut,
  kQuality,
  kKeyint,
  kRate,
  kRevision,
  kAlpha,
  kGray,
  kDisplayOption,
  kStats,
  kWav,
  kTrackId,
  kAudio,
  kAudioQuality
};

// A null last entry marks an option that takes no value, as with gray and stats.
constexpr OptionSpec kEncodeOptions[] = {{kOut, "output", 'o', "a file name"},
                                         {kQuality, "quality", 0, "a number"},
                                         {kKeyint, "keyint", 0, "a number"},
                                         {kRate, "rate", 0, "a rate"},
                                         {kRevision, "revision", 0, "a letter"},
                                         {kAlpha, "alpha", 0, "a file name"},
                                         {kGray, "gray", 0, nullptr},
                                         {kDisplayOption, "display-option", 0, "a number"},
                                         {kStats, "stats", 0, nullptr},
                                         {kWav, "wav", 0, "a file name"},
                                         {kTrackId, "track-id", 0, "a number"},
                                         {kAudio, "audio", 0, "dct or rdft"},
                                         {kAudioQuality, "audio-quality", 0, "a number"},
                                         VEXA_SHARED_OPTIONS};

// NUM/DEN or a whole NUM (meaning NUM/1).
bool ParseRate(const std::string& value, uint32_t* numerator, uint32_t* denominator) {
  // "30000/1001" gives 30000 and 1001, and "25" gives 25 and 1. A zero on either side is refused,
  // which lets RunEncode use a numerator of 0 to mean that no rate was given.
  const size_t slash = value.find('/');
  if (slash == std::string::npos) {
    *denominator = 1;
    return ParseNumber(value, 1, 0xFFFFFFFFu, numerator);
  }
  return ParseNumber(value.substr(0, slash), 1, 0xFFFFFFFFu, numerator) &&
         ParseNumber(value.substr(slash + 1), 1, 0xFFFFFFFFu, denominator);
}

// The Y4M header's tags that the video cannot keep, for one note; empty when there are none.
std::string DroppedTags(const Y4mFormat& format) {
  std::string tags;
  // Puts a comma before every tag but the first.
  const auto add = [&](const std::string& tag) { tags += (tags.empty() ? "" : ", ") + tag; };
  // 'p' is progressive and '?' unknown, so in neither case is there anything to lose.
  if (format.interlacing != 'p' && format.interlacing != '?') {
    add(std::string("interlacing (I") + format.interlacing + ")");
  }
  // Equal terms such as 1:1 mean square samples, which is what a player assumes without the tag.
  const bool square = format.aspectNumerator == format.aspectDenominator;
  if (!square && !(format.aspectNumerator == 0 && format.aspectDenominator == 0)) {
    add("aspect ratio (A" + std::to_string(format.aspectNumerator) + ":" +
        std::to_string(format.aspectDenominator) + ")");
  }
  // These two name where the chroma samples lie. The planes have the same size as in other 4:2:0
  // streams, so the pictures are used as they are and the siting alone is lost.
  if (format.colourSpace == "420paldv" || format.colourSpace == "420mpeg2") {
    add("chroma siting (C" + format.colourSpace + ")");
  }
  return tags;
}

// Writes the finished video to path, or to standard output for "-".
bool Store(ContainerWriter* writer, const std::string& path, std::string* error) {
  // Until Commit succeeds the output does not appear under its own name, so each early return
  // leaves the user without a half-written video.
  OutputFile out;
  if (!out.Open(path, error)) return false;
  if (out.IsStandardOutput()) {
    // The writer fills files by name, so standard output takes the whole image at once.
    std::vector<uint8_t> image;
    if (!writer->Finish(&image, error)) return false;
    if (std::fwrite(image.data(), 1, image.size(), stdout) != image.size()) {
      *error = std::string("cannot write to standard output (") + std::strerror(errno) + ")";
      return false;
    }
  } else if (!writer->FinishFile(out.temporaryPath(), error)) {
    // The message names the temporary file; the user knows the output by its own name.
    for (size_t at; (at = error->find(out.temporaryPath())) != std::string::npos;) {
      error->replace(at, out.temporaryPath().size(), path);
    }
    return false;
  }
  // Reached on both routes, so a failure that shows up only on completing the output is still
  // reported.
  return out.Commit(error);
}

// Stages run in a fixed order: options, path checks, sounds, pictures, sound encoding, container.
// Each failure returns at once, with usage errors kept apart from Fail's exit code 1.
int RunEncode(const std::vector<std::string>& arguments) {
  const Command& command = kEncodeCommand;
  Arguments given;
  if (const int code = ReadArguments(command, arguments, kEncodeOptions, &given); code >= 0) {
    return code;
  }
  std::string inPath, outPath, alphaPath;
  VideoEncoderSettings settings;
  // A rateNumerator of 0 stands for "not given", in which case the input's rate is used.
  uint32_t displayOption = 0, rateNumerator = 0, rateDenominator = 0;
  bool stats = false, quiet = false;
  FrameRange range;
  std::vector<SoundInput> sounds;
  std::vector<uint32_t> trackIds;
  AudioTrackSettings audio;
  std::string error;
  for (const GivenOption& o : given.options) {
    const std::string& value = o.value;
    switch (o.id()) {
      case kOut:
        outPath = value;
        break;
      case kQuality:
        if (!ParseNumber(value, 1, 100, &settings.quality)) {
          return UsageError(command, "--quality takes a number from 1 to 100");
        }
        break;
      case kKeyint:
        if (!ParseNumber(value, 1, 1u << 30, &settings.keyInterval)) {
          return UsageError(command, "--keyint takes a number of frames, at least 1");
        }
        break;
      case kRate:
        if (!ParseRate(value, &rateNumerator, &rateDenominator)) {
          return UsageError(command, "--rate takes NUM/DEN or NUM, each at least 1");
        }
        break;
      case kRevision:
        if (value.size() != 1 || value[0] < 'f' || value[0] > 'i') {
          return UsageError(command, "--revision takes f, g, h or i");
        }
        settings.revision = value[0];
        break;
      case kAlpha:
        alphaPath = value;
        break;
      case kGray:
        settings.gray = true;
        break;
      case kDisplayOption:
        if (!ParseNumber(value, 0, 6, &displayOption)) {
          return UsageError(command, "--display-option takes a number from 0 to 6");
        }
        break;
      case kStats:
        stats = true;
        break;
      case kWav:
        // The size is taken before the push, so the first sound gets identifier 0, the second 1,
        // and so on, unless a --track-id replaces it.
        sounds.push_back({value, static_cast<uint32_t>(sounds.size()), {}, {}});
        break;
      case kTrackId: {
        uint32_t id = 0;
        if (!ParseNumber(value, 0, 0xFFFFFFFFu, &id)) {
          return UsageError(command, "--track-id takes a number");
        }
        trackIds.push_back(id);
        break;
      }
      case kAudio:
        if (value != "dct" && value != "rdft") return UsageError(command, "--audio takes dct or rdft");
        audio.dct = value == "dct";
        break;
      case kAudioQuality:
        if (!ParseNumber(value, 1, 100, &audio.quality)) {
          return UsageError(command, "--audio-quality takes a number from 1 to 100");
        }
        break;
      case kQuietOption:
        quiet = true;
        break;
      default:
        // Leaves the range options to the shared reader, which also supplies the message for a bad
        // value.
        if (!ReadRangeOption(o, &range, &error)) return UsageError(command, error);
    }
  }
  if (given.operands.size() > 1) return UsageError(command, "more than one input file");
  if (given.operands.empty()) return UsageError(command, "no input file");
  inPath = given.operands[0];
  if (outPath.empty()) return UsageError(command, "no output file (-o)");
  if (trackIds.size() > sounds.size()) {
    return UsageError(command, "each --track-id belongs to a --wav before it");
  }
  // Pairs by order among each kind of option, not by neighbourhood: "--wav a --wav b --track-id 7"
  // gives 7 to a, while b keeps 1.
  for (size_t t = 0; t < trackIds.size(); ++t) sounds[t].id = trackIds[t];
  std::vector<std::string> inputs = {inPath};
  if (!alphaPath.empty()) inputs.push_back(alphaPath);
  for (const SoundInput& sound : sounds) inputs.push_back(sound.path);
  // Every input is compared with the output before anything is opened for writing.
  if (const std::string clash = CheckOutputPaths(inputs, {outPath}); !clash.empty()) {
    std::fprintf(stderr, "vexa encode: %s\n", clash.c_str());
    return 1;
  }

  // Uses the audio settings as they stand after all options, so --audio and --audio-quality apply
  // to all tracks wherever they appear.
  for (SoundInput& sound : sounds) {
    if (!ReadSound(&sound, audio, &error)) return Fail(sound.path, error);
  }
  InputFile input, alpha;
  if (!input.Open(inPath, &error)) return Fail(inPath, error);
  const Y4mFormat& format = input.reader.format();
  const uint32_t left = input.FramesLeft();
  // The total is what is left after the skipped frames, limited by --frames: 100 frames with
  // --start 11 make 90. It is 0 when the length is unknown or the start lies past the end.
  Progress progress(
      left < range.start ? 0 : std::min(left - (range.start - 1), range.count), quiet);
  if (const std::string tags = DroppedTags(format); !tags.empty()) {
    progress.Note("vexa encode: " + inPath + ": not kept: " + tags);
  }
  if (!alphaPath.empty()) {
    if (!alpha.Open(alphaPath, &error)) return Fail(alphaPath, error);
    // Only the size has to agree. The alpha video's rate and chroma format are not compared, as
    // just its luma is used.
    if (alpha.reader.format().width != format.width ||
        alpha.reader.format().height != format.height) {
      return Fail(alphaPath, "the alpha video's size differs from the video's");
    }
    settings.alpha = true;
  }
  settings.width = format.width;
  settings.height = format.height;
  // The encoder takes its settings here, so alpha and the picture size have to be set before this
  // line.
  VideoEncoder encoder(settings);
  ContainerSettings container;
  container.revision = settings.revision;
  container.width = format.width;
  container.height = format.height;
  // Both halves of the rate test the numerator, so they come from the same source and an option's
  // numerator is not paired with the input's denominator.
  container.rateNumerator = rateNumerator != 0 ? rateNumerator : format.rateNumerator;
  container.rateDenominator = rateNumerator != 0 ? rateDenominator : format.rateDenominator;
  container.videoFlags = encoder.headerFlags() | displayOption << MOVIE_DISPLAY_OPTION_SHIFT;

  const uint32_t cw = (format.width + 1) / 2, ch = (format.height + 1) / 2;
  // One neutral plane serves as both chroma planes of every picture of a mono input.
  const std::vector<uint8_t> gray(size_t{cw} * ch, 128);
  // The video's packets are kept until its length is known, which the sound's packets need.
  std::vector<std::vector<uint8_t>> packets;
  // Runs parallel to packets: entry j tells whether packet j is a key frame.
  std::vector<bool> keys;
  std::vector<uint8_t> planes[3], alphaPlanes[3], packet;
  uint32_t read = 0;  // frames of the input read
  // The count is tested first, so no frame is read beyond the last one wanted. ReadFrame returns
  // false both at the end and on a failure; error is empty in the first case, which is checked
  // after the loop.
  while (packets.size() < range.count && input.reader.ReadFrame(planes, &error)) {
    ++read;
    // Read in step with the video, skipped frames included, so that the planes of one picture
    // belong together. An alpha video that runs out first is an error, while extra frames at its
    // end are not read.
    if (settings.alpha && !alpha.reader.ReadFrame(alphaPlanes, &error)) {
      return Fail(alphaPath, error.empty() ? "the alpha video has fewer frames" : error);
    }
    // Skipped frames do not reach the encoder, so the first one it sees is the first of the range.
    if (read < range.start) continue;
    // Assumes 4:2:0 at first. The branches below replace the chroma pointers for mono and 4:4:4,
    // whose planes do not fit the stride cw.
    SourcePicture picture{{planes[0].data(), planes[1].data(), planes[2].data()},
                          {format.width, cw, cw}};
    // Declared outside the branch because picture points into these buffers until EncodeFrame
    // returns.
    std::vector<uint8_t> halves[2];
    if (format.colourSpace == "mono") {
      picture.planes[1] = picture.planes[2] = gray.data();
    } else if (format.colourSpace == "444") {
      for (int c = 0; c < 2; ++c) {
        halves[c] = HalvePlane(planes[c + 1], format.width, format.height);
        picture.planes[c + 1] = halves[c].data();
      }
    }
    if (settings.alpha) {
      picture.alpha = alphaPlanes[0].data();
      picture.alphaStride = format.width;
    }
    bool key = false;
    if (!encoder.EncodeFrame(picture, &packet, &key)) {
      return Fail(inPath, "frame " + std::to_string(packets.size() + 1) + " cannot be encoded");
    }
    // Copied, since the same packet buffer is passed to the encoder again for the next frame.
    packets.push_back(packet);
    keys.push_back(key);
    progress.Update(static_cast<uint32_t>(packets.size()));
  }
  // The order of these tests matters: a read failure comes first, then an empty video, and last a
  // start beyond the final frame, for which CheckRange words the message from the number of frames
  // read.
  if (!error.empty()) return Fail(inPath, error);
  if (read == 0) return Fail(inPath, "the video has no frames");
  if (packets.empty()) return Fail(inPath, CheckRange(range, read));

  const auto frames = static_cast<uint32_t>(packets.size());
  for (SoundInput& sound : sounds) {
    // The range start turns into a count from 0, so the sound begins at the same instant as the
    // first encoded picture. The container's rate is used, so a --rate option also changes how
    // much sound is kept.
    if (!EncodeSound(&sound, audio, container.rateNumerator, container.rateDenominator,
                     range.start - 1, frames, &progress, &error)) {
      return Fail(sound.path, error);
    }
    // The tracks are listed in the order of sounds, and the packets of each frame below must
    // follow that same order.
    container.tracks.push_back({sound.track.bufferSize, sound.track.format, sound.id});
  }
  ContainerWriter writer(container);
  for (uint32_t j = 0; j < frames; ++j) {
    std::vector<std::span<const uint8_t>> trackPackets;
    // These are views and not copies, so sounds must stay unchanged until AddFrame has returned.
    // Packet j exists because EncodeSound was asked for exactly frames packets' worth of video.
    for (const SoundInput& sound : sounds) trackPackets.emplace_back(sound.track.packets[j]);
    if (!writer.AddFrame(trackPackets, packets[j], keys[j], &error)) return Fail(outPath, error);
  }
  if (!Store(&writer, outPath, &error)) return Fail(outPath, error);
  // Printed only after the video has been stored, so a failed run shows no statistics.
  if (stats) PrintStats(encoder.stats());
  return 0;
}

}  // namespace

const Command kEncodeCommand = {
    "encode", "encode a YUV4MPEG2 video into a Vexa video",
    "Usage: vexa encode IN.y4m -o OUT.vxa [OPTIONS]\n"
    "Encodes every frame of IN.y4m ('-' for standard input): 4:2:0 (C420, C420jpeg,\n"
    "C420paldv, C420mpeg2), 4:4:4 (its chroma halved) or mono (gray chroma). Interlacing,\n"
    "aspect ratio and chroma siting are not kept (a note says so).\n\n"
    "  -o OUT.vxa             the video to write ('-' for standard output); it appears only\n"
    "                         once it is complete, and may not be one of the inputs\n"
    "  --quality Q            1 (smallest) to 100 (best); default 50\n"
    "  --keyint N             a key frame at least every N frames (default 300); scene cuts\n"
    "                         are key frames too\n"
    "  --rate NUM/DEN         frames per second (default: the input's); NUM alone is NUM/1\n"
    "  --revision f|g|h|i     the file revision (default i)\n"
    "  --alpha ALPHA.y4m      an alpha plane from the luma of a second video of the same size\n"
    "  --gray                 a grayscale video: no chroma planes\n"
    "  --display-option N     the video's default display option, 0 to 6\n"
    "  --stats                print the block types, the scaled subtypes and the bits of each\n"
    "                         bundle\n"
    "  --wav IN.wav           a sound track from a WAV file, mono or stereo, 4000-65535 Hz:\n"
    "                         8-bit PCM stays 8-bit, every other sample format (16-, 24- and\n"
    "                         32-bit PCM, float, A-law, u-law, ...) becomes 16-bit; give it\n"
    "                         again for more tracks. A sound longer or shorter than the video\n"
    "                         is cut or padded with silence.\n"
    "  --track-id N           the identifier of the track of the matching --wav (default: its\n"
    "                         place, from 0)\n"
    "  --audio dct|rdft       the sound transform (default rdft)\n"
    "  --audio-quality Q      1 (smallest) to 100 (best); default 50\n"
    "  --start N              begin at input frame N, counted from 1 (default 1); the sound\n"
    "                         starts there too\n"
    "  --frames N             encode at most N frames\n"
    "  -q, --quiet            no progress bar and no notes\n\n"
    "Exit codes: 0 done, 1 an input cannot be read or the video cannot be written, 2 usage.\n",
    RunEncode};

}  // namespace vexa::tools
