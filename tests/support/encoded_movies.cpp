/*
 * Builds a small synthetic movie in memory: computed moving pictures with alpha, an optional tone,
 * and a container around both. The sound is encoded in full first, because the container settings
 * need the track's buffer size and format. Then each frame is drawn, encoded and written together
 * with the sound packet of the same index.
 */
#include "support/encoded_movies.h"

#include <cmath>
#include <span>
#include <string>

#include "encoder/container_writer.h"
#include "encoder/video_encoder.h"

namespace vexa::testing {

namespace {

struct Planes {
  std::vector<uint8_t> y, cb, cr, alpha;
};

Planes MakePicture(const EncodedMovieSpec& spec, uint32_t f) {
  // Chroma planes are half size, rounded up, so an odd width of 33 gives 17.
  const uint32_t w = spec.width, h = spec.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  Planes p{std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{cw} * ch),
           std::vector<uint8_t>(size_t{cw} * ch), std::vector<uint8_t>(size_t{w} * h)};
  for (uint32_t j = 0; j < h; ++j) {
    // The lower half stands still, so that later frames leave its blocks as they were.
    const uint32_t t = j < h / 2 ? f : 0;
    for (uint32_t i = 0; i < w; ++i) {
      // The pattern shifts two pixels left and one up with each frame.
      const uint32_t u = i + 2 * t, v = j + t;
      // The largest sum is 60 + 119 + 30 = 209, which fits a byte.
      uint32_t value = 60 + (u * 3 + v * 2) % 120 + ((u / 4 + v / 4) % 2) * 30;
      // A bright bar nine pixels wide on rows 5 to 15 moves right by three a frame and wraps at
      // the width. It follows f rather than t, so the lower half is still only from a height of
      // 32.
      if (i > (w / 4 + 3 * f) % w && i < (w / 4 + 3 * f) % w + 10 && j > 4 && j < 16) value = 230;
      p.y[j * w + i] = static_cast<uint8_t>(value);
      p.alpha[j * w + i] = static_cast<uint8_t>(i < w / 3 ? 255 : (i * 7 + j + t * 5) % 256);
    }
  }
  for (uint32_t j = 0; j < ch; ++j) {
    const uint32_t t = j < ch / 2 ? f : 0;
    for (uint32_t i = 0; i < cw; ++i) {
      p.cb[j * cw + i] = static_cast<uint8_t>(100 + (i + t) % 40);
      p.cr[j * cw + i] = static_cast<uint8_t>(150 - (j * 2 + t) % 50);
    }
  }
  return p;
}

EncodedAudioTrack Sweep(const EncodedMovieSpec& spec) {
  AudioTrackSettings settings;
  settings.rate = spec.soundRate;
  settings.channels = 1;
  // Multiplied in 64 bits before the one division: 10 frames at 30 a second and 22050 Hz give 7350
  // samples.
  const uint64_t frames =
      uint64_t{spec.frames} * spec.soundRate * spec.rateDenominator / spec.rateNumerator;
  std::vector<int16_t> samples(frames);
  for (uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / spec.soundRate;
    // The pitch is the derivative of the phase, 200 + 300 * t, so it climbs from 200 Hz to 500 Hz
    // in the first second.
    samples[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * (200 + 150 * t) * t));
  }
  EncodedAudioTrack track;
  EncodeAudioTrack(samples.data(), frames, settings, spec.rateNumerator, spec.rateDenominator,
                   spec.frames, &track);
  return track;
}

}  // namespace

EncodedMovie BuildEncodedMovie(const EncodedMovieSpec& spec) {
  VideoEncoderSettings settings;
  settings.revision = spec.revision;
  settings.width = spec.width;
  settings.height = spec.height;
  settings.keyInterval = spec.keyInterval;
  settings.alpha = spec.alpha;
  VideoEncoder encoder(settings);
  EncodedMovie movie;
  if (spec.sound) movie.track = Sweep(spec);
  ContainerSettings container;
  container.revision = spec.revision;
  container.width = spec.width;
  container.height = spec.height;
  container.rateNumerator = spec.rateNumerator;
  container.rateDenominator = spec.rateDenominator;
  container.videoFlags = encoder.headerFlags();
  if (spec.sound) container.tracks.push_back({movie.track.bufferSize, movie.track.format, 0});
  ContainerWriter writer(container);
  std::string error;
  const uint32_t cw = (spec.width + 1) / 2;
  for (uint32_t f = 0; f < spec.frames; ++f) {
    const Planes planes = MakePicture(spec, f);
    // Holds pointers into planes, which must live until EncodeFrame returns.
    const SourcePicture picture{{planes.y.data(), planes.cb.data(), planes.cr.data()},
                                {spec.width, cw, cw},
                                planes.alpha.data(),
                                spec.width};
    std::vector<uint8_t> packet;
    bool key = false;
    encoder.EncodeFrame(picture, &packet, &key);
    // Key frames are listed counting from 1, while f counts from 0.
    if (key) movie.keyFrames.push_back(f + 1);
    std::vector<std::span<const uint8_t>> tracks;
    // Needs one sound packet for each picture; without sound the list stays empty, matching the
    // container's track list.
    if (spec.sound) tracks.emplace_back(movie.track.packets[f]);
    writer.AddFrame(tracks, packet, key, &error);
  }
  writer.Finish(&movie.image, &error);
  return movie;
}

}  // namespace vexa::testing
