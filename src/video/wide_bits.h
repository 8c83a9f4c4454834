// A 64-bit view of a BitReader's bits for loops that read many fields where the data is known to
// last: refilled without branches and ending as the BitReader would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "video/bit_reader.h"

namespace vexa {

// Up to 63 buffered bits over a BitReader's words, which are one little-endian stream of bytes,
// refilled a byte at a time. Nothing is checked: the caller makes sure that the bits it consumes
// lie in whole words before the end and that the refills' loads stay before it (WideBitsFit).
// Finish leaves the BitReader as if it had read the same bits itself, a word at a time.
class WideBitReader {
 public:
  explicit WideBitReader(const BitReader& reader)
      : start_(reader.next),
        next_(reader.next),
        bits_(reader.buffer & ((1u << reader.count) - 1)),
        count_(reader.count) {}

  // At least 56 bits buffered.
  void Fill() {
    bits_ |= LoadWordLE<uint64_t>(next_) << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  uint64_t bits() const { return bits_; }
  uint32_t count() const { return count_; }
  void Skip(uint32_t n) {  // n <= count()
    bits_ >>= n;
    count_ -= n;
  }

  void Finish(BitReader& reader) const {
    // The bits used from start_ on (below zero while the reader's buffer lasts), and the words
    // the BitReader would have loaded for them.
    const int32_t used = static_cast<int32_t>(next_ - start_) * 8 - static_cast<int32_t>(count_);
    const uint32_t words = static_cast<uint32_t>(used + 31) >> 5;
    const uint32_t left = 32 * words - static_cast<uint32_t>(used);
    reader.next = start_ + 4 * words;
    reader.buffer =
        words == 0 ? static_cast<uint32_t>(bits_) & ((1u << left) - 1)
                   : static_cast<uint32_t>(uint64_t{LoadWordLE(reader.next - 4)} >> (32 - left));
    reader.count = left;
  }

 private:
  const uint8_t* start_;
  const uint8_t* next_;  // the bits of the bytes before next_ are buffered or used
  uint64_t bits_;        // the next bit in bit 0; above count_, none or the bits that follow
  uint32_t count_;       // 0..63
};

// Whether a WideBitReader over reader may consume up to `bits` bits, refilling as it goes: they
// lie in the whole words left, with room for the last refill's load of 8 bytes beyond a whole
// buffer.
inline bool WideBitsFit(const BitReader& reader, uint64_t bits) {
  const size_t words = static_cast<size_t>(reader.end - reader.next) & ~size_t{3};
  return bits + 8 * 16 <= 8 * uint64_t{words};
}

}  // namespace vexa
