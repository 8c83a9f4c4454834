// Makes the demo video at build time: four seconds of moving colour and the product's name over
// a melody, drawn and played here and encoded by our own encoders. Other sizes and lengths make
// clips for timing the player.
//   make_demo OUT.vxa [WIDTH HEIGHT FRAMES]
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/audio_encoder.h"
#include "encoder/container_writer.h"
#include "encoder/video_encoder.h"
#include "studio_planes.h"

namespace {

// These are variables: main may replace them, and must do so before the first Canvas is made, as
// its size and the drawing are read from them. The defaults give 120 / 30 = 4 seconds.
uint32_t kWidth = 320, kHeight = 240, kFrames = 120;
float kScale = 1;  // of the drawing, against 320 pixels across
constexpr uint32_t kFps = 30;
constexpr uint32_t kSoundRate = 22050;
constexpr float kPi = 3.14159265f;

// A 5 x 7 font for the letters of the title, one row of five bits a byte, top row first.
struct Glyph {
  char letter;
  // Bit 4 is the leftmost column and bit 0 the rightmost: 0x11 lights both edges and 0x0E the
  // three dots between.
  uint8_t rows[7];
};
// The space must stay last, because DrawText falls back on the last entry for a letter that is not
// here.
constexpr Glyph kFont[] = {
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Holds floats so that repeated blending does not round; values become bytes only in RgbToPlanes.
// A new canvas is black.
struct Canvas {
  std::vector<float> rgb = std::vector<float>(size_t{kWidth} * kHeight * 3);
  // Drops points outside the picture, so callers may draw shapes that are partly or wholly off it.
  // Alpha 0 keeps the pixel and 1 replaces it: 40 blended towards 240 at 0.5 gives 140.
  void Blend(int x, int y, const float colour[3], float alpha) {
    if (x < 0 || y < 0 || x >= static_cast<int>(kWidth) || y >= static_cast<int>(kHeight)) return;
    float* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
    for (int c = 0; c < 3; ++c) p[c] += (colour[c] - p[c]) * alpha;
  }
};

// Each letter takes six columns, five of dots and one of gap, so at scale 5 the letters start 30
// pixels apart.
void DrawText(Canvas* canvas, const std::string& text, int left, int top, int scale,
              const float colour[3]) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = &kFont[sizeof(kFont) / sizeof(kFont[0]) - 1];
    for (const Glyph& g : kFont) {
      if (g.letter == text[i]) glyph = &g;
    }
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (!(glyph->rows[row] >> (4 - column) & 1)) continue;
        for (int y = 0; y < scale; ++y) {
          for (int x = 0; x < scale; ++x) {
            canvas->Blend(left + (int(i) * 6 + column) * scale + x, top + row * scale + y, colour,
                          1);
          }
        }
      }
    }
  }
}

// The picture depends only on n and the size settings; nothing carries over from one frame to the
// next.
Canvas DrawFrame(uint32_t n) {
  Canvas canvas;
  const float t = static_cast<float>(n) / kFps;
  // A sky whose colours turn slowly, lighter towards the bottom.
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float u = static_cast<float>(x) / kWidth, v = static_cast<float>(y) / kHeight;
      float* p = &canvas.rgb[(size_t{y} * kWidth + x) * 3];
      // The ranges are chosen to need no clamping before the conversion to bytes: red stays within
      // 0 to 140, green within 0 to 110 and blue within 110 to 190.
      p[0] = 40 + 60 * v + 40 * std::sin(2 * kPi * (u + t / 4));
      p[1] = 30 + 50 * v + 30 * std::sin(2 * kPi * (v + t / 3));
      p[2] = 110 + 80 * (1 - v);
    }
  }
  // Three balls on their own paths.
  const float colours[3][3] = {{245, 196, 48}, {220, 72, 56}, {80, 200, 140}};
  for (int b = 0; b < 3; ++b) {
    // Sets the balls a third of a turn apart, so they do not move together.
    const float phase = 2 * kPi * b / 3;
    const float cx = kWidth / 2 + 120 * kScale * std::sin(t * 1.3f + phase);
    const float cy = kHeight / 2 + 70 * kScale * std::sin(t * 2.1f + 2 * phase);
    const float r = (18 + 6 * std::sin(t * 3 + phase)) * kScale;
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y) {
      for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
        const float d = std::hypot(x - cx, y - cy);
        // Softens the edge over one pixel: with r = 18, a point 18.25 from the centre gets alpha
        // 0.75. The box above reaches one pixel past r for this.
        if (d < r + 1) canvas.Blend(x, y, colours[b], std::min(1.0f, r + 1 - d));
      }
    }
  }
  // The title slides in from the right and stays.
  const float white[3] = {240, 240, 244}, shadow[3] = {10, 10, 30};
  // Without the lower limit a narrow clip would lose its title: 32 pixels across give 5 * 0.1,
  // which truncates to 0.
  const int scale = std::max(1, int(5 * kScale));
  const float width = static_cast<float>(kWidth), textWidth = 9 * 6 * scale, slide = std::min(1.0f, t / 1.5f);
  // slide * (2 - slide) starts fast and slows to a stop. At 320 across the text is 270 wide, so
  // left goes from 320 through 98 at half the slide to 25, which centres it.
  const int left = int(width - (width - (width - textWidth) / 2) * slide * (2 - slide));
  const int top = int(kHeight) / 2 - 24 * int(kScale);
  // The shadow goes first so that the white letters cover it; at scale 5 it lies 3 pixels right
  // and down.
  DrawText(&canvas, "VEXA DEMO", left + scale * 3 / 5, top + scale * 3 / 5, scale, shadow);
  DrawText(&canvas, "VEXA DEMO", left, top, scale, white);
  return canvas;
}

