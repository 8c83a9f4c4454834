// Writes audio blocks: fields packed least significant bit first into little-endian 32-bit
// words, each block padded to a whole word.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa {

class AudioBlockWriter {
 public:
  explicit AudioBlockWriter(std::vector<uint8_t>* out) : out_(out) {}

  // The low bits (1 to 32) of value, its bit 0 first.
  void Write(uint32_t value, uint32_t bits);
  // Pads the current word with zero bits and stores it.
  void EndBlock();

 private:
  void StoreWord(uint32_t word);

  std::vector<uint8_t>* out_;
  uint64_t buffer_ = 0;
  uint32_t count_ = 0;
};

}  // namespace vexa
