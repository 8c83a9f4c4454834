// Reads a plane's bitstream: 32-bit little-endian words, each read from its lowest bit upwards.
#pragma once

#include <cstdint>
#include <cstring>

// The decoder's bit-reading loops shift by variable counts: each is built twice from one body
// (VEXA_BIT_LOOP_BODY), plainly and for processors with BMI2 (VEXA_BMI2), which shifts in one
// step (and with BMI, which counts trailing zeros in one), and chosen through CpuFlags().
#if defined(__x86_64__) && defined(__GNUC__)
#define VEXA_BMI2_FORMS 1
#define VEXA_BMI2 __attribute__((target("bmi,bmi2")))
#else
#define VEXA_BMI2_FORMS 0
#endif
#define VEXA_BIT_LOOP_BODY inline __attribute__((always_inline))

namespace vexa {

struct BitReader {
  const uint8_t* next;  // the next word to load
  const uint8_t* end;   // words that do not lie wholly before end are never loaded
  uint32_t buffer;      // buffered bits, the next one in bit 0
  uint32_t count;       // 0..31 valid bits in buffer
  bool overrun;         // a read needed a word past end; it read zeros instead
};

inline void StartBitReader(BitReader* reader, const uint8_t* start, const uint8_t* end) {
  *reader = {start, end, 0, 0, false};
}

// A little-endian word of 4 or 8 bytes.
template <class Word = uint32_t>
inline Word LoadWordLE(const uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof word == 8) {
    word = __builtin_bswap64(word);
  } else {
    word = __builtin_bswap32(word);
  }
#endif
  return word;
}

// The word at next without loading it; past the end a peek sees zeros (it consumes nothing).
inline uint32_t PeekWord(const BitReader& reader) {
  return reader.end - reader.next >= 4 ? LoadWordLE(reader.next) : 0;
}

inline uint32_t LoadWord(BitReader& reader) {
  if (reader.end - reader.next < 4) {
    reader.overrun = true;
    return 0;
  }
  const uint32_t word = LoadWordLE(reader.next);
  reader.next += 4;
  return word;
}

// 1 <= n <= 15.
inline uint32_t ReadBits(BitReader& reader, uint32_t n) {
  const uint32_t mask = (1u << n) - 1;
  if (reader.count >= n) {
    const uint32_t value = reader.buffer & mask;
    reader.buffer >>= n;
    reader.count -= n;
    return value;
  }
  const uint32_t word = LoadWord(reader);
  const uint32_t value = (reader.buffer | word << reader.count) & mask;
  reader.buffer = word >> (n - reader.count);
  reader.count += 32 - n;
  return value;
}

// ReadBits of one bit. The buffer holds no bits above count, so an empty one is 0 and the word
// loaded becomes the buffer.
inline uint32_t ReadBit(BitReader& reader) {
  if (reader.count == 0) {
    reader.buffer = LoadWord(reader);
    reader.count = 32;
  }
  const uint32_t bit = reader.buffer & 1;
  reader.buffer >>= 1;
  --reader.count;
  return bit;
}

// The next m bits (1 <= m <= 15) without consuming them.
inline uint32_t PeekBits(const BitReader& reader, uint32_t m) {
  const uint32_t bits =
      reader.count >= m ? reader.buffer : reader.buffer | PeekWord(reader) << reader.count;
  return bits & ((1u << m) - 1);
}

// Consumes n bits (1 <= n <= 15) that a peek has looked at.
inline void SkipBits(BitReader& reader, uint32_t n) {
  if (reader.count >= n) {
    reader.buffer >>= n;
    reader.count -= n;
    return;
  }
  const uint32_t word = LoadWord(reader);
  reader.buffer = word >> (n - reader.count);
  reader.count += 32 - n;
}

}  // namespace vexa
