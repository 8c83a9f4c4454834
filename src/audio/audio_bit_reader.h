// Reads an audio block's fields: little-endian 32-bit words, least significant bit first, never
// past the end of the packet (missing words read as zero bits).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

class AudioBitReader {
 public:
  AudioBitReader(const uint8_t* start, const uint8_t* end)
      : start_(start), available_(static_cast<size_t>(end - start)) {}

  // A field of 1 to 32 bits, its first bit as bit 0.
  uint32_t Read(uint32_t bits) {
    if (count_ < bits) Refill();
    const uint32_t value = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << bits) - 1));
    buffer_ >>= bits;
    count_ -= bits;
    return value;
  }

  // The next 16 bits, to be taken with Skip.
  uint32_t Peek16() {
    if (count_ < 16) Refill();
    return static_cast<uint32_t>(buffer_ & 0xFFFF);
  }
  // Takes up to 16 bits after Peek16.
  void Skip(uint32_t bits) {
    buffer_ >>= bits;
    count_ -= bits;
  }

  // The first word no field touched, or the end of the packet when the fields ran past it.
  const uint8_t* Next() const {
    const size_t touched = Touched();
    return start_ + (touched < available_ ? touched : available_);
  }
  // The fields ran past the end of the packet.
  bool Overran() const { return Touched() > available_; }

 private:
  void Refill() {
    uint32_t word = 0;
    const size_t bytes = consumed_ < available_ ? available_ - consumed_ : 0;
    const uint8_t* p = start_ + (bytes > 0 ? consumed_ : 0);
    if (bytes >= 4) {
      word = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    } else {
      for (size_t i = 0; i < bytes; ++i) word |= uint32_t{p[i]} << (8 * i);
    }
    buffer_ |= uint64_t{word} << count_;
    count_ += 32;
    consumed_ += 4;
  }

  // Bytes of the words the fields touched; Peek16 may have fetched further.
  size_t Touched() const { return (consumed_ * 8 - count_ + 31) / 32 * 4; }

  const uint8_t* start_;
  size_t available_;
  size_t consumed_ = 0;  // bytes of the words fetched so far, missing ones included
  uint64_t buffer_ = 0;
  uint32_t count_ = 0;
};

}  // namespace vexa