// A short tune of plucked notes, each with its second harmonic, a little apart in the two ears.
std::vector<int16_t> PlayTune(uint64_t frames) {
  // Notes count in semitones, with 69 at 440 Hz and 12 more doubling the frequency, so 60 is about
  // 261.6 Hz. Sixteen notes of a quarter second fill 4 seconds.
  const int notes[] = {60, 64, 67, 72, 71, 67, 64, 65, 69, 72, 76, 74, 72, 67, 64, 60};
  const float noteSeconds = 0.25f;
  // Left and right samples alternate. They start at zero, so a clip longer than the tune ends in
  // silence.
  std::vector<int16_t> samples(frames * 2);
  for (uint64_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / kSoundRate;
    const auto index = static_cast<size_t>(t / noteSeconds);
    if (index >= sizeof(notes) / sizeof(notes[0])) break;
    const float since = t - index * noteSeconds;
    const float frequency = 440.0f * std::pow(2.0f, (notes[index] - 69) / 12.0f);
    // Rises from 0 over 5 ms, which avoids a click at the start of a note, then decays to about
    // 0.22 by its end.
    const float envelope = std::min(1.0f, since * 200) * std::exp(-since * 6);
    const float tone = envelope * (std::sin(2 * kPi * frequency * since) +
                       0.3f * std::sin(4 * kPi * frequency * since));
    const float bass = 0.4f * std::sin(2 * kPi * frequency / 4 * t) * std::exp(-since * 3);
    const float pan = 0.5f + 0.3f * std::sin(2 * kPi * index / 8);
    // The sum cannot overflow 16 bits: pan stays within 0.2 to 0.8, so the peak is at most 9000 *
    // (0.8 * 1.3 + 0.4) = 12960.
    samples[2 * i] = static_cast<int16_t>(9000 * ((1 - pan) * tone + bass));
    samples[2 * i + 1] = static_cast<int16_t>(9000 * (pan * tone + bass));
  }
  return samples;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_demo: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) return Fail("usage: make_demo OUT.vxa [WIDTH HEIGHT FRAMES]");
  if (argc == 5) {
    // Rounds down to even, 641 to 640, since chroma has half the size each way. Text that is no
    // number gives 0 and a negative number becomes huge, so the check below refuses both.
    kWidth = static_cast<uint32_t>(std::atoi(argv[2])) & ~1u;
    kHeight = static_cast<uint32_t>(std::atoi(argv[3])) & ~1u;
    kFrames = static_cast<uint32_t>(std::atoi(argv[4]));
    if (kWidth < 16 || kHeight < 16 || kWidth > 4096 || kHeight > 4096 || kFrames == 0) {
      return Fail("the size or the length is out of range");
    }
    kScale = kWidth / 320.0f;
  }
  vexa::VideoEncoderSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.quality = 70;
  vexa::VideoEncoder encoder(settings);
  // Packets wait here because the container's settings need the encoded sound's format and buffer
  // size before any frame can be added.
  std::vector<std::vector<uint8_t>> packets(kFrames);
  std::vector<bool> keys(kFrames);
  for (uint32_t n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> planes[3];
    vexa::data::RgbToPlanes(DrawFrame(n).rgb, kWidth, kHeight, planes);
    const vexa::SourcePicture picture{{planes[0].data(), planes[1].data(), planes[2].data()},
                                      {kWidth, kWidth / 2, kWidth / 2}};
    bool key = false;
    if (!encoder.EncodeFrame(picture, &packets[n], &key)) return Fail("cannot encode a frame");
    keys[n] = key;
  }

  // Multiplies in 64 bits, as 32 would overflow beyond 194783 frames. The default clip gets 22050
  // * 120 / 30 = 88200 samples for each ear.
  const uint64_t soundFrames = uint64_t{kSoundRate} * kFrames / kFps;
  const std::vector<int16_t> tune = PlayTune(soundFrames);
  vexa::AudioTrackSettings audio;
  audio.rate = kSoundRate;
  vexa::EncodedAudioTrack track;
  if (const std::string error =
          vexa::EncodeAudioTrack(tune.data(), soundFrames, audio, kFps, 1, kFrames, &track);
      !error.empty()) {
    return Fail("cannot encode the tune: " + error);
  }

  vexa::ContainerSettings container;
  container.width = kWidth;
  container.height = kHeight;
  container.rateNumerator = kFps;
  container.rateDenominator = 1;
  container.videoFlags = encoder.headerFlags();
  container.tracks.push_back({track.bufferSize, track.format, 0});
  vexa::ContainerWriter writer(container);
  std::string error;
  for (uint32_t n = 0; n < kFrames; ++n) {
    // Sound is stored beside the pictures, one audio packet with each video frame.
    if (!writer.AddFrame({track.packets[n]}, packets[n], keys[n], &error)) return Fail(error);
  }
  if (!writer.FinishFile(argv[1], &error)) return Fail(error);
  return 0;
}
