/*
 * Computes the encoder's forward transform, real DFT or DCT, through one complex FFT of half the
 * length. The constructor prepares the tables; Apply calls RealSpectrum, which leaves the spectrum
 * in re_ and im_, and then packs or rotates it into the caller's array. The work vectors are
 * members, so one object can't serve two calls at once.
 */
#include "encoder/audio_forward_transform.h"

#include <cmath>
#include <numbers>

#include "audio/complex_fft.h"

namespace vexa {

ForwardAudioTransform::ForwardAudioTransform(uint32_t n, bool dct)
    : n_(n), dct_(dct), twiddles_(n / 4), pairs_(n), reordered_(n), re_(n / 2 + 1), im_(n / 2 + 1) {
  constexpr double kPi = std::numbers::pi;
  BuildFftTwiddles(n / 2, twiddles_.data());
  for (uint32_t k = 0; k <= n / 4; ++k) {
    joinCos_.push_back(std::cos(2 * kPi * k / n));
    joinSin_.push_back(-std::sin(2 * kPi * k / n));
  }
  if (dct) {
    for (uint32_t k = 0; k < n; ++k) {
      rotateCos_.push_back(std::cos(kPi * k / (2.0 * n)));
      rotateSin_.push_back(std::sin(kPi * k / (2.0 * n)));
    }
  }
}

void ForwardAudioTransform::RealSpectrum(const float* values) {
  const uint32_t m = n_ / 2;
  // Even samples become real parts and odd ones imaginary parts, in a copy because the FFT works
  // in place.
  pairs_.assign(values, values + n_);
  float* z = pairs_.data();
  ComplexFft(z, m, twiddles_.data(), m, FftDirection::kBackward);
  re_[0] = double{z[0]} + z[1];
  im_[0] = 0;
  re_[m] = double{z[0]} - z[1];
  im_[m] = 0;
  for (uint32_t k = 1; k <= m / 2; ++k) {
    // Even and odd samples' spectra from Z[k] and Z[m - k], joined by e^(-2 pi i k / n).
    const double zkr = z[2 * k], zki = z[2 * k + 1], zmr = z[2 * (m - k)], zmi = z[2 * (m - k) + 1];
    const double er = (zkr + zmr) / 2, ei = (zki - zmi) / 2;
    const double odr = (zki + zmi) / 2, odi = -(zkr - zmr) / 2;
    const double tr = joinCos_[k] * odr - joinSin_[k] * odi;
    const double ti = joinCos_[k] * odi + joinSin_[k] * odr;
    re_[k] = er + tr;
    im_[k] = ei + ti;
    re_[m - k] = er - tr;
    im_[m - k] = ti - ei;
  }
}

void ForwardAudioTransform::Apply(float* values) {
  const uint32_t m = n_ / 2;
  const double scale = 1 / std::sqrt(double(n_));
  if (!dct_) {
    RealSpectrum(values);
    values[0] = static_cast<float>(re_[0] * scale);
    // Bins 0 and n/2 of a real signal have no imaginary part, so they share the first pair.
    values[1] = static_cast<float>(re_[m] * scale);
    for (uint32_t k = 1; k < m; ++k) {
      values[2 * k] = static_cast<float>(re_[k] * scale);
      values[2 * k + 1] = static_cast<float>(-im_[k] * scale);
    }
    return;
  }
  // The DCT from the real DFT of the even samples followed by the odd ones reversed.
  for (uint32_t i = 0; i < m; ++i) {
    // For n = 8 the order becomes 0 2 4 6 7 5 3 1.
    reordered_[i] = values[2 * i];
    reordered_[n_ - 1 - i] = values[2 * i + 1];
  }
  RealSpectrum(reordered_.data());
  for (uint32_t k = 0; k < n_; ++k) {
    // Bins above n/2 are the conjugates of bins n - k, hence the changed sign of im_.
    const double c = k <= m ? re_[k] * rotateCos_[k] + im_[k] * rotateSin_[k]
                            : re_[n_ - k] * rotateCos_[k] - im_[n_ - k] * rotateSin_[k];
    values[k] = static_cast<float>(c * scale);
  }
  // Coefficient 0 has half weight in the inverse of this DCT, and the half is applied here.
  values[0] /= 2;
}

}  // namespace vexa
