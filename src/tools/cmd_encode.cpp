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
#include "media/wav.h"
#include "media/y4m.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/mapped_file.h"
#include "tools/progress.h"

namespace vexa::tools {

namespace {

constexpr const char* kTypeNames[10] = {
    "copy",      "scaled", "motion copy", "run",     "motion with residue",
    "intra DCT", "fill",   "inter DCT",   "pattern", "raw"};
constexpr const char* kBundleNames[kBundleCount] = {
    "block types", "scaled subtypes", "colours",  "pattern rows", "offsets x",
    "offsets y",   "intra DC",        "inter DC", "run lengths"};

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
    return reader.Open(file, error);
  }
  // Frames the rest of a regular file holds, or 0 when that cannot be told.
  uint32_t FramesLeft() const {
    struct stat st;
    const long at = std::ftell(file);
    if (at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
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
  return ParseDecimal(text, high, value) && *value >= low;
}

// 4:2:0 chroma of a 4:4:4 plane: the mean of each 2x2 square (of the samples there are).
std::vector<uint8_t> HalvePlane(const std::vector<uint8_t>& plane, uint32_t w, uint32_t h) {
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> half(size_t{cw} * ch);
  for (uint32_t y = 0; y < ch; ++y) {
    for (uint32_t x = 0; x < cw; ++x) {
      uint32_t sum = 0, count = 0;
      for (uint32_t j = 2 * y; j < std::min(2 * y + 2, h); ++j) {
        for (uint32_t i = 2 * x; i < std::min(2 * x + 2, w); ++i, ++count) sum += plane[j * w + i];
      }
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
  std::string path;
  uint32_t id;
  WavSound sound;
  EncodedAudioTrack track;
};

bool ReadSound(SoundInput* input, const AudioTrackSettings& base, std::string* error) {
  MappedFile file;
  if (!file.Open(input->path, error)) return false;
  *error = ReadWav(file.data(), file.size(), &input->sound);
  if (!error->empty()) return false;
  AudioTrackSettings settings = base;
  settings.rate = input->sound.rate;
  settings.channels = input->sound.channels;
  *error = CheckAudioTrackSettings(settings);
  return error->empty();
}

// Encodes the sound for videoFrames frames, cutting or padding it with silence to their length.
bool EncodeSound(SoundInput* input, const AudioTrackSettings& base, uint32_t rateNumerator,
                 uint32_t rateDenominator, uint32_t videoFrames, std::string* error) {
  WavSound& sound = input->sound;
  AudioTrackSettings settings = base;
  settings.rate = sound.rate;
  settings.channels = sound.channels;
  settings.sixteenBit = sound.bitsPerSample == 16;
  const uint64_t wanted =
      SoundFrameOfVideoFrame(videoFrames, sound.rate, rateNumerator, rateDenominator);
  if (sound.Frames() != wanted) {
    const double seconds = static_cast<double>(wanted) / sound.rate;
    std::fprintf(stderr, "vexa encode: %s: the sound is %s to the video's %.3f seconds\n",
                 input->path.c_str(), sound.Frames() > wanted ? "cut" : "padded with silence",
                 seconds);
    sound.samples.resize(wanted * sound.channels, 0);
  }
  *error = EncodeAudioTrack(sound.samples.data(), sound.Frames(), settings, rateNumerator,
                            rateDenominator, videoFrames, &input->track);
  return error->empty();
}

int RunEncode(const std::vector<std::string>& arguments) {
  const Command& command = kEncodeCommand;
  std::string inPath, outPath, alphaPath;
  VideoEncoderSettings settings;
  uint32_t displayOption = 0, rateNumerator = 0, rateDenominator = 0;
  bool stats = false;
  std::vector<SoundInput> sounds;
  std::vector<uint32_t> trackIds;
  AudioTrackSettings audio;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    const std::string value = hasValue ? arguments[i + 1] : "";
    auto needValue = [&]() {
      if (!hasValue) return false;
      ++i;
      return true;
    };
    if (a == "-o") {
      if (!needValue()) return UsageError(command, "-o needs a file name");
      outPath = value;
    } else if (a == "--quality") {
      if (!needValue() || !ParseNumber(value, 1, 100, &settings.quality)) {
        return UsageError(command, "--quality takes a number from 1 to 100");
      }
    } else if (a == "--keyint") {
      if (!needValue() || !ParseNumber(value, 1, 1u << 30, &settings.keyInterval)) {
        return UsageError(command, "--keyint takes a number of frames, at least 1");
      }
    } else if (a == "--rate") {
      const size_t slash = value.find('/');
      if (!needValue() || slash == std::string::npos ||
          !ParseNumber(value.substr(0, slash), 1, 0xFFFFFFFFu, &rateNumerator) ||
          !ParseNumber(value.substr(slash + 1), 1, 0xFFFFFFFFu, &rateDenominator)) {
        return UsageError(command, "--rate takes NUM/DEN, both at least 1");
      }
    } else if (a == "--revision") {
      if (!needValue() || value.size() != 1 || value[0] < 'f' || value[0] > 'i') {
        return UsageError(command, "--revision takes f, g, h or i");
      }
      settings.revision = value[0];
    } else if (a == "--alpha") {
      if (!needValue()) return UsageError(command, "--alpha needs a file name");
      alphaPath = value;
    } else if (a == "--gray") {
      settings.gray = true;
    } else if (a == "--display-option") {
      if (!needValue() || !ParseNumber(value, 0, 6, &displayOption)) {
        return UsageError(command, "--display-option takes a number from 0 to 6");
      }
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--wav") {
      if (!needValue()) return UsageError(command, "--wav needs a file name");
      sounds.push_back({value, static_cast<uint32_t>(sounds.size()), {}, {}});
    } else if (a == "--track-id") {
      uint32_t id = 0;
      if (!needValue() || !ParseNumber(value, 0, 0xFFFFFFFFu, &id)) {
        return UsageError(command, "--track-id takes a number");
      }
      trackIds.push_back(id);
    } else if (a == "--audio") {
      if (!needValue() || (value != "dct" && value != "rdft")) {
        return UsageError(command, "--audio takes dct or rdft");
      }
      audio.dct = value == "dct";
    } else if (a == "--audio-quality") {
      if (!needValue() || !ParseNumber(value, 1, 100, &audio.quality)) {
        return UsageError(command, "--audio-quality takes a number from 1 to 100");
      }
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return UsageError(command, "unknown option " + a);
    } else if (inPath.empty()) {
      inPath = a;
    } else {
      return UsageError(command, "more than one input file");
    }
  }
  if (inPath.empty()) return UsageError(command, "no input file");
  if (outPath.empty()) return UsageError(command, "no output file (-o)");
  if (trackIds.size() > sounds.size()) {
    return UsageError(command, "each --track-id belongs to a --wav before it");
  }
  for (size_t t = 0; t < trackIds.size(); ++t) sounds[t].id = trackIds[t];

  std::string error;
  for (SoundInput& sound : sounds) {
    if (!ReadSound(&sound, audio, &error)) return Fail(sound.path, error);
  }
  InputFile input, alpha;
  if (!input.Open(inPath, &error)) return Fail(inPath, error);
  const Y4mFormat& format = input.reader.format();
  if (!alphaPath.empty()) {
    if (!alpha.Open(alphaPath, &error)) return Fail(alphaPath, error);
    if (alpha.reader.format().width != format.width ||
        alpha.reader.format().height != format.height) {
      return Fail(alphaPath, "the alpha video's size differs from the video's");
    }
    settings.alpha = true;
  }
  settings.width = format.width;
  settings.height = format.height;
  VideoEncoder encoder(settings);
  ContainerSettings container;
  container.revision = settings.revision;
  container.width = format.width;
  container.height = format.height;
  container.rateNumerator = rateNumerator != 0 ? rateNumerator : format.rateNumerator;
  container.rateDenominator = rateNumerator != 0 ? rateDenominator : format.rateDenominator;
  container.videoFlags = encoder.headerFlags() | displayOption << MOVIE_DISPLAY_OPTION_SHIFT;

  const uint32_t cw = (format.width + 1) / 2, ch = (format.height + 1) / 2;
  const std::vector<uint8_t> gray(size_t{cw} * ch, 128);
  Progress progress(input.FramesLeft());
  // The video's packets are kept until its length is known, which the sound's packets need.
  std::vector<std::vector<uint8_t>> packets;
  std::vector<bool> keys;
  std::vector<uint8_t> planes[3], alphaPlanes[3], packet;
  while (input.reader.ReadFrame(planes, &error)) {
    SourcePicture picture{{planes[0].data(), planes[1].data(), planes[2].data()},
                          {format.width, cw, cw}};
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
      if (!alpha.reader.ReadFrame(alphaPlanes, &error)) {
        return Fail(alphaPath, error.empty() ? "the alpha video has fewer frames" : error);
      }
      picture.alpha = alphaPlanes[0].data();
      picture.alphaStride = format.width;
    }
    bool key = false;
    if (!encoder.EncodeFrame(picture, &packet, &key)) {
      return Fail(inPath, "frame " + std::to_string(packets.size() + 1) + " cannot be encoded");
    }
    packets.push_back(packet);
    keys.push_back(key);
    progress.Update(static_cast<uint32_t>(packets.size()));
  }
  if (!error.empty()) return Fail(inPath, error);
  if (packets.empty()) return Fail(inPath, "the video has no frames");

  const auto frames = static_cast<uint32_t>(packets.size());
  for (SoundInput& sound : sounds) {
    if (!EncodeSound(&sound, audio, container.rateNumerator, container.rateDenominator, frames,
                     &error)) {
      return Fail(sound.path, error);
    }
    container.tracks.push_back({sound.track.bufferSize, sound.track.format, sound.id});
  }
  ContainerWriter writer(container);
  for (uint32_t j = 0; j < frames; ++j) {
    std::vector<std::span<const uint8_t>> trackPackets;
    for (const SoundInput& sound : sounds) trackPackets.emplace_back(sound.track.packets[j]);
    if (!writer.AddFrame(trackPackets, packets[j], keys[j], &error)) return Fail(outPath, error);
  }
  if (!writer.FinishFile(outPath, &error)) return Fail(outPath, error);
  if (stats) PrintStats(encoder.stats());
  return 0;
}

}  // namespace

const Command kEncodeCommand = {
    "encode", "encode a YUV4MPEG2 video into a Vexa video",
    "Usage: vexa encode IN.y4m -o OUT.vxa [OPTIONS]\n"
    "Encodes every frame of IN.y4m ('-' for standard input): 4:2:0 (C420, C420jpeg,\n"
    "C420paldv, C420mpeg2), 4:4:4 (its chroma halved) or mono (gray chroma).\n\n"
    "  -o OUT.vxa             the video to write\n"
    "  --quality Q            1 (smallest) to 100 (best); default 50\n"
    "  --keyint N             a key frame at least every N frames (default 300); scene cuts\n"
    "                         are key frames too\n"
    "  --rate NUM/DEN         frames per second (default: the input's)\n"
    "  --revision f|g|h|i     the file revision (default i)\n"
    "  --alpha ALPHA.y4m      an alpha plane from the luma of a second video of the same size\n"
    "  --gray                 a grayscale video: no chroma planes\n"
    "  --display-option N     the video's default display option, 0 to 6\n"
    "  --stats                print the block types, the scaled subtypes and the bits of each\n"
    "                         bundle\n"
    "  --wav IN.wav           a sound track from an 8- or 16-bit PCM WAV, mono or stereo,\n"
    "                         4000-65535 Hz; give it again for more tracks. A sound longer or\n"
    "                         shorter than the video is cut or padded with silence.\n"
    "  --track-id N           the identifier of the track of the matching --wav (default: its\n"
    "                         place, from 0)\n"
    "  --audio dct|rdft       the sound transform (default rdft)\n"
    "  --audio-quality Q      1 (smallest) to 100 (best); default 50\n\n"
    "Exit codes: 0 done, 1 an input cannot be read or the video cannot be written, 2 usage.\n",
    RunEncode};

}  // namespace vexa::tools
