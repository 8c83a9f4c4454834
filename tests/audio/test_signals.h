// Synthetic sound for the codec tests: speech-like and music-like, 16-bit interleaved.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vexa::testing {

inline constexpr double kTwoPi = 2 * std::numbers::pi;

// Clamping comes before the conversion, so a peak of 40000 becomes 32767 instead of wrapping
// round.
inline int16_t ToSample(double value) {
  return static_cast<int16_t>(std::lrint(std::clamp(value, -32768.0, 32767.0)));
}

// A voice: a gliding pitch with harmonics shaped by moving formants, in syllables with pauses,
// and hiss between syllables. The second channel, if any, is the same voice a little later.
inline std::vector<int16_t> SpeechLike(uint32_t rate, uint32_t channels, double seconds) {
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  std::vector<int16_t> out(size_t{frames} * channels);
  // A fixed seed repeats the same noise on every run, though the values drawn by the normal
  // distribution may differ between standard libraries.
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  // The second channel reads 40 samples further on, so the voice is made 64 samples longer than
  // the output; this covers two channels at most.
  std::vector<double> mono(frames + 64);
  double phase = 0, previousNoise = 0;
  for (uint32_t i = 0; i < mono.size(); ++i) {
    const double t = double(i) / rate;
    const double pitch = 130 + 40 * std::sin(kTwoPi * 0.7 * t) + 15 * std::sin(kTwoPi * 2.3 * t);
    // Summing the phase keeps the wave continuous while the pitch glides.
    phase += kTwoPi * pitch / rate;
    // The positive half of this wave carries the voice and the negative half the hiss.
    const double syllable = std::sin(kTwoPi * 3.3 * t);
    const bool pause = std::fmod(t, 1.4) > 1.15;
    // The clamp also keeps pow from returning NaN for a negative base with a fractional exponent.
    const double voiced = pause ? 0 : std::pow(std::max(0.0, syllable), 0.6);
    const double formants[3] = {550 + 200 * std::sin(kTwoPi * 1.1 * t),
                                1500 + 500 * std::sin(kTwoPi * 0.8 * t), 2600};
    double sum = 0;
    // Harmonics stop below half the sample rate to avoid aliasing: at 4000 Hz and a pitch of 130,
    // the last is h = 15 at 1950 Hz.
    for (int h = 1; h * pitch < std::min(4500.0, rate / 2.0); ++h) {
      double gain = 0;
      // Each formant adds a gain of 1 at its centre and 1/2 at 120 Hz to either side.
      for (double f : formants) gain += 1 / (1 + std::pow((h * pitch - f) / 120, 2));
      sum += gain / std::sqrt(h) * std::sin(h * phase);
    }
    const double white = noise(random);
    // The difference of successive noise values weakens the low frequencies, which makes it a
    // hiss.
    const double hiss = (white - previousNoise) * (pause ? 0.02 : std::max(0.0, -syllable) * 0.15);
    previousNoise = white;
    mono[i] = 9000 * voiced * sum + 9000 * hiss;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c)
      out[size_t{i} * channels + c] = ToSample(mono[i + 40 * c]);
  }
  return out;
}

// Music: a chord each half second over a bass line, notes with decaying harmonics, placed left
// and right, and a short noise tick on every beat.
inline std::vector<int16_t> MusicLike(uint32_t rate, uint32_t channels, double seconds) {
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  std::vector<double> left(frames, 0.0), right(frames, 0.0);
  const double chords[4][4] = {{261.6, 329.6, 392.0, 130.8},
                               {220.0, 261.6, 329.6, 110.0},
                               {174.6, 220.0, 261.6, 87.3},
                               {196.0, 246.9, 293.7, 98.0}};
  const double beat = 0.5;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> tick(-1.0, 1.0);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const int step = static_cast<int>(t / beat);
    const double since = t - step * beat;
    const double* chord = chords[step % 4];
    // A 10 ms rise avoids a click at the note's start; by the end of the beat the decay has
    // reached about 0.22.
    const double envelope = std::min(1.0, since / 0.01) * std::exp(-since * 3);
    for (int note = 0; note < 4; ++note) {
      double tone = 0;
      for (int h = 1; h <= 8 && h * chord[note] < rate / 2.0; ++h) {
        // Harmonics fall off as 1, 0.4, 0.2 for h = 1, 2, 3.
        tone += std::sin(kTwoPi * h * chord[note] * t + note) / (h * h * 0.5 + 0.5);
      }
      // Pan runs from 0.2 for the first note to 0.8 for the last, so the channels differ but share
      // every note.
      const double pan = 0.2 + 0.2 * note;
      left[i] += 2500 * envelope * tone * (1 - pan);
      right[i] += 2500 * envelope * tone * pan;
    }
    // Both channels get the same tick, which fades to nothing over 30 ms.
    const double click = since < 0.03 ? 1500 * tick(random) * (1 - since / 0.03) : 0;
    left[i] += click;
    right[i] += click;
  }
  std::vector<int16_t> out(size_t{frames} * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    if (channels == 1) {
      out[i] = ToSample((left[i] + right[i]) / 2);
    } else {
      out[2 * size_t{i}] = ToSample(left[i]);
      out[2 * size_t{i} + 1] = ToSample(right[i]);
    }
  }
  return out;
}

// Signal-to-noise ratio of decoded against original, in dB.
inline double SnrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded) {
  // The decoded sound must be at least as long as the original, whose length sets the loop.
  double signal = 0, noise = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    signal += static_cast<double>(original[i]) * original[i];
    const double error = static_cast<double>(original[i]) - decoded[i];
    noise += error * error;
  }
  // 30 dB means noise energy of a thousandth of the signal's. The floor avoids dividing by zero
  // when both are identical; a silent original gives minus infinity.
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

}  // namespace vexa::testing
