/*
 * Collects bit fields in a 64-bit buffer and appends each full 32-bit word to the output bytes.
 */
#include "encoder/audio_block_writer.h"

namespace vexa {

void AudioBlockWriter::Write(uint32_t value, uint32_t bits) {
  buffer_ |= (uint64_t{value} & ((uint64_t{1} << bits) - 1)) << count_;
  count_ += bits;
  // Fewer than 32 bits remain after each call, so the next field fits.
  if (count_ >= 32) {
    StoreWord(static_cast<uint32_t>(buffer_));
    buffer_ >>= 32;
    count_ -= 32;
  }
}

void AudioBlockWriter::EndBlock() {
  if (count_ > 0) StoreWord(static_cast<uint32_t>(buffer_));
  buffer_ = 0;
  count_ = 0;
}

void AudioBlockWriter::StoreWord(uint32_t word) {
  for (int i = 0; i < 4; ++i) out_->push_back(static_cast<uint8_t>(word >> (8 * i)));
}

}  // namespace vexa
