// How each RGB family turns one source pixel into a destination pixel on the table path.
#pragma once

#include <cstdint>
#include <cstring>

#include "convert/colour_tables.h"

namespace vexa {

// The chroma contributions of one chroma pair.
struct ChromaSums {
  int32_t blue, green, red;
};

// Green draws on both samples, so its two table entries are added here once; the result holds for
// every pixel that shares the pair.
inline ChromaSums SumsAt(const uint8_t* cb, const uint8_t* cr) {
  return {Chroma.CbBlueTable[*cb], Chroma.CbGreenTable[*cb] + Chroma.CrGreenTable[*cr],
          Chroma.CrRedTable[*cr]};
}

struct Channels {
  uint32_t blue, green, red;
};

// The luma sample picks a row and each chroma sum is an index into it, so a sum must stay within
// what the row covers.
inline Channels ChannelsOf(uint8_t y, const ChromaSums& s) {
  const int32_t* row = LumaRowTable[y];
  return {static_cast<uint32_t>(row[s.blue]), static_cast<uint32_t>(row[s.green]),
          static_cast<uint32_t>(row[s.red])};
}

// The three entries are ORed without shifts, so each table must hold its field already in
// position.
inline uint32_t Fields16(uint8_t y, const ChromaSums& s) {
  const int32_t luma = LumaTable[y];
  return RedFieldTable[luma + s.red] | GreenFieldTable[luma + s.green] |
         BlueFieldTable[luma + s.blue];
}

template <uint32_t kBytes>
inline void StorePixel(uint8_t* destination, uint32_t value) {
  // Copying exactly kBytes lets a three-byte pixel leave its right neighbour intact and puts no
  // alignment demand on destination.
  std::memcpy(destination, &value, kBytes);  // little-endian: the low bytes first
}

// kReversed: red in the lowest byte. kAlpha: the alpha sample in the top byte.
template <uint32_t kBytesPerPixel, bool kReversed, bool kWithAlpha>
struct RgbPixel {
  static constexpr uint32_t kBytes = kBytesPerPixel;
  static constexpr bool kAlpha = kWithAlpha;
  static uint32_t Colour(uint8_t y, const ChromaSums& s, uint8_t a) {
    const Channels c = ChannelsOf(y, s);
    const uint32_t low = kReversed ? c.red : c.blue, high = kReversed ? c.blue : c.red;
    // Nothing is masked here, so each channel must fit in 8 bits. With kReversed, red 0x11, green
    // 0x22 and blue 0x33 give 0x332211, stored as 11 22 33.
    return low | c.green << 8 | high << 16 | (kWithAlpha ? uint32_t{a} << 24 : 0);
  }
  static uint32_t Gray(uint8_t y, uint8_t a) {
    return Gray24Table[y] | (kWithAlpha ? uint32_t{a} << 24 : 0);
  }
};

enum class Alpha16 { kNone, kFour, kOne };

template <Alpha16 kKind>
struct Pixel16 {
  static constexpr uint32_t kBytes = 2;
  static constexpr bool kAlpha = kKind != Alpha16::kNone;
  static uint32_t AlphaBits(uint8_t a) {
    if constexpr (kKind == Alpha16::kFour) return Alpha4Table[a];
    // Bit 7 moves to bit 15: 0x80 gives 0x8000, while 0x7F gives 0.
    if constexpr (kKind == Alpha16::kOne) return (a & 0x80u) << 8;
    return 0;
  }
  static uint32_t Colour(uint8_t y, const ChromaSums& s, uint8_t a) {
    return Fields16(y, s) | AlphaBits(a);
  }
  static uint32_t Gray(uint8_t y, uint8_t a) { return Gray16Table[y] | AlphaBits(a); }
};

using Pixel32 = RgbPixel<4, false, false>;
using Pixel32R = RgbPixel<4, true, false>;
using Pixel32A = RgbPixel<4, false, true>;
using Pixel32RA = RgbPixel<4, true, true>;
using Pixel24 = RgbPixel<3, false, false>;
using Pixel24R = RgbPixel<3, true, false>;
using Pixel16Plain = Pixel16<Alpha16::kNone>;
using Pixel4444 = Pixel16<Alpha16::kFour>;
using Pixel5551 = Pixel16<Alpha16::kOne>;

}  // namespace vexa
