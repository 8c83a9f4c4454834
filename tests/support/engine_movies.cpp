/*
 * Turns a short description of a video into the bytes of a whole movie file, and keeps such bytes
 * on disk while an object lives. The sound tracks are encoded first, because the frame loop then
 * hands packet n - 1 of each track to frame n, beside a video packet of flat planes. Tracks are
 * declared and their packets added in the same order, the tone or silent track before the extra
 * ones, since only the position ties a packet to its track.
 */
#include "support/engine_movies.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "encoder/audio_encoder.h"
#include "format/movie_file.h"
#include "support/movie_image.h"
#include "support/video_streams.h"
#include "video/video_frame.h"

namespace vexa::testing {

namespace {

// The chroma planes are constant, so frames differ in luma alone. They too are written with the
// luma stride, and only the Y plane gets a length word.
std::vector<uint8_t> FillPacket(const PlaneSetLayout& layout, uint32_t lumaStride, uint8_t luma) {
  const std::vector<uint8_t> y = FillPlane(layout.luma, lumaStride, 0, luma);
  const std::vector<uint8_t> cb = FillPlane(layout.chroma, lumaStride, 0, 100);
  const std::vector<uint8_t> cr = FillPlane(layout.chroma, lumaStride, 0, 150);
  return FramePacket(nullptr, y, true, &cb, &cr);
}

EncodedAudioTrack Tone(const EngineMovie& movie) {
  AudioTrackSettings settings;
  settings.rate = movie.soundRate;
  settings.channels = 1;
  settings.sixteenBit = movie.sixteenBit;
  // The sound lasts as long as the picture: 10 frames at 10/1 a second and 8000 Hz give 8000
  // samples. The 64-bit first factor keeps the products from overflowing 32 bits.
  const uint64_t frames =
      uint64_t{movie.frames} * movie.soundRate * movie.rateDenominator / movie.rateNumerator;
  std::vector<int16_t> samples(frames);
  for (uint64_t i = 0; i < frames; ++i) {
    // A step of 0.05 radians a sample is about 64 Hz at a rate of 8000.
    samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
  }
  EncodedAudioTrack track;
  EncodeAudioTrack(samples.data(), frames, settings, movie.rateNumerator, movie.rateDenominator,
                   movie.frames, &track);
  return track;
}

}  // namespace

std::vector<uint8_t> BuildEngineMovie(const EngineMovie& movie) {
  const PlaneSizes sizes = ComputePlaneSizes(movie.width, movie.height);
  const PlaneSetLayout layout =
      ComputePlaneSetLayout(movie.width, movie.height, sizes.lumaWidth, sizes.lumaHeight);
  TestMovie test;
  test.width = movie.width;
  test.height = movie.height;
  test.rateNumerator = movie.rateNumerator;
  test.rateDenominator = movie.rateDenominator;
  test.videoFlags = movie.videoFlags;
  EncodedAudioTrack sound;
  if (movie.sound) {
    sound = Tone(movie);
  } else if (movie.silentTrack) {
    sound.format = TRACK_RDFT | TRACK_16BIT | movie.soundRate;
    sound.bufferSize = 1024;
    // One empty packet a frame, because the frame loop reads packets[n - 1] for a silent track as
    // well.
    sound.packets.assign(movie.frames, {});
  }
  if (movie.sound || movie.silentTrack) {
    const uint32_t bufferSize = movie.trackBufferSize ? movie.trackBufferSize : sound.bufferSize;
    test.tracks.push_back({bufferSize, sound.format, movie.trackId});
  }
  std::vector<EncodedAudioTrack> more(movie.tracks.size());
  for (size_t t = 0; t < movie.tracks.size(); ++t) {
    const EngineTrack& track = movie.tracks[t];
    AudioTrackSettings settings;
    settings.rate = track.rate;
    settings.channels = track.channels;
    settings.sixteenBit = track.sixteenBit;
    // The count is per channel: 16000 interleaved stereo samples are 8000 frames. The channel
    // count must not be zero.
    EncodeAudioTrack(track.samples.data(), track.samples.size() / track.channels, settings,
                     movie.rateNumerator, movie.rateDenominator, movie.frames, &more[t]);
    test.tracks.push_back({more[t].bufferSize, more[t].format, track.id});
  }
  for (uint32_t n = 1; n <= movie.frames; ++n) {
    TestFrame frame;
    // Frame 1 gets 16 + 37 = 53 and frame 2 gets 90; the values repeat only after 200 frames.
    frame.video = FillPacket(layout, sizes.lumaWidth, FrameLuma(n));
    frame.video.resize(frame.video.size() + movie.padding, 0);
    frame.key = n == 1;
    if (movie.sound || movie.silentTrack) frame.trackPackets.push_back(sound.packets[n - 1]);
    for (const EncodedAudioTrack& track : more) frame.trackPackets.push_back(track.packets[n - 1]);
    test.frames.push_back(std::move(frame));
  }
  return BuildMovieImage(test);
}

TempFile::TempFile(const std::vector<uint8_t>& bytes) {
  char name[] = "/tmp/vexa_movie_XXXXXX";
  // mkstemp creates the file and writes the chosen name into the array. The handle is not needed,
  // as WriteFile opens the file again by its path.
  const int handle = ::mkstemp(name);
  if (handle >= 0) ::close(handle);
  path_ = name;
  WriteFile(path_, bytes);
}

TempFile::~TempFile() {
  ::unlink(path_.c_str());
}

}  // namespace vexa::testing
