// What an audio block holds: the block geometry of a track, its critical bands and the coding of
// its fields. Shared by the decoder and the encoder.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr uint32_t kMaxBands = 25;
inline constexpr uint32_t kBandEdgeHz[kMaxBands] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480, 1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// Run lengths in groups of 8 coefficients for the 4-bit run code; a 0 flag bit means one group.
inline constexpr uint32_t kRunLengthTable[16] = {2,  3,  4,  5,  6,  8,  9,  10,
                                                 11, 12, 13, 14, 15, 16, 32, 64};
inline constexpr uint32_t kRunGroup = 8;

// Bit widths of the block's fields.
inline constexpr uint32_t kLeadingBits = 29;  // exponent 5, mantissa 23, sign 1
inline constexpr uint32_t kScaleBits = 8;
inline constexpr uint32_t kRunFlagBits = 1;
inline constexpr uint32_t kRunCodeBits = 4;
inline constexpr uint32_t kWidthBits = 4;
inline constexpr uint32_t kDctSkipBits = 2;

struct AudioLayout {
  uint32_t blockLength;      // B: sample frames per block
  uint32_t channels;         // 1 or 2
  bool dct;                  // each channel its own DCT pass; else one RDFT of the interleaving
  uint32_t transformLength;  // N
  uint32_t passCount;        // P
  uint32_t bandCount;        // K
  uint32_t bandStarts[kMaxBands + 1];  // E[0..K], in units of two coefficients; E[K] = N / 2
  uint32_t Values() const { return blockLength * channels; }  // 16-bit values per block
  uint32_t FadeValues() const { return Values() / 16; }
  uint32_t HandedValues() const { return Values() - FadeValues(); }
};

AudioLayout ComputeAudioLayout(uint32_t rate, uint32_t channels, bool dct);

// m x 2^(e - 23), negative with the sign bit. Exponents 24 to 31 continue the same rule.
float LeadingCoefficientValue(uint32_t field);
// 10^(index x 0.0664) with the single-precision factor, evaluated in double precision;
// index < 256.
float BandScale(uint32_t index);

}  // namespace vexa
