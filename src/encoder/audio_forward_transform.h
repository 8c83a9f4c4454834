// The forward transforms of the audio encoder, matched to the decoder's inverse ones and their
// output scale: decoding the coefficients gives back the samples.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa {

class ForwardAudioTransform {
 public:
  // n a power of two from 8 to 4096.
  ForwardAudioTransform(uint32_t n, bool dct);

  // Replaces n samples by the coefficients whose inverse transform, times 2 / sqrt(n), gives
  // them back: the packed spectrum of the real DFT, or the DCT coefficients.
  void Apply(float* values);

 private:
  // The spectrum X[0..n/2] of n real values, from the complex transform of their pairs.
  void RealSpectrum(const float* values);

  uint32_t n_;
  bool dct_;
  std::vector<float> twiddles_, pairs_, reordered_;
  std::vector<double> joinCos_, joinSin_;      // e^(-2 pi i k / n), k <= n/4
  std::vector<double> rotateCos_, rotateSin_;  // e^(-i pi k / 2n), k < n
  std::vector<double> re_, im_;
};

}  // namespace vexa
